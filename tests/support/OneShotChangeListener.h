#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <utility>

/** Runs its action once, at the first change message it hears. */
struct OneShotChangeListener : public juce::ChangeListener
{
    std::function<void()> action;

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (auto run = std::exchange (action, nullptr))
            run();
    }
};
