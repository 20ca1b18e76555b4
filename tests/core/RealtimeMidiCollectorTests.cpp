/*
 * Tests a queue that takes MIDI messages from any thread and hands them to the audio thread one
 * block at a time. Messages go in through both overloads of addMessageToQueue and come out through
 * removeNextBlockOfMessages. The drain helper wraps that call, checks every sample position lies
 * inside the block and returns the raw bytes. The cases check arrival order and once-only
 * delivery, blocks with no samples, a byte limit per block, reset, a full queue, releases that
 * must not be lost, wrap-around, and two producers writing while a third thread drains.
 */
#include "core/RealtimeMidiCollector.h"
#include "support/FakeMidiDevices.h"
#include "support/MidiBytes.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    using Bytes = std::vector<juce::uint8>;

    /** A system-exclusive frame of the given length whose body bytes tell its tag and position. */
    Bytes sysexFrame (int length, int tag)
    {
        // Needs a length of at least 2 for the F0 and F7 ends. Body bytes are masked to 7 bits so
        // each stays a data byte: length 5 with tag 1 gives F0 02 03 04 F7.
        Bytes bytes ((size_t) length);
        bytes.front() = 0xF0;
        for (int i = 1; i < length - 1; ++i)
            bytes[(size_t) i] = (juce::uint8) ((tag + i) & 0x7F);
        bytes.back() = 0xF7;
        return bytes;
    }

    void queue (RealtimeMidiCollector& collector, const Bytes& bytes)
    {
        // The raw-pointer overload, here always with timestamp 0.0.
        collector.addMessageToQueue (bytes.data(), (int) bytes.size(), 0.0);
    }

    std::vector<Bytes> drain (RealtimeMidiCollector& collector, int numSamples = 512,
                              int maxBufferBytes = std::numeric_limits<int>::max())
    {
        juce::MidiBuffer block;
        // Reserves room up front so even the 503-byte frames fit in the block.
        block.ensureSize (256 * 1024);
        collector.removeNextBlockOfMessages (block, numSamples, maxBufferBytes);

        std::vector<Bytes> messages;
        for (const auto metadata : block)
        {
            // A taken message must land at a sample position in [0, numSamples).
            EXPECT_GE (metadata.samplePosition, 0);
            EXPECT_LT (metadata.samplePosition, numSamples);
            messages.emplace_back (metadata.data, metadata.data + metadata.numBytes);
        }
        return messages;
    }
}

TEST (RealtimeMidiCollector, MessagesComeOutOnceInArrivalOrderWithFramesWhole)
{
    RealtimeMidiCollector collector;
    collector.reset (44100.0);

    const std::vector<Bytes> sent { bytesOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)),
                                    sysexFrame (309, 1),
                                    bytesOf (juce::MidiMessage::controllerEvent (1, 91, 1)),
                                    sysexFrame (503, 2),
                                    bytesOf (juce::MidiMessage::programChange (2, 5)),
                                    bytesOf (juce::MidiMessage::noteOff (1, 60)) };

    for (size_t i = 0; i < sent.size(); ++i)
    {
        // Even indices use the MidiMessage overload and odd ones, the frames, use the raw-byte
        // overload, so both paths share one order.
        if (i % 2 == 0)
            collector.addMessageToQueue (juce::MidiMessage (sent[i].data(), (int) sent[i].size()));
        else
            queue (collector, sent[i]);
    }

    EXPECT_EQ (drain (collector), sent);
    // A second drain must be empty, so nothing is handed out twice.
    EXPECT_TRUE (drain (collector).empty()) << "each message comes out once";
}

TEST (RealtimeMidiCollector, ABlockWithoutSamplesLeavesTheMessagesForTheNext)
{
    RealtimeMidiCollector collector;
    collector.addMessageToQueue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    // With zero samples nothing can be placed in [0, 0), so the note must stay queued for the
    // one-sample block after it.
    EXPECT_TRUE (drain (collector, 0).empty());
    EXPECT_EQ (drain (collector, 1).size(), 1u);
}

