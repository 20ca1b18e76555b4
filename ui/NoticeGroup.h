#pragma once

#include "core/PostedCallGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The notices (showMessage's popups) that one object shows, which go with it.

    A plug-in instance's notices must not outlive it: when a host deletes its last instance, the
    module shuts its framework down on the host's thread after its own message thread has ended,
    and would delete a notice still on screen there, with no thread to take its window down.

    Threads: show() on any thread; the notice is made on the message thread. closeAll() and the
    destructor on the message thread, or on a thread that holds it (MessageThread::Hold): the
    notices' own timers run there, so none deletes itself meanwhile.
*/
class NoticeGroup
{
public:
    NoticeGroup() = default;
    ~NoticeGroup() { closeAll(); }

    /** Shows the text now on the message thread, or posts it there; nothing once closeAll has
        been called. */
    void show (const juce::String& text);

    /** Deletes the notices still shown and shows no more. A caller that could not hold the
        message thread (it is waiting for the caller) says so: the message thread then deletes
        them once it goes on. */
    void closeAll (bool messageThreadIsHeld = true);

private:
    PostedCallGuard calls;
    juce::Array<juce::Component::SafePointer<juce::Component>> shown; // DisplayWindows

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeGroup)
};
