/*
 * Answers MidiDevices with JUCE's own device lists, and wraps each output JUCE opens in a
 * JuceMidiOutputPort that then owns it.
 */
#include "platform/JuceMidiDevices.h"
#include "platform/JuceMidiOutputPort.h"

juce::Array<juce::MidiDeviceInfo> JuceMidiDevices::getInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiDevices::getOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiOutputPort> JuceMidiDevices::openOutput (const juce::String& identifier)
{
    // A device JUCE cannot open gives null, and null is passed on.
    if (auto output = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceMidiOutputPort> (std::move (output));

    return nullptr;
}
