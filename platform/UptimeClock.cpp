/*
 * now() returns JUCE's millisecond counter unless a ScopedValue has raised the flag, in which case
 * it returns that scope's fixed value. The constructor stores the value before it raises the flag,
 * so now() never sees the flag raised while the value is still stale.
 */
#include "platform/UptimeClock.h"

#include <atomic>

namespace
{
    std::atomic<bool> isFixed { false };
    std::atomic<juce::uint32> fixedValue { 0 };
} // namespace

juce::uint32 UptimeClock::now() noexcept
{
    return isFixed.load() ? fixedValue.load() : juce::Time::getMillisecondCounter();
}

UptimeClock::ScopedValue::ScopedValue (juce::uint32 fixedMilliseconds)
{
    set (fixedMilliseconds);
    isFixed = true;
}

UptimeClock::ScopedValue::~ScopedValue()
{
    isFixed = false;
}

void UptimeClock::ScopedValue::set (juce::uint32 fixedMilliseconds) noexcept
{
    fixedValue = fixedMilliseconds;
}
