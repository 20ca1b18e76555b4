/*
 * Hands out the clock in use: the one install last set, else a static one that reads JUCE's
 * millisecond counter. install stores only the pointer, atomically, so the caller must keep that
 * clock alive while it is installed.
 */
#include "platform/SystemClock.h"

#include <atomic>

namespace
{
    struct JuceCounterClock final : public SystemClock
    {
        juce::uint32 millisecondsSinceStart() const override { return juce::Time::getMillisecondCounter(); }
    };

    const JuceCounterClock systemClock;
    std::atomic<const SystemClock*> installedClock { nullptr };
}

const SystemClock& SystemClock::current()
{
    if (auto* clock = installedClock.load())
        return *clock;

    return systemClock;
}

const SystemClock* SystemClock::install (const SystemClock* clock)
{
    return installedClock.exchange (clock);
}
