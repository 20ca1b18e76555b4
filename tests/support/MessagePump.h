#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

/** Runs the message loop until the condition holds or the bound has passed; returns whether
    the condition held. Asynchronous behaviour is waited for this way, never by fixed sleeps.
    Sanitizer builds wait four times the bound.
*/
bool pumpMessagesUntil (const std::function<bool()>& condition, int boundMilliseconds = 10000);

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
