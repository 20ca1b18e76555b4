#pragma once

#include "platform/SystemClock.h"

#include <atomic>

/** A clock whose times the test sets; current for the fake's lifetime. The time of day starts
    at the real one. */
class FakeSystemClock final : public SystemClock
{
public:
    /** Starts well past the first minute after the computer started. */
    explicit FakeSystemClock (juce::uint32 startMilliseconds = 3600000) : now (startMilliseconds),
                                                                          previous (SystemClock::install (this))
    {
    }

    ~FakeSystemClock() override { SystemClock::install (previous); }

    juce::uint32 millisecondsSinceStart() const override { return now.load(); }

    void set (juce::uint32 milliseconds) { now = milliseconds; }

    juce::Time currentTime() const override { return juce::Time (timeOfDayMs.load()); }

    /** Moves the time of day on (or back) by the given amount. */
    void advanceTimeOfDay (juce::RelativeTime amount) { timeOfDayMs += amount.inMilliseconds(); }

private:
    std::atomic<juce::uint32> now;
    std::atomic<juce::int64> timeOfDayMs { juce::Time::currentTimeMillis() };
    const SystemClock* previous;
};
