#include "support/MessagePump.h"

bool pumpMessagesUntil (const std::function<bool()>& condition, int boundMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) boundMilliseconds;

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
