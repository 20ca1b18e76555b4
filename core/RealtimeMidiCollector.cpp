#include "core/RealtimeMidiCollector.h"

void RealtimeMidiCollector::reset (double sampleRate)
{
    currentSampleRate = sampleRate;

    // The audio thread may be draining right now, so it skips the old messages itself.
    queue.discardQueued();
}

void RealtimeMidiCollector::addMessageToQueue (const juce::MidiMessage& message) noexcept
{
    addMessageToQueue (message.getRawData(), message.getRawDataSize(), message.getTimeStamp());
}

void RealtimeMidiCollector::addMessageToQueue (const juce::uint8* data, int size, double timeStamp) noexcept
{
    queue.push (data, size, timeStamp);
}

void RealtimeMidiCollector::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    addMessageToQueue (message);
}

void RealtimeMidiCollector::removeNextBlockOfMessages (juce::MidiBuffer& destBuffer, int numSamples, int maxBufferBytes) noexcept
{
    // A block without samples has no place for them: they wait for the next one.
    if (numSamples <= 0)
        return;

    auto used = destBuffer.data.size();
    MidiMessageRing::Message message;

    while (queue.front (message))
    {
        const auto needed = bytesInBuffer (message.size);

        if (needed <= maxBufferBytes)
        {
            if (needed > maxBufferBytes - used)
                return;

            destBuffer.addEvent (message.data, message.size, 0);
            used += needed;
        }

        queue.pop();
    }
}
