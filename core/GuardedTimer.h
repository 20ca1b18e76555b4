#pragma once

#include "core/PostedCallGuard.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/** A timer for an object that any thread may delete: its callback and its owner's end exclude
    each other.

    juce::Timer leaves a callback that has already started running when it is stopped from
    another thread, so an owner deleted there would be destroyed under its own callback. Here
    stop() and end() wait for a running callback, and no callback starts after them. A callback
    that stops or ends its own timer (or deletes its owner) does so on the message thread, which
    never waits for itself.

    The owner calls end() first in its destructor, before anything the callback uses goes; end()
    is final, stop() is not. Threads: start, stop and end on any thread; the callback on the
    message thread. The wait never involves the message queue, so a thread that holds the message
    thread (MessageThread::Hold) may stop a timer.
*/
class GuardedTimer : private juce::Timer
{
public:
    explicit GuardedTimer (std::function<void()> callbackOnMessageThread);
    ~GuardedTimer() override;

    /** Starts or restarts the timer, unless end() has been called. */
    void start (int intervalMilliseconds);

    /** Stops the timer; a callback running on the message thread has returned when this returns. */
    void stop();

    /** As stop(), and no start() takes effect afterwards. */
    void end();

    bool isRunning() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    PostedCallGuard guard;
    const std::function<void()> tick;
    std::atomic<bool> running { false }, ended { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedTimer)
};
