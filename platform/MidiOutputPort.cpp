/*
 * Queues outgoing MIDI from any thread into a fixed ring and drains it on the port's own
 * high-priority thread, which wakes every millisecond and sends each message whose due time on the
 * high-resolution millisecond counter has come. Messages leave in the order they were queued.
 */
#include "platform/MidiOutputPort.h"

MidiOutputPort::MidiOutputPort (const juce::MidiDeviceInfo& device)
    : juce::Thread ("MIDI output " + device.name),
      deviceInfo (device)
{
}

MidiOutputPort::~MidiOutputPort()
{
    // Too late to stop here when the thread still runs: the derived part is already gone.
    jassert (! isThreadRunning());
    stopBackgroundThread();
}

void MidiOutputPort::startBackgroundThread()
{
    startThread (juce::Thread::Priority::high);
}

void MidiOutputPort::stopBackgroundThread()
{
    stopThread (stopTimeoutMs);
}

void MidiOutputPort::sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double sampleRate) noexcept
{
    // A rate of zero or below gives every message the block's start time. At 48000 Hz, a message
    // at sample 480 is due 10 ms after the start.
    const auto millisecondsPerSample = sampleRate > 0.0 ? 1000.0 / sampleRate : 0.0;

    for (const auto metadata : buffer)
        sendMessage (metadata.data, metadata.numBytes, millisecondCounterToStartAt + millisecondsPerSample * metadata.samplePosition);
}

void MidiOutputPort::sendMessage (const juce::uint8* data, int size, double millisecondCounterDue) noexcept
{
    pending.push (data, size, millisecondCounterDue);
}

void MidiOutputPort::run()
{
    while (! threadShouldExit())
    {
        sendDueMessages();
        wait (pollIntervalMs);
    }
}

void MidiOutputPort::sendDueMessages()
{
    MidiMessageRing::Message next;

    while (! threadShouldExit() && pending.front (next))
    {
        // A message not yet due stops the drain and stays in the ring, so later messages wait
        // behind it and the order is kept.
        if (next.time > juce::Time::getMillisecondCounterHiRes())
            return;

        sendMessageNow (juce::MidiMessage (next.data, next.size, next.time));
        // Popped only after the message is built, since the bytes front gave are valid only until
        // pop.
        pending.pop();
    }
}
