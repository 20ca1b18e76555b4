#pragma once

#include "platform/MidiOutputPort.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <memory>

/** The computer's MIDI devices: lists the inputs and outputs and opens an output. The product
    uses the system's devices through JUCE; a test installs a fake layer that plays a controller.

    Threads: the lists and openOutput are for the message thread, as JUCE's device calls are.
    get and install may be called on any thread; a test installs at its start and end.
*/
class MidiDevices
{
public:
    virtual ~MidiDevices() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputs() = 0;

    /** The output with that identifier, opened; null when it cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    /** The installed layer, else the system's. */
    static MidiDevices& get();

    /** Makes devices the layer in use (not owned); nullptr restores the system's. */
    static void install (MidiDevices* devices);
};
