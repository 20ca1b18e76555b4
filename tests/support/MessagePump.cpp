#include "support/MessagePump.h"

namespace
{
// The bound only guards against a hang; a sanitizer build on a busy machine runs many times
// slower, so it gets a wider guard rather than a failure.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr juce::uint32 boundScale = 4;
#else
    constexpr juce::uint32 boundScale = 1;
#endif
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int boundMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMilliseconds * boundScale;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void pumpMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
