#pragma once

#include "platform/MidiDevices.h"

/** The system's MIDI devices through JUCE's MidiInput and MidiOutput.

    Threads: as MidiDevices; it keeps no state of its own.
*/
class JuceMidiDevices final : public MidiDevices
{
public:
    JuceMidiDevices() = default;

    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

private:
    JUCE_DECLARE_NON_COPYABLE (JuceMidiDevices)
};
