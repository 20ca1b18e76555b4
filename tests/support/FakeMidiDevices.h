#pragma once

#include "platform/MidiDevices.h"

#include <memory>

/** The MIDI device layer of a test, playing a grid controller: its input and output port lists,
    the messages it sends to the processor, and the frames its output ports receive. It is the
    installed layer for its lifetime.

    Threads: the lists, opening and the accessors lock the fake's own state, so any thread may use
    them; an opened port records on its sending thread. The recordings outlive the ports, and the
    ports may outlive the fake.
*/
class FakeMidiDevices final : public MidiDevices
{
public:
    FakeMidiDevices();
    ~FakeMidiDevices() override;

    void setInputs (const juce::Array<juce::MidiDeviceInfo>& inputs);
    void setOutputs (const juce::Array<juce::MidiDeviceInfo>& outputs);

    /** While set, every open fails as a busy or vanished device would. */
    void setOpeningFails (bool shouldFail);

    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;

    /** A recording port for a listed output; null for an unknown identifier or while opening fails. */
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    /** Everything the ports opened on that output were sent, in the order it went out. */
    juce::Array<juce::MidiMessage> getMessagesSentTo (const juce::String& identifier) const;

    /** How often that output was opened, and how many of its ports exist now. */
    int getNumOpens (const juce::String& identifier) const;
    int getNumOpenPorts (const juce::String& identifier) const;

    /** The controller plays a note or moves a button: the message reaches the callback on a
        thread of its own, as from a MIDI input thread, with no source device (JUCE's MidiInput
        cannot be made without hardware); returns once the callback has returned.
    */
    static void sendFromController (juce::MidiInputCallback& callback, const juce::MidiMessage& message);

private:
    struct State;
    class RecordingPort;

    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FakeMidiDevices)
};
