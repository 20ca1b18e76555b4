/*
 * Hands MIDI from any thread to the audio thread through a fixed byte ring. A release that the
 * ring refuses, or that reset discards, is instead marked per channel and note with the ring
 * position it must follow, and goes out as a note-off once the consumer has taken past that
 * position. The marks are raised with wait-free compare-exchange loops.
 */
#include "core/RealtimeMidiCollector.h"

RealtimeMidiCollector::RealtimeMidiCollector()
{
    for (auto& due : releaseDue)
        due.store (0, std::memory_order_relaxed);
}

void RealtimeMidiCollector::reset (double sampleRate)
{
    currentSampleRate = sampleRate;

    // The audio thread may be draining right now, so it skips the old messages itself; the
    // releases among them go out at once.
    queue.discardQueued ([this] (const juce::uint8* data, int size) { keepRelease (data, size, 0); });
}

int RealtimeMidiCollector::releaseMarkOf (const juce::uint8* data, int size) noexcept
{
    if (size < 3)
        return -1;

    const auto kind = data[0] & 0xf0;

    if (kind != 0x80 && ! (kind == 0x90 && data[2] == 0))
        return -1;

    // Example: a note-off on channel 3 (status 0x82) for note 60 gives 2 * 128 + 60 = 316; marks
    // run from 0 to 2047, one per numReleaseMarks slot.
    return (data[0] & 0x0f) * 128 + (data[1] & 0x7f);
}

void RealtimeMidiCollector::keepRelease (const juce::uint8* data, int size, juce::uint64 position) noexcept
{
    const auto mark = releaseMarkOf (data, size);

    if (mark < 0)
        return;

    auto& due = releaseDue[(size_t) mark];
    // Stored plus one so that 0 can mean no kept release; the loop only ever raises a mark, so the
    // later of two positions wins.
    const auto wanted = position + 1;
    auto previous = due.load();

    while (previous < wanted && ! due.compare_exchange_weak (previous, wanted))
    {
    }

    if (previous == 0)
        keptReleases.fetch_add (1, std::memory_order_acq_rel);

    lowerEarliestDue (wanted);
}

void RealtimeMidiCollector::lowerEarliestDue (juce::uint64 due) noexcept
{
    if (due == 0)
        return;

    auto earliest = earliestDue.load();

    while (due < earliest && ! earliestDue.compare_exchange_weak (earliest, due))
    {
    }
}

void RealtimeMidiCollector::addMessageToQueue (const juce::MidiMessage& message) noexcept
{
    addMessageToQueue (message.getRawData(), message.getRawDataSize(), message.getTimeStamp());
}

void RealtimeMidiCollector::addMessageToQueue (const juce::uint8* data, int size, double timeStamp) noexcept
{
    if (! queue.push (data, size, timeStamp))
        keepRelease (data, size, queue.pushedSoFar());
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

    // Example: with maxBufferBytes 100 and 90 used, a 3-byte message needs 9 and fits, leaving 99
    // used; a second one then does not.
    const auto fits = [&] (int size) { return bytesInBuffer (size) <= maxBufferBytes - used; };
    const auto add = [&] (const juce::uint8* data, int size) {
        destBuffer.addEvent (data, size, 0);
        used += bytesInBuffer (size);
    };

    for (;;)
    {
        const auto any = queue.front (message);

        // Due releases go first on each round; when one of them does not fit, or the queue is
        // empty, the block is done.
        if (! takeDueReleases (fits, add) || ! any)
            return;

        // One that could never fit is dropped.
        if (bytesInBuffer (message.size) <= maxBufferBytes)
        {
            if (! fits (message.size))
                return;

            add (message.data, message.size);
        }

        queue.pop();
    }
}
