#pragma once

#include "platform/MidiMessageRing.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <array>
#include <atomic>
#include <limits>

/** Collects MIDI messages from other threads for the audio thread, in place of
    juce::MidiMessageCollector, whose audio side takes a lock and whose adding may allocate.

    The messages' bytes (system-exclusive frames included) are copied into a fixed ring; a
    message that does not fit is dropped. The audio thread takes them out once per block, in the
    order they arrived.

    A release (a note-off, or a note-on of velocity 0) is never lost, since its note would sound
    on for good: one that does not fit, or that reset discards, is kept as a mark per channel
    and note, and goes out as a note-off once the messages queued before it have been taken.

    Threads: addMessageToQueue, handleIncomingMidiMessage and reset on any thread (several
    producers are serialised by the ring's spin lock, never a blocking lock);
    removeNextBlockOfMessages and removeQueuedMessages on the audio thread only.
*/
class RealtimeMidiCollector : public juce::MidiInputCallback
{
public:
    RealtimeMidiCollector();

    /** Forgets the messages queued so far and notes the sample rate of the blocks to come. */
    void reset (double sampleRate);

    double getSampleRate() const noexcept { return currentSampleRate.load(); }

    void addMessageToQueue (const juce::MidiMessage& message) noexcept;

    /** The raw bytes of one message, so that a large frame needs no juce::MidiMessage. */
    void addMessageToQueue (const juce::uint8* data, int size, double timeStamp) noexcept;

    /** A MIDI input thread's message. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Audio thread: adds the queued messages to destBuffer at sample 0, in arrival order, as
        long as destBuffer's events, those it held already included, stay within maxBufferBytes;
        the rest wait, in order, for the next blocks. A message that alone needs more than
        maxBufferBytes could never be added without growing the buffer, and is dropped. Never
        allocates as long as destBuffer has maxBufferBytes reserved (juce::MidiBuffer::ensureSize).
    */
    void removeNextBlockOfMessages (juce::MidiBuffer& destBuffer, int numSamples,
                                    int maxBufferBytes = std::numeric_limits<int>::max()) noexcept;

    /** The bytes that one message of size bytes takes in a juce::MidiBuffer. */
    static constexpr int bytesInBuffer (int size) noexcept { return size + (int) (sizeof (juce::int32) + sizeof (juce::uint16)); }

    /** Audio thread: hands every queued message's bytes to use (data, size), in arrival order,
        and forgets it; for a taker that needs no juce::MidiBuffer, since copying a large frame
        into one reads it byte by byte.
    */
    template <typename Use>
    void removeQueuedMessages (Use&& use) noexcept
    {
        MidiMessageRing::Message message;

        for (;;)
        {
            const auto any = queue.front (message);
            takeDueReleases ([] (int) { return true; }, use);

            if (! any)
                return;

            use (message.data, message.size);
            queue.pop();
        }
    }

private:
    static constexpr int numReleaseMarks = 16 * 128;

    /** The mark of a release's channel and note, or -1 when the message is no release. */
    static int releaseMarkOf (const juce::uint8* data, int size) noexcept;

    /** Keeps a release that the queue does not hold, to go out once the consumer has taken
        what lay before position. Any thread; wait-free. */
    void keepRelease (const juce::uint8* data, int size, juce::uint64 position) noexcept;

    /** Audio thread: hands the kept releases that are due to use (data, size) as note-offs, while
        fits (size) allows; false when one did not fit. */
    template <typename Fits, typename Use>
    bool takeDueReleases (Fits&& fits, Use&& use) noexcept
    {
        if (keptReleases.load() == 0)
            return true;

        const auto taken = queue.takenSoFar();

        // The marks are scanned only once the earliest kept release is due, not per message.
        if (earliestDue.load() - 1 > taken)
            return true;

        earliestDue.store (notDue);

        for (int mark = 0; mark < numReleaseMarks; ++mark)
        {
            auto due = releaseDue[(size_t) mark].load();

            if (due == 0)
                continue;

            if (due - 1 > taken)
            {
                lowerEarliestDue (due);
                continue;
            }

            const juce::uint8 noteOff[] { (juce::uint8) (0x80 | (mark >> 7)), (juce::uint8) (mark & 0x7f), 0 };

            if (! fits ((int) sizeof (noteOff)))
            {
                earliestDue.store (1);
                return false;
            }

            // A producer that kept this release again meanwhile made it due later: it waits.
            if (! releaseDue[(size_t) mark].compare_exchange_strong (due, 0, std::memory_order_acq_rel))
            {
                lowerEarliestDue (releaseDue[(size_t) mark].load());
                continue;
            }

            keptReleases.fetch_sub (1, std::memory_order_acq_rel);
            use (noteOff, (int) sizeof (noteOff));
        }

        return true;
    }

    /** Makes earliestDue no later than due; any thread, wait-free. */
    void lowerEarliestDue (juce::uint64 due) noexcept;

    static constexpr auto notDue = std::numeric_limits<juce::uint64>::max();

    MidiMessageRing queue;

    // Per channel and note: 0, or 1 + the queue position a kept release waits for.
    std::array<std::atomic<juce::uint64>, numReleaseMarks> releaseDue;
    std::atomic<int> keptReleases { 0 };

    // No later than the smallest non-zero releaseDue. A producer lowers it after marking, the
    // consumer raises it only before a scan that lowers it again for every mark still waiting
    // (sequentially consistent, so no mark is missed).
    std::atomic<juce::uint64> earliestDue { notDue };
    std::atomic<double> currentSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeMidiCollector)
};
