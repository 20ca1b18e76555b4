#pragma once

#include "platform/MidiOutputPort.h"

/** A MidiOutputPort on one of the system's MIDI output devices (JUCE's MidiOutput).

    Threads: as MidiOutputPort; the device is written only by the sending thread.
*/
class JuceMidiOutputPort final : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort (std::unique_ptr<juce::MidiOutput> openedOutput);
    ~JuceMidiOutputPort() override;

private:
    void sendMessageNow (const juce::MidiMessage& message) override;

    std::unique_ptr<juce::MidiOutput> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiOutputPort)
};
