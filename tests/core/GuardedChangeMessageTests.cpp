/*
 * Tests that sends made on a worker thread reach change listeners on the message thread collapsed
 * into one delivery. They also check that a send whose owner is deleted before delivery is
 * dropped, and that deleting an owner during its own delivery waits for that delivery to end.
 * Announcer owns the guarded message and ends it in its destructor.
 */
#include "core/GuardedChangeMessage.h"
#include "support/DeletionDuringCallback.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    struct Announcer : public juce::ChangeBroadcaster
    {
        // end runs in the destructor body, so it comes before the guarded member and the
        // broadcaster base are torn down.
        ~Announcer() override { changeMessage.end(); }

        GuardedChangeMessage changeMessage { *this };
    };

    struct Listener : public juce::ChangeListener
    {
        explicit Listener (std::function<void()> onChange) : action (std::move (onChange)) {}

        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            // Records the thread of the latest delivery, which the first test checks.
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            ++count;
            action();
        }

        std::function<void()> action;
        std::atomic<int> count { 0 };
        std::atomic<bool> onMessageThread { false };
    };
} // namespace

TEST (GuardedChangeMessage, MessagesSentOnAnyThreadReachTheListenersOnTheMessageThreadCollapsed)
{
    Announcer announcer;
    Listener listener ([] {});
    announcer.addChangeListener (&listener);

    std::thread worker ([&] {
        for (int i = 0; i < 3; ++i)
            announcer.changeMessage.send();
    });
    // Joining first means all three sends are made before the message thread pumps at all.
    worker.join();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.count.load() > 0; }));
    // Pumps another 100 ms so a second, late delivery of the three sends would still be counted.
    pumpMessagesFor (100);
    EXPECT_EQ (listener.count.load(), 1);
    EXPECT_TRUE (listener.onMessageThread.load());

    announcer.changeMessage.send();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return listener.count.load() == 2; })) << "a later message is delivered again";
    announcer.removeChangeListener (&listener);
}

TEST (GuardedChangeMessage, AMessageOfAnOwnerDeletedOnAnotherThreadBeforeItsDeliveryIsDropped)
{
    Listener listener ([] {});
    std::vector<std::unique_ptr<Announcer>> announcers;

    // The listener lists belong to the message thread.
    for (int i = 0; i < 50; ++i)
        announcers.emplace_back (std::make_unique<Announcer>())->addChangeListener (&listener);

    std::thread worker ([&] {
        for (auto& announcer : announcers)
        {
            announcer->changeMessage.send();
            // The owner is deleted right after its send, while the main thread is blocked in join
            // and cannot deliver.
            announcer = nullptr;
        }
    });
    worker.join();

    // Under the sanitizers a delivery reaching a deleted owner is also a use after free.
    pumpMessagesFor (100);
    // Fifty sends, each to an owner already gone: no delivery may reach the listener.
    EXPECT_EQ (listener.count.load(), 0);
}

TEST (GuardedChangeMessage, AnOwnerDeletedOnAnotherThreadDuringItsDeliveryIsDeletedOnlyAfterIt)
{
    auto announcer = std::make_unique<Announcer>();
    DeletionDuringCallback deletion ([&] { announcer = nullptr; });
    // The listener enters the deletion helper from inside the delivery, so the owner is reset on
    // another thread while the callback runs.
    Listener listener ([&] { deletion.insideCallback(); });

    announcer->addChangeListener (&listener);
    announcer->changeMessage.send();

    EXPECT_TRUE (deletion.finish());
    EXPECT_TRUE (deletion.callbackEntered());
    EXPECT_TRUE (deletion.deletionWaitedForCallback());
}
