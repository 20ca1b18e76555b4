#pragma once

#include "platform/SystemClock.h"

#include <atomic>

/** A clock whose time the test sets; current for the fake's lifetime. */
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

private:
    std::atomic<juce::uint32> now;
    const SystemClock* previous;
};
