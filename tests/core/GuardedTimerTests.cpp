/*
 * Tests that a GuardedTimer lets its tick run to its end before an owner deleted on another thread
 * goes away. Stopping or ending the timer on another thread waits for a running tick, and no tick
 * starts after that. A tick may stop, restart or delete its owner on the message thread, and an
 * ended timer never starts again. TickingOwner counts each tick and runs an action that may be
 * replaced after construction.
 */
#include "core/GuardedTimer.h"
#include "support/DeletionDuringCallback.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
    /** An owner whose tick uses what it owns, as the web client's idle tick does. */
    struct TickingOwner
    {
        explicit TickingOwner (std::function<void()> onTick) : tickAction (std::move (onTick)) {}
        // end runs in the destructor body, before tickAction and the counters are destroyed.
        ~TickingOwner() { timer.end(); }

        std::function<void()> tickAction;
        std::atomic<int> ticks { 0 };
        // The action is copied first: it may delete this owner.
        GuardedTimer timer { [this] {
            // Counted before the action runs, so another thread can see that a tick has begun.
            ++ticks;
            const auto action = tickAction;
            action();
        } };
    };
} // namespace

TEST (GuardedTimer, AnOwnerDeletedOnAnotherThreadDuringItsTickIsDeletedOnlyAfterTheTick)
{
    std::unique_ptr<TickingOwner> owner;
    DeletionDuringCallback deletion ([&] { owner = nullptr; });

    owner = std::make_unique<TickingOwner> ([&] { deletion.insideCallback(); });
    owner->timer.start (10);

    EXPECT_TRUE (deletion.finish());
    EXPECT_TRUE (deletion.callbackEntered());
    EXPECT_TRUE (deletion.deletionWaitedForCallback());
}

TEST (GuardedTimer, StoppingOrEndingOnAnotherThreadWaitsForTheRunningTickAndNoTickStartsAfter)
{
    // Runs the same checks once with stop and once with end.
    for (const auto ending : { false, true })
    {
        SCOPED_TRACE (ending ? "end" : "stop");

        std::atomic<bool> inTick { false }, stopped { false };
        std::atomic<int> ticksAfterStop { 0 };
        std::atomic<bool> tickReturnedBeforeStop { false };

        TickingOwner owner ([&] {
            if (stopped)
                ++ticksAfterStop;

            inTick = true;
            // The 200 ms sleep keeps the tick running long enough for the worker's stop or end to
            // arrive during it.
            juce::Thread::sleep (200);
            inTick = false;
        });

        owner.timer.start (5);

        std::thread worker ([&] {
            while (owner.ticks.load() == 0)
                std::this_thread::yield();

            if (ending)
                owner.timer.end();
            else
                owner.timer.stop();

            // This is true only if stop or end returned after the running tick had finished.
            tickReturnedBeforeStop = ! inTick.load();
            stopped = true;
        });

        EXPECT_TRUE (pumpMessagesUntil ([&] { return stopped.load(); }));
        worker.join();
        // Pumps another 100 ms so any tick that started after the stop would increase
        // ticksAfterStop.
        pumpMessagesFor (100);

        EXPECT_TRUE (tickReturnedBeforeStop.load());
        EXPECT_EQ (ticksAfterStop.load(), 0);
        EXPECT_FALSE (owner.timer.isRunning());
    }
}

TEST (GuardedTimer, ATickMayStopRestartOrDeleteItsOwnerOnTheMessageThread)
{
    std::atomic<int> restarts { 0 };
    TickingOwner restarting ([&] {
        // Each tick stops its own timer and restarts it until three ticks have run.
        restarting.timer.stop();

        if (++restarts < 3)
            restarting.timer.start (5);
    });
    restarting.timer.start (5);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return restarts.load() == 3; }));

    // Heap-allocated because its own tick deletes it.
    auto* deleting = new TickingOwner ({});
    std::atomic<bool> deleted { false };
    deleting->tickAction = [&] {
        delete deleting;
        deleted = true;
    };
    deleting->timer.start (5);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return deleted.load(); }));
}

TEST (GuardedTimer, AnEndedTimerNeverStartsAgain)
{
    TickingOwner owner ([] {});
    owner.timer.end();
    // With a 5 ms interval, 100 ms of pumping would give many ticks if this start took effect.
    owner.timer.start (5);

    pumpMessagesFor (100);
    EXPECT_FALSE (owner.timer.isRunning());
    EXPECT_EQ (owner.ticks.load(), 0);
}
