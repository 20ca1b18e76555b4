#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The windows that own themselves (notices, page overlays, pages and dialogs that nobody but
    they delete): they derive from juce::DeletedAtShutdown, so the framework deletes those still
    there when it shuts down.

    A plug-in's client shuts the framework down when the host lets go of the module's last
    instance or editor, on whichever thread the host does so, after the module's own message
    thread has ended: a window deleted there would leave the desktop, and its timers stop, off
    the message thread and without its lock. So in a plug-in the last of its instances and editors
    (each a User) deletes them as it ends, while it holds the message thread; a window made after
    that, until another one begins, is not shown. The standalone program and the test programs
    keep the framework's own order: their message thread deletes such windows as it shuts down.

    Threads: add() on the message thread or a thread that holds it, where the windows are made. A
    User begins on any thread and ends on the message thread or one that holds it; one that could
    not hold it (the message thread waits for the thread that ends the User) says so, and the
    message thread deletes the windows once it goes on. A lock, never held while a window is
    deleted, guards the count and the windows.
*/
class SelfOwnedWindows
{
public:
    /** Takes a window that owns itself, to go with the plug-in's last instance or editor. False,
        and nothing taken, once that has gone and no other has begun: the window is not to be
        shown, and stays hidden and idle until the framework deletes it. */
    static bool add (juce::Component& window);

    /** An instance or an editor: from its first member to its end. */
    class User
    {
    public:
        User();

        /** Ends it unless end() has: holding the message thread for it. */
        ~User();

        /** Ends it now, the last in a plug-in deleting the windows. */
        void end (bool messageThreadIsHeld);

    private:
        bool ended = false;

        JUCE_DECLARE_NON_COPYABLE (User)
    };
};
