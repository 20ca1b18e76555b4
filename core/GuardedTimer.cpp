#include "core/GuardedTimer.h"

GuardedTimer::GuardedTimer (std::function<void()> callbackOnMessageThread)
    : tick (guard.guarded ([this, callback = std::move (callbackOnMessageThread)] {
          if (running.load())
              callback();
      }))
{
}

GuardedTimer::~GuardedTimer()
{
    end();
}

void GuardedTimer::start (int intervalMilliseconds)
{
    if (ended.load())
        return;

    running = true;
    startTimer (intervalMilliseconds);
}

void GuardedTimer::stop()
{
    running = false;
    stopTimer();

    // Runs nothing: it only waits, under the guard's lock, for a callback under way.
    guard.run ([] {});
}

void GuardedTimer::end()
{
    ended = true;
    running = false;
    stopTimer();
    guard.cancel();
}

void GuardedTimer::timerCallback()
{
    // A copy: the callback may delete the owner, and with it this timer and its tick.
    const auto call = tick;
    call();
}
