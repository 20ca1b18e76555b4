#pragma once

#include "core/FolderLayout.h"
#include "core/Padmira_AP.h"
#include "core/SharedDataTesting.h"
#include "support/FakeMidiDevices.h"

#include <cmath>
#include <functional>
#include <vector>

/** The pad instrument with a few parameters in its parameter list, which the instrument itself
    leaves empty: so that the host state and the MIDI-map file carry parameters. The parameters
    are registered with the host, which deletes them.
*/
class StatefulInstrument : public Padmira_AP
{
public:
    static constexpr int numListParams = 3;

    StatefulInstrument()
    {
        for (int i = 0; i < numListParams; ++i)
            getOrCreateParam (i)->setRange (-10.0, 10.0);

        finishCreation();
    }

    ~StatefulInstrument() override { stopLoadSave(); }

    /** Runs on the load-save thread inside the apply, after the instrument's own state. */
    std::function<void()> onRestore;

    void restoreExtraState (juce::ValueTree state) override
    {
        Padmira_AP::restoreExtraState (state);

        if (onRestore)
            onRestore();
    }

    void setValues (std::initializer_list<float> values)
    {
        int i = 0;

        for (auto v : values)
            setParamValue (i++, v);
    }

    std::vector<float> getValues()
    {
        std::vector<float> values;

        for (int i = 0; i < numListParams; ++i)
            values.push_back (getParamValue (i));

        return values;
    }

    /** Sets a property of the current preset's metadata, as the preset code does. */
    void setMeta (const juce::Identifier& key, const juce::var& value)
    {
        const juce::ScopedLock sl (stateLock);
        metaTree.setProperty (key, value, nullptr);
    }

    juce::var getMeta (const juce::Identifier& key)
    {
        const juce::ScopedLock sl (stateLock);
        return metaTree[key];
    }

    using InternalPlugin::loadPending;
    using InternalPlugin::prepared;
    using InternalPlugin::presetRefreshDone;
    using InternalPlugin::restoreLock;
    using InternalPlugin::settingsLoaded;
};

/** A host that listens to the processor and notes whether any call came off the message thread. */
struct RecordingHost : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { note(); }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
    {
        note();
        ++displayUpdates;
    }

    void note()
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            calledOffMessageThread = true;
    }

    std::atomic<int> displayUpdates { 0 };
    std::atomic<bool> calledOffMessageThread { false };
};

/** Whether the parameter values are the expected ones, as far as their stored form keeps them. */
inline testing::AssertionResult valuesAre (const std::vector<float>& actual, const std::vector<float>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
        if (i >= actual.size() || std::abs (actual[i] - expected[i]) > 1e-5f)
            return testing::AssertionFailure() << "parameter " << i << " is " << (i < actual.size() ? actual[i] : 0.0f)
                                               << ", expected " << expected[i];

    return testing::AssertionSuccess();
}

/** Every test starts with an empty HOME and the fake MIDI ports, and no processor. */
class HostStateTest : public SharedDataTest
{
protected:
    static juce::MemoryBlock stateOf (InternalPlugin& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    static std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& state)
    {
        return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    }

    static juce::MemoryBlock blobOf (const juce::String& xmlText)
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), state);
        return state;
    }

    /** Hands the state over and waits, with a bound, until the restore has ended. */
    static bool restore (InternalPlugin& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
        return pumpMessagesUntil ([&] { return ! processor.isLoading(); });
    }

    static juce::File midiMapFile() { return midiMapsFolder.getChildFile (MySharedData::productDisplayName); }

    FakeMidiDevices midiDevices;
};
