#pragma once

#include "core/PostedCallGuard.h"

#include <juce_events/juce_events.h>

#include <atomic>

/** The change message of a broadcaster that any thread may delete.

    juce::ChangeBroadcaster delivers its message on the message thread without anything that a
    deleting thread could wait for, so a broadcaster deleted on another thread meanwhile is
    destroyed under its own delivery, listener list and all. Here the delivery is posted through a
    PostedCallGuard: it is dropped once the owner has called end(), and end() waits for a
    delivery that is running. On the message thread itself (a listener that deletes the owner)
    end() does not wait.

    Messages sent before a delivery starts collapse into one, as the broadcaster's own do. The
    owner calls end() first in its destructor. Threads: send on any thread, end on the thread that
    deletes the owner; the delivery on the message thread.
*/
class GuardedChangeMessage
{
public:
    explicit GuardedChangeMessage (juce::ChangeBroadcaster& owner);
    ~GuardedChangeMessage();

    /** Delivers the owner's change message to its listeners on the message thread, later. */
    void send();

    /** Drops a delivery that has not started and waits for one that is running. */
    void end();

private:
    juce::ChangeBroadcaster& broadcaster;
    std::atomic<bool> pending { false };
    PostedCallGuard deliveries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedChangeMessage)
};
