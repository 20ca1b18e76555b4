#pragma once

#include "core/InternalPlugin.h"

#include <atomic>

/** The least instrument the editor's meters can watch: the test sets its loading state and its
    CPU figure the way its load-save thread and audio thread would.
*/
class WatchedProcessor : public InternalPlugin
{
public:
    WatchedProcessor()
        : InternalPlugin (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::stereo())
                              .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }

    using InternalPlugin::getName;
    const juce::String getName() const override { return "Watched"; }
    void prepareInstrument (double, int) override {}
    void renderInstrument (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createMainComponent() override { return new juce::Component(); }

    bool isLoading() override { return loading.load(); }

    void publishCpuLoad (float load) { cpuLoad.exchange (load); }

    std::atomic<bool> loading { false };
};
