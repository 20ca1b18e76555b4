#pragma once

#include <juce_core/juce_core.h>

/** The time since the computer started, in milliseconds (juce::Time::getMillisecondCounter),
    read by the rules that depend on it ("not in the first 10000 ms", the age of a stored reply).

    Tests set it to a fixed value with ScopedValue; the product never does. Any thread.
*/
struct UptimeClock
{
    static juce::uint32 now() noexcept;

    /** Makes now() return a fixed value for its lifetime (tests only). */
    class ScopedValue
    {
    public:
        explicit ScopedValue (juce::uint32 fixedMilliseconds);
        ~ScopedValue();

        void set (juce::uint32 fixedMilliseconds) noexcept;

    private:
        JUCE_DECLARE_NON_COPYABLE (ScopedValue)
    };
};
