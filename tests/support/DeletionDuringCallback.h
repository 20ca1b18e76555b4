#pragma once

#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <thread>

/** Deletes an object on another thread while the message thread is inside one of the object's
    callbacks, as a host deletes a plug-in's parts on its own threads.

    The callback under test calls insideCallback() (message thread). The first call starts the
    deletion on a thread of its own and keeps the message thread inside the callback for
    holdMilliseconds, so that a deletion that does not wait for the callback ends meanwhile: that
    is reported there and then, before the callback returns into a deleted object. finish() pumps
    the message loop until the deletion has ended.
*/
class DeletionDuringCallback
{
public:
    explicit DeletionDuringCallback (std::function<void()> deleteTheObject, int holdMillisecondsToUse = 500)
        : deleteObject (std::move (deleteTheObject)),
          holdMilliseconds (holdMillisecondsToUse)
    {
    }

    ~DeletionDuringCallback()
    {
        if (deleter.joinable())
            deleter.join();
    }

    void insideCallback()
    {
        if (entered.exchange (true))
            return;

        deleter = std::thread ([this] {
            deleteObject();
            endedAfterCallback = callbackReturned.load();
            deleted.signal();
        });

        if (deleted.wait (holdMilliseconds))
            ADD_FAILURE() << "the object was deleted on another thread while its callback was running";

        callbackReturned = true;
    }

    /** Pumps messages until the callback has run and the deletion has ended; false when that
        took longer than the bound. */
    bool finish (int boundMilliseconds = 30000)
    {
        const auto ended = pumpMessagesUntil ([this] { return entered.load() && deleted.wait (0); }, boundMilliseconds);

        if (deleter.joinable())
            deleter.join();

        return ended;
    }

    bool callbackEntered() const { return entered.load(); }

    /** Whether the deletion ended only after the callback had returned. */
    bool deletionWaitedForCallback() const { return endedAfterCallback.load(); }

private:
    std::function<void()> deleteObject;
    const int holdMilliseconds;
    std::thread deleter;
    std::atomic<bool> entered { false }, callbackReturned { false }, endedAfterCallback { false };
    juce::WaitableEvent deleted { true };
};

/** A change listener that enters a DeletionDuringCallback with the first message it hears. */
struct DeletionDuringChangeMessage : public juce::ChangeListener
{
    explicit DeletionDuringChangeMessage (DeletionDuringCallback& deletionToEnter) : deletion (deletionToEnter) {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override { deletion.insideCallback(); }

    DeletionDuringCallback& deletion;
};
