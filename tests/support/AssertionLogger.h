#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

/** The current juce::Logger of every test program: a JUCE assertion, on any thread, fails the
    test that is running, and one outside a test fails the program. Other messages go to stderr
    as before.
*/
class AssertionLogger final : public juce::Logger
{
public:
    AssertionLogger();
    ~AssertionLogger() override;

    /** Assertions seen since the program started. */
    int getCount() const noexcept { return count.load(); }

private:
    void logMessage (const juce::String& message) override;

    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssertionLogger)
};
