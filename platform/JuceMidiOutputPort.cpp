/*
 * Sends MidiOutputPort's messages to a JUCE output device that it owns.
 */
#include "platform/JuceMidiOutputPort.h"

JuceMidiOutputPort::JuceMidiOutputPort (std::unique_ptr<juce::MidiOutput> openedOutput)
    : MidiOutputPort (openedOutput->getDeviceInfo()),
      output (std::move (openedOutput))
{
}

JuceMidiOutputPort::~JuceMidiOutputPort()
{
    // The sending thread stops here, before the owned device is destroyed with the members.
    stopBackgroundThread();
}

void JuceMidiOutputPort::sendMessageNow (const juce::MidiMessage& message)
{
    output->sendMessageNow (message);
}
