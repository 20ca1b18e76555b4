#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Hands the display's events to the framework as soon as Xlib holds them.

    JUCE's loop on Linux reads the X connection only when its socket becomes readable. Every call
    that waits for the display's answer (a paint, a focus check, a pointer query) first reads the
    events that arrived before that answer into Xlib's own queue: the socket is empty then, and a
    click that came in at that moment waits until the display sends anything else. On a desktop
    the next window-manager message or mouse move soon does; without a window manager it may be
    the person's second click. A timer looks at Xlib's queue, which costs no display traffic, and
    runs the framework's own handler for the connection while events wait there, as the
    framework's plug-in wrappers do for a host that owns the loop.

    Threads: made, run and deleted on the message thread.
*/
class DisplayEventQueue : private juce::Timer
{
public:
    DisplayEventQueue();
    ~DisplayEventQueue() override;

    /** How often the queue is looked at: well below the time a person notices. */
    static constexpr int checkIntervalMilliseconds = 10;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayEventQueue)
};
