#pragma once

#include "platform/MidiMessageRing.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>
#include <limits>

/** Collects MIDI messages from other threads for the audio thread, in place of
    juce::MidiMessageCollector, whose audio side takes a lock and whose adding may allocate.

    The messages' bytes (system-exclusive frames included) are copied into a fixed ring; a
    message that does not fit is dropped. The audio thread takes them out once per block, in the
    order they arrived.

    Threads: addMessageToQueue, handleIncomingMidiMessage and reset on any thread (several
    producers are serialised by the ring's spin lock, never a blocking lock);
    removeNextBlockOfMessages and removeQueuedMessages on the audio thread only.
*/
class RealtimeMidiCollector : public juce::MidiInputCallback
{
public:
    RealtimeMidiCollector() = default;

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

        while (queue.front (message))
        {
            use (message.data, message.size);
            queue.pop();
        }
    }

private:
    MidiMessageRing queue;
    std::atomic<double> currentSampleRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeMidiCollector)
};