// A block takes what fits its buffer's room and leaves the rest, in order, for the next blocks;
// a message that alone exceeds the room could never be taken and is dropped.
TEST (RealtimeMidiCollector, ABlockTakesWhatFitsItsRoomAndTheNextBlocksTheRest)
{
    const auto note = bytesOf (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // The room of each case is given in these buffer bytes, so the counts hold whatever overhead
    // MidiBuffer adds per event.
    const auto noteBytes = RealtimeMidiCollector::bytesInBuffer ((int) note.size());

    // sent is what goes in, arriving is what must come out after drops, room is the byte limit
    // passed to every drain, and perBlock is the expected count of each successive drain.
    struct Case
    {
        const char* name;
        std::vector<Bytes> sent, arriving;
        int room;
        std::vector<size_t> perBlock;
    };

    // Room of 3 * noteBytes takes 7 notes as 3, 3, 1; one byte less takes only 2 per block, so 5
    // notes go as 2, 2, 1. A 40-byte frame and a note do not fit together in 50, so each goes
    // alone. A 300-byte frame can never fit in 100, so it is dropped and both notes share one
    // block.
    const Case cases[] {
        { "room for exactly three", std::vector<Bytes> (7, note), std::vector<Bytes> (7, note), 3 * noteBytes, { 3, 3, 1 } },
        { "room short of the third", std::vector<Bytes> (5, note), std::vector<Bytes> (5, note), 3 * noteBytes - 1, { 2, 2, 1 } },
        { "a frame between notes", { note, sysexFrame (40, 1), note }, { note, sysexFrame (40, 1), note }, 50, { 1, 1, 1 } },
        { "a frame larger than the room", { note, sysexFrame (300, 2), note }, { note, note }, 100, { 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RealtimeMidiCollector collector;

        for (const auto& message : c.sent)
            queue (collector, message);

        std::vector<Bytes> received;

        for (const auto expected : c.perBlock)
        {
            const auto block = drain (collector, 512, c.room);
            EXPECT_EQ (block.size(), expected);
            received.insert (received.end(), block.begin(), block.end());
        }

        EXPECT_EQ (received, c.arriving);
        // The final drain has no byte limit, so anything still queued would show here.
        EXPECT_TRUE (drain (collector).empty()) << "nothing left over";
    }
}

TEST (RealtimeMidiCollector, ResetForgetsWhatWasQueuedBeforeItOnly)
{
    RealtimeMidiCollector collector;
    queue (collector, sysexFrame (309, 1));
    collector.addMessageToQueue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    // Drops the frame and note queued before it and sets the sample rate that getSampleRate
    // reports.
    collector.reset (48000.0);
    queue (collector, sysexFrame (312, 3));

    EXPECT_EQ (collector.getSampleRate(), 48000.0);
    EXPECT_EQ (drain (collector), std::vector<Bytes> { sysexFrame (312, 3) });
}

TEST (RealtimeMidiCollector, AFullQueueDropsWholeMessagesAndKeepsTheOthersIntact)
{
    RealtimeMidiCollector collector;
    // All 1000 are queued before any drain, so the later ones find the queue full.
    const int attempts = 1000; // far more 309-byte frames than the queue holds

    for (int i = 0; i < attempts; ++i)
        queue (collector, sysexFrame (309, i));

    // Must be rejected whole without disturbing the frames already kept.
    queue (collector, sysexFrame (70000, 0)); // larger than the whole queue

    const auto kept = drain (collector);
    // Between 10 and 999 kept shows that some, but not all, frames fit.
    ASSERT_GT (kept.size(), 10u);
    ASSERT_LT (kept.size(), (size_t) attempts);

    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ (kept[i], sysexFrame (309, (int) i)) << "the oldest are kept, in order, each one whole";

    // Room again once the audio thread has taken them.
    collector.addMessageToQueue (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 1));
    EXPECT_EQ (drain (collector).size(), 1u);
}

// A release that does not fit, or that a reset discards, still goes out, and never ahead of a
// message queued before it: the note-on of its own note may still be waiting.
TEST (RealtimeMidiCollector, AReleaseIsNeverDroppedNorOvertakesWhatCameBefore)
{
    const auto noteOn = bytesOf (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));
    // A note-off on channel 3 (status 0x82) for the note the note-on presses.
    const Bytes noteOff { 0x82, 60, 0 };

    struct Case
    {
        const char* name;
        Bytes release;
        bool resetAfterRelease;
        bool pressedAgain = false;
    };

    for (const auto& c : { Case { "note-off past a full queue", noteOff, false },
                           Case { "velocity-0 note-on past a full queue", { 0x92, 60, 0 }, false },
                           Case { "note-off past a full queue, then a reset", noteOff, true },
                           Case { "note-off past a full queue, the note pressed again once there is room", noteOff, false, true } })
    {
        SCOPED_TRACE (c.name);
        RealtimeMidiCollector collector;
        queue (collector, noteOn);

        const auto pressure = bytesOf (juce::MidiMessage::channelPressureChange (3, 1));
        // 2500 two-byte channel-pressure messages fill the queue, so the release that follows
        // finds no room.
        for (int i = 0; i < 2500; ++i)
            queue (collector, pressure);

        queue (collector, c.release);

        if (c.resetAfterRelease)
            collector.reset (44100.0);

        std::vector<Bytes> out;
        // The expectations below need every kept message out within these 100 blocks of 1024
        // bytes.
        for (int block = 0; block < 100; ++block)
        {
            const auto taken = drain (collector, 512, 1024);
            out.insert (out.end(), taken.begin(), taken.end());

            // The press comes after the kept release, so it must also go out after it.
            if (c.pressedAgain && block == 0)
                queue (collector, noteOn);
        }

        std::vector<Bytes> notes;
        // Drops the pressure messages so only the note messages are left to compare.
        std::copy_if (out.begin(), out.end(), std::back_inserter (notes), [&] (const Bytes& m) { return m != pressure; });

        // After the reset only the release is left: the note-on it followed was discarded.
        if (c.resetAfterRelease)
            EXPECT_EQ (notes, std::vector<Bytes> { noteOff });
        else if (c.pressedAgain)
            EXPECT_EQ (notes, (std::vector<Bytes> { noteOn, noteOff, noteOn }));
        else
            EXPECT_EQ (notes, (std::vector<Bytes> { noteOn, noteOff }));
    }
}

TEST (RealtimeMidiCollector, MessagesOfEverySizeSurviveManyTripsRoundTheQueue)
{
    RealtimeMidiCollector collector;
    // A fixed seed makes every run use the same sizes.
    juce::Random random (42);
    int tag = 0;

    // Sizes that do and do not divide the queue, so records end at every distance from its end.
    for (int block = 0; block < 3000; ++block)
    {
        std::vector<Bytes> sent;
        // Each round queues 1 to 6 messages, each either a frame of 2 to 601 bytes or a 3-byte
        // note-on, and drains them all before the next round.
        const auto count = 1 + random.nextInt (6);

        for (int i = 0; i < count; ++i)
        {
            sent.push_back (random.nextBool() ? sysexFrame (2 + random.nextInt (600), tag++)
                                              : bytesOf (juce::MidiMessage::noteOn (1, tag++ & 0x7F, (juce::uint8) 9)));
            queue (collector, sent.back());
        }

        // Each round must come back exactly as sent, including frames that span the end of the
        // queue.
        ASSERT_EQ (drain (collector), sent) << "block " << block;
    }
}

TEST (RealtimeMidiCollector, AControllerOnItsInputThreadReachesTheQueue)
{
    RealtimeMidiCollector collector;
    const auto press = juce::MidiMessage::noteOn (1, 81, (juce::uint8) 127);
    const auto button = juce::MidiMessage::controllerEvent (1, 91, 127);

    // Both messages must come out through the collector in the order they were sent.
    FakeMidiDevices::sendFromController (collector, press);
    FakeMidiDevices::sendFromController (collector, button);

    EXPECT_EQ (drain (collector), (std::vector<Bytes> { bytesOf (press), bytesOf (button) }));
}

// Two producers (frames as from the audio thread and the message thread, notes as from a MIDI
// input) and the draining audio thread at once: every message arrives whole, each producer's in
// its own order, and none twice.
TEST (RealtimeMidiCollector, TwoProducersAndTheAudioThreadAtOnce)
{
    RealtimeMidiCollector collector;
    // Indices up to 3999 fit in the two 7-bit bytes that carry them.
    constexpr int perProducer = 4000;
    std::atomic<int> producersDone { 0 };

    auto produce = [&] (int producer) {
        for (int i = 0; i < perProducer; ++i)
        {
            // Producer 0 writes 309-byte frames and producer 1 writes 5-byte ones. Bytes 1 to 3
            // hold the producer and the index split as i >> 7 and i & 0x7F; the remaining body
            // comes from sysexFrame with tag 0.
            auto frame = sysexFrame (producer == 0 ? 309 : 5, 0);
            frame[1] = (juce::uint8) producer;
            frame[2] = (juce::uint8) (i >> 7);
            frame[3] = (juce::uint8) (i & 0x7F);
            queue (collector, frame);

            if (i % 64 == 0)
                std::this_thread::yield();
        }
        ++producersDone;
    };

    std::vector<Bytes> received;
    std::thread audio ([&] {
        juce::MidiBuffer block;
        block.ensureSize (256 * 1024);

        for (;;)
        {
            // Read before draining: a pass that began after both producers finished takes their
            // last messages before the loop stops.
            const auto finished = producersDone.load() == 2;
            collector.removeNextBlockOfMessages (block, 512);

            for (const auto metadata : block)
                received.emplace_back (metadata.data, metadata.data + metadata.numBytes);

            // The block is reused, so clearing it keeps each pass to what that pass took.
            block.clear();

            if (finished)
                break;

            std::this_thread::yield();
        }
    });

    std::thread first (produce, 0), second (produce, 1);
    first.join();
    second.join();
    audio.join();

    int next[2] = { 0, 0 };
    for (const auto& m : received)
    {
        ASSERT_TRUE (m.size() == 309 || m.size() == 5);
        const auto producer = (int) m[1];
        ASSERT_TRUE (producer == 0 || producer == 1);
        // Rebuilds the index from its two 7-bit halves. The check allows gaps for dropped messages
        // but not a step backwards.
        const auto index = ((int) m[2] << 7) | m[3];
        ASSERT_GE (index, next[producer]) << "a producer's messages keep their order";
        next[producer] = index + 1;

        // A frame of the same length and header, rebuilt from scratch, must match byte for byte.
        auto expected = sysexFrame ((int) m.size(), 0);
        expected[1] = m[1];
        expected[2] = m[2];
        expected[3] = m[3];
        ASSERT_EQ (m, expected) << "no message is torn";
    }

    EXPECT_GT (received.size(), 0u);
}
