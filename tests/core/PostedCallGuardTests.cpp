/*
 * Tests PostedCallGuard, which runs a call on the message thread while the guard is live. post
 * queues the call there and run calls it at once. cancel stops later calls and blocks until one
 * already running has finished, so an owner that cancels in its destructor is never called after
 * it is gone.
 */
#include "core/PostedCallGuard.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace
{
    struct Owner
    {
        explicit Owner (std::atomic<int>& callsToCount) : calls (callsToCount)
        {
            // The call captures this, so once the destructor has cancelled, a call still queued
            // must skip instead of touching the freed owner.
            guard.post ([this] { ++calls; });
        }

        ~Owner() { guard.cancel(); }

        PostedCallGuard guard;
        std::atomic<int>& calls;
    };
}

TEST (PostedCallGuard, PostedCallRunsOnTheMessageThreadWhileTheOwnerLives)
{
    std::atomic<bool> onMessageThread { false };
    PostedCallGuard guard;

    std::thread worker ([&] {
        // Even though it is posted from a worker, the call must run on the message thread.
        guard.post ([&] { onMessageThread = juce::MessageManager::existsAndIsCurrentThread(); });
    });
    worker.join();

    EXPECT_TRUE (pumpMessagesUntil ([&] { return onMessageThread.load(); }));
}

TEST (PostedCallGuard, OwnerMadeAndDeletedOnAWorkerBeforeTheQueueRunsIsNeverCalled)
{
    std::atomic<int> made { 0 }, calls { 0 };

    std::thread worker ([&] {
        for (int i = 0; i < 100; ++i)
        {
            Owner owner (calls);
            ++made;
        }
    });
    worker.join();

    // Under the sanitizers a call reaching a deleted owner is also a use after free.
    pumpMessagesFor (100);
    EXPECT_EQ (made.load(), 100);
    EXPECT_EQ (calls.load(), 0);
}

TEST (PostedCallGuard, CancelWaitsForTheCallThatIsRunning)
{
    // Both ways a call runs: posted to the message thread, or run there by a broadcaster.
    for (const auto posted : { true, false })
    {
        SCOPED_TRACE (posted ? "posted" : "run");

        PostedCallGuard guard;
        std::atomic<bool> started { false }, finished { false }, finishedBeforeCancelReturned { false };

        const auto call = [&] {
            started = true;
            juce::Thread::sleep (200);
            finished = true;
        };

        if (posted)
            guard.post (call);
        else
            juce::MessageManager::callAsync ([&] { guard.run (call); });

        std::thread worker ([&] {
            // cancel is called only after the call has started, so the test checks that cancel
            // waits, not merely that it prevents a start.
            while (! started)
                std::this_thread::yield();

            guard.cancel();
            finishedBeforeCancelReturned = finished.load();
        });

        EXPECT_TRUE (pumpMessagesUntil ([&] { return finished.load(); }));
        worker.join();
        EXPECT_TRUE (finishedBeforeCancelReturned.load());
    }
}

TEST (PostedCallGuard, CallsAfterCancelNeverRun)
{
    PostedCallGuard guard;
    std::atomic<int> calls { 0 };

    guard.post ([&] { ++calls; });
    // run calls at once. The posted call never runs, because cancel comes before the queue is
    // pumped.
    guard.run ([&] { ++calls; });
    EXPECT_EQ (calls.load(), 1) << "run calls at once while the guard is live";

    guard.cancel();
    guard.post ([&] { ++calls; });
    guard.run ([&] { ++calls; });

    pumpMessagesFor (100);
    EXPECT_EQ (calls.load(), 1);
}
