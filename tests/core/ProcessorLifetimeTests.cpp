#include "core/ProcessorLifetime.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

// The processor's destructor ends the lifetime on its own thread while the message thread may be
// inside a use: the end waits for that use, so the use never meets a processor half destroyed,
// and no use after it finds the processor there.
TEST (ProcessorLifetime, TheEndWaitsForAUseUnderWayAndNoUseFollowsIt)
{
    ProcessorLifetime lifetime;
    const ProcessorLifetime partsCopy = lifetime;
    std::atomic<bool> ended { false }, inTime { false };
    std::thread deleting;

    {
        const auto use = partsCopy.use();
        ASSERT_TRUE (use);

        deleting = std::thread ([&] {
            inTime = lifetime.end (60000);
            ended = true;
        });

        // Nothing may end while the use lasts.
        pumpMessagesFor (300);
        EXPECT_FALSE (ended.load());
        EXPECT_TRUE (partsCopy.isAlive());
    }

    deleting.join();
    EXPECT_TRUE (ended.load());
    EXPECT_TRUE (inTime.load());
    EXPECT_FALSE (partsCopy.isAlive());
    EXPECT_FALSE (partsCopy.use());
}

// A message thread stuck inside a use for longer than the bound would stall the thread that
// deletes for ever: the lifetime ends all the same, and says that the wait ran out.
TEST (ProcessorLifetime, AUseThatOutlastsTheBoundDoesNotHoldTheEndBack)
{
    ProcessorLifetime lifetime;
    const ProcessorLifetime partsCopy = lifetime;
    std::atomic<bool> inTime { true };

    {
        const auto use = partsCopy.use();
        std::thread deleting ([&] { inTime = lifetime.end (50); });
        deleting.join();
    }

    EXPECT_FALSE (inTime.load());
    EXPECT_FALSE (partsCopy.use());
}

// What the processor leaves for an editor that outlives it stays until the editor lets go of
// it, whichever copy of the lifetime goes first.
TEST (ProcessorLifetime, WhatIsKeptGoesWhenTheEditorLetsGo)
{
    auto kept = std::make_shared<int> (1);
    const std::weak_ptr<int> watch = kept;
    const ProcessorLifetime editorsCopy;

    {
        const ProcessorLifetime processorsCopy = editorsCopy;
        processorsCopy.end (1000);
        processorsCopy.keep (std::move (kept));
    }

    EXPECT_FALSE (watch.expired());
    editorsCopy.releaseKept();
    EXPECT_TRUE (watch.expired());
}
