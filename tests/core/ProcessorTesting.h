#pragma once

#include "core/Padmira_AP.h"
#include "core/SharedDataTesting.h"
#include "support/FakeMidiDevices.h"
#include "support/LocalTestService.h"

#include <vector>

/** A host's play head: playing at 120 beats per minute, nothing else. */
struct SimplePlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }
};

/** The short messages of a buffer, in order, as (status, data1, data2, sample position). */
struct MidiEvent
{
    int status = 0, data1 = 0, data2 = 0, position = 0;

    bool operator== (const MidiEvent& other) const
    {
        return status == other.status && data1 == other.data1 && data2 == other.data2;
    }
};

inline std::ostream& operator<< (std::ostream& out, const MidiEvent& e)
{
    return out << "(" << e.status << " " << e.data1 << " " << e.data2 << " @" << e.position << ")";
}

inline std::vector<MidiEvent> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<MidiEvent> events;

    for (const auto metadata : midi)
    {
        MidiEvent e;
        e.status = metadata.data[0];
        e.data1 = metadata.numBytes > 1 ? metadata.data[1] : -1;
        e.data2 = metadata.numBytes > 2 ? metadata.data[2] : -1;
        e.position = metadata.samplePosition;
        events.push_back (e);
    }

    return events;
}

inline MidiEvent noteOnEvent (int note) { return { 0x90, note, 127 }; }
inline MidiEvent noteOffEvent (int note) { return { 0x80, note, 0 }; }

/** A prepared instrument with a play head, run block by block the way a host runs it. */
class ProcessorTest : public SharedDataTest
{
protected:
    void SetUp() override
    {
        SharedDataTest::SetUp();
        setUpDevices();
        processor = std::make_unique<Padmira_AP>();

        // The processor asks the web service for its first preset: nothing may leave the machine.
        // Set once the shared data is there, which takes the addresses from its settings.
        const auto nowhere = LocalTestService::deadAddress();
        ServiceAddresses::setActive (ServiceAddresses (nowhere, nowhere, nowhere));

        processor->finishCreation();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (44100.0, 512);
    }

    /** Runs before the processor is made: the ports a test's controller offers. */
    virtual void setUpDevices() {}

    void TearDown() override
    {
        processor = nullptr;
        SharedDataTest::TearDown();
    }

    /** Runs one block with the given incoming messages; returns what left the processor. */
    std::vector<MidiEvent> runBlock (std::initializer_list<juce::MidiMessage> incoming = {}, int numSamples = 512)
    {
        juce::MidiBuffer midi;
        int position = 0;

        for (const auto& message : incoming)
            midi.addEvent (message, juce::jmin (position++, juce::jmax (0, numSamples - 1)));

        return runBlock (midi, numSamples);
    }

    std::vector<MidiEvent> runBlock (juce::MidiBuffer& midi, int numSamples = 512)
    {
        juce::AudioBuffer<float> audio (2, numSamples);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, numSamples);

        processor->processBlock (audio, midi);
        lastBlockSilent = audio.getMagnitude (0, numSamples) == 0.0f;
        return eventsOf (midi);
    }

    static juce::MidiMessage press (int controllerNumber) { return juce::MidiMessage (0x90, controllerNumber, 127); }
    static juce::MidiMessage release (int controllerNumber) { return juce::MidiMessage (0x80, controllerNumber, 0); }
    static juce::MidiMessage pressPad (int pad) { return press (Padmira_AP::getControllerNumberForPad (pad)); }
    static juce::MidiMessage releasePad (int pad) { return release (Padmira_AP::getControllerNumberForPad (pad)); }

    // No test touches the machine's MIDI ports; installed before any processor detects.
    FakeMidiDevices midiDevices;
    SimplePlayHead playHead;
    std::unique_ptr<Padmira_AP> processor;
    bool lastBlockSilent = false;
};
