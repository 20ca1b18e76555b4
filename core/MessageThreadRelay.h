#pragma once

#include <juce_events/juce_events.h>

/** Lets a thread that must neither allocate nor wait (the audio thread) ask for work on the
    message thread. raise() is one atomic store; a shared timer on the message thread runs the
    callback of every raised relay a few milliseconds later, several raises collapsing into one run.

    Construct and destroy relays on any thread but the audio thread. Callbacks run on the message
    thread while the relay list is locked, so a callback must never wait for a lock that another
    thread may hold while it creates or destroys a relay: it tries such a lock and raises its relay
    again when the lock is busy.
*/
class MessageThreadRelay
{
public:
    explicit MessageThreadRelay (std::function<void()> callbackOnMessageThread);
    ~MessageThreadRelay();

    /** Asks for the callback; wait-free and allocation-free. */
    void raise() noexcept { raised.store (true, std::memory_order_release); }

    /** Runs the callback now when the relay was raised (message thread). */
    void runIfRaised();

    static constexpr int pollIntervalMs = 10;

private:
    class Poller;

    std::function<void()> callback;
    std::atomic<bool> raised { false };
    juce::SharedResourcePointer<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadRelay)
};
