#pragma once

#include <juce_events/juce_events.h>

/** Keeps the X errors of the plug-in's own requests from reaching its host.

    Xlib has one error handler for the whole process, and in a plug-in it is the host's: GDK's,
    in a GTK host, ends the process on any error. The framework puts a forgiving handler of its
    own in place only in a standalone program, so in a plug-in every failed request of the
    plug-in's windows reaches the host's. Such requests fail through no fault of the plug-in: the
    host destroys its own window, with the editor's inside, before it lets go of the view while
    the framework still paints and asks about the editor's window; and the framework checks the
    keyboard focus by walking up from the focused window, which another client may destroy
    between two of its requests.

    The plug-in's framework talks to the display through a connection of its own, so every error
    of that connection is the plug-in's, and the handler takes it; every other error goes on to
    the handler that was in place before, so the host's own requests stay the host's to judge.

    The editor and the notices, the plug-in's first windows, put it in place, once for the
    framework's connection; it leaves when the framework shuts its windowing down, before the
    connection closes. A handler that the host put in place after it may hand errors on to it:
    then it stays in the chain, passing every error on, and keeps the module loaded. Nothing
    happens in a standalone program, whose framework handles its connection's errors itself.

    Threads: install() on the message thread or a thread that holds it; the handler runs on
    whichever thread meets an error, and shares its state with install and shut-down under a lock.
*/
class PluginXErrorHandler : private juce::DeletedAtShutdown
{
public:
    /** Puts the handler in place for the framework's connection to the display, unless it is
        already, there is no display, or this is a standalone program. */
    static void install();

    ~PluginXErrorHandler() override;

    JUCE_DECLARE_SINGLETON (PluginXErrorHandler, false)

private:
    PluginXErrorHandler();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginXErrorHandler)
};
