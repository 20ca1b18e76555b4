#include "platform/MessageThread.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

// run() works at once on the message thread and posts from any other; post() always queues,
// so a caller inside a callback on the message thread returns before the work runs. Either way
// the work runs on the message thread, after what was queued before it.
TEST (MessageThread, RunWorksAtOnceOnlyOnTheMessageThreadAndPostAlwaysQueues)
{
    struct Case
    {
        const char* name;
        bool fromWorker, viaPost, runsAtOnce;
    };

    for (const auto c : { Case { "run on the message thread", false, false, true },
                          Case { "run on a worker", true, false, false },
                          Case { "post on the message thread", false, true, false },
                          Case { "post on a worker", true, true, false } })
    {
        SCOPED_TRACE (c.name);
        std::vector<int> order;
        std::atomic<bool> onMessageThread { true }, done { false };

        juce::MessageManager::callAsync ([&] { order.push_back (1); });

        const auto hand = [&] {
            auto work = [&] {
                onMessageThread = onMessageThread && MessageThread::isCurrent();
                order.push_back (2);
                done = true;
            };

            if (c.viaPost)
                MessageThread::post (work);
            else
                MessageThread::run (work);
        };

        if (c.fromWorker)
            std::thread (hand).join();
        else
            hand();

        EXPECT_EQ (done.load(), c.runsAtOnce);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load() && order.size() == 2; }));
        EXPECT_TRUE (onMessageThread.load());
        EXPECT_EQ (order, c.runsAtOnce ? std::vector<int> ({ 2, 1 }) : std::vector<int> ({ 1, 2 }));
    }
}
