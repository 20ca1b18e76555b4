#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

/** Runs the message loop until the condition holds or the bound has passed; returns whether
    the condition held. Asynchronous behaviour is waited for this way, never by fixed sleeps.
    Sanitizer builds wait four times the bound. Without a bound, the wait only guards against a
    hang: CI runs three test programs per core, each with its own display server, and a message
    thread waiting for a starved display can stand still for seconds.
*/
bool pumpMessagesUntil (const std::function<bool()>& condition, int boundMilliseconds = 30000);

/** Runs the message loop for the given time, for checks that something does not happen. */
void pumpMessagesFor (int milliseconds);

/** Runs work on its own thread and waits for it with a bound, while the message thread keeps
    dispatching as a host's does. A thread that does not finish is a deadlock: the program
    reports it and ends, because the stuck thread cannot be joined.
*/
template <typename Work>
void finishesWithin (int milliseconds, Work&& work, const char* what)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        work();
        done = true;
    });

    if (! pumpMessagesUntil ([&] { return done.load(); }, milliseconds))
    {
        std::fprintf (stderr, "Deadlock: %s did not finish within %d ms\n", what, milliseconds);
        std::fflush (stderr);
        std::_Exit (1);
    }

    worker.join();
}

/** Runs work on a thread of its own while the message thread stays inside a message of the
    test's own until the work is done, as a host's message thread that waits for the thread it
    has handed the work to: the message thread takes no other message meanwhile, and a
    MessageThread::Hold on the worker times out.
*/
template <typename Work>
void runWhileMessageThreadIsStuck (Work&& work)
{
    auto stuckMessageRan = std::make_shared<std::atomic<bool>> (false);

    juce::MessageManager::callAsync ([&work, stuckMessageRan] {
        std::thread worker ([&work] { work(); });
        worker.join();
        *stuckMessageRan = true;
    });

    // The worker's own bounds end the message; a worker that never ends is a deadlock.
    if (! pumpMessagesUntil ([&] { return stuckMessageRan->load(); }, 60000))
    {
        std::fprintf (stderr, "Deadlock: the work of a stuck message thread did not finish\n");
        std::fflush (stderr);
        std::_Exit (1);
    }
}
