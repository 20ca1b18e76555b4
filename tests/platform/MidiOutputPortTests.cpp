/*
 * Drives a MidiOutputPort opened on a fake Launchpad output. Messages handed over in blocks are
 * queued and sent by the port's background thread, which each test starts itself. The fake records
 * what reached each identifier, so the tests can compare bytes and order. The tests check that a
 * block goes out in order with long sysex frames whole, that nothing leaves before the thread
 * starts, and that a full queue drops whole messages. They also check that a message waits for its
 * time, that destroying the port closes it, and that two sending threads lose nothing.
 */
#include "support/FakeMidiDevices.h"
#include "support/MessagePump.h"
#include "support/MidiBytes.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    using Bytes = std::vector<juce::uint8>;

    const juce::MidiDeviceInfo launchpad { "Launchpad Pro MK3 LPProMK3 MIDI", "hw:2,0,0" };

    // Builds a sysex frame of length bytes: F0, then data counting up from tag + 1, masked to
    // seven bits, then F7. For example, frame (5, 1) gives F0 02 03 04 F7, and a different tag
    // gives a different frame, so the order can be checked. length must be at least 2.
    juce::MidiMessage frame (int length, int tag)
    {
        juce::HeapBlock<juce::uint8> bytes ((size_t) length);
        bytes[0] = 0xF0;
        for (int i = 1; i < length - 1; ++i)
            bytes[i] = (juce::uint8) ((tag + i) & 0x7F);
        bytes[length - 1] = 0xF7;
        return juce::MidiMessage (bytes.get(), length);
    }

    std::vector<Bytes> allBytesOf (const juce::Array<juce::MidiMessage>& messages)
    {
        std::vector<Bytes> all;
        for (auto& m : messages)
            all.push_back (bytesOf (m));
        return all;
    }

    struct PortFixture : public ::testing::Test
    {
        PortFixture()
        {
            devices.setOutputs ({ launchpad });
            // The open succeeds only because the output was listed on the line before.
            port = devices.openOutput (launchpad.identifier);
        }

        std::vector<Bytes> received() const { return allBytesOf (devices.getMessagesSentTo (launchpad.identifier)); }

        // Pumps messages until the fake has recorded at least count messages, and gives false if
        // the bound passes first.
        bool waitForReceived (int count) const
        {
            return pumpMessagesUntil ([&] { return devices.getMessagesSentTo (launchpad.identifier).size() >= count; });
        }

        FakeMidiDevices devices;
        std::unique_ptr<MidiOutputPort> port;
    };
}

TEST_F (PortFixture, ABlockGoesOutOnTheSendingThreadInOrderWithFramesWhole)
{
    ASSERT_NE (port, nullptr);
    EXPECT_EQ (port->getName(), launchpad.name);
    EXPECT_EQ (port->getIdentifier(), launchpad.identifier);

    port->startBackgroundThread();
    EXPECT_TRUE (port->isBackgroundThreadRunning());

    juce::MidiBuffer block;
    // The offsets 0, 0, 100 and 511 at 44100 Hz all fall within about 12 ms, so all four are due
    // at once. The two at offset 0 keep the order in which they were added.
    block.addEvent (frame (309, 1), 0);
    block.addEvent (juce::MidiMessage::noteOn (1, 11, (juce::uint8) 5), 0);
    block.addEvent (frame (503, 2), 100);
    block.addEvent (juce::MidiMessage::controllerEvent (1, 91, 3), 511);

    port->sendBlockOfMessages (block, juce::Time::getMillisecondCounterHiRes(), 44100.0);

    ASSERT_TRUE (waitForReceived (4));
    EXPECT_EQ (received(), (std::vector<Bytes> { bytesOf (frame (309, 1)), bytesOf (juce::MidiMessage::noteOn (1, 11, (juce::uint8) 5)), bytesOf (frame (503, 2)), bytesOf (juce::MidiMessage::controllerEvent (1, 91, 3)) }));
}

TEST_F (PortFixture, MessagesWaitForTheThreadAndAFullQueueDropsWholeOnes)
{
    const int blocks = 1000; // far more frames than the port's queue holds

    for (int i = 0; i < blocks; ++i)
    {
        juce::MidiBuffer block;
        block.addEvent (frame (309, i), 0);
        port->sendBlockOfMessages (block, juce::Time::getMillisecondCounterHiRes(), 48000.0);
    }

    pumpMessagesFor (20);
    EXPECT_TRUE (received().empty()) << "nothing is sent before the thread starts";

    port->startBackgroundThread();
    ASSERT_TRUE (waitForReceived (1));
    pumpMessagesFor (20);

    const auto sent = received();
    // More than ten but fewer than all were sent, so the queue kept some and dropped the rest. The
    // loop checks that those sent are exactly the first ones.
    ASSERT_GT (sent.size(), 10u);
    ASSERT_LT (sent.size(), (size_t) blocks);

    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ (sent[i], bytesOf (frame (309, (int) i))) << "the oldest went out, in order, whole";
}

TEST_F (PortFixture, AMessageWaitsUntilItsTime)
{
    port->startBackgroundThread();

    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0);
    // 60 * 44100 samples at 44100 Hz is sixty seconds after the block's start.
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 60 * 44100); // a minute in

    port->sendBlockOfMessages (block, juce::Time::getMillisecondCounterHiRes(), 44100.0);

    ASSERT_TRUE (waitForReceived (1));
    pumpMessagesFor (50);
    EXPECT_EQ (received().size(), 1u) << "the later message is not due yet";
}

TEST_F (PortFixture, StoppingAndDestroyingThePortEndItsThread)
{
    port->startBackgroundThread();
    port->stopBackgroundThread();
    EXPECT_FALSE (port->isBackgroundThreadRunning());

    port->startBackgroundThread();
    juce::MidiBuffer block;
    block.addEvent (frame (309, 7), 0);
    port->sendBlockOfMessages (block, juce::Time::getMillisecondCounterHiRes(), 44100.0);
    ASSERT_TRUE (waitForReceived (1));

    // The fake counts the ports open on each identifier, and destroying the port brings that count
    // to zero.
    EXPECT_EQ (devices.getNumOpenPorts (launchpad.identifier), 1);
    port.reset();
    EXPECT_EQ (devices.getNumOpenPorts (launchpad.identifier), 0);
}

// The audio thread and the message thread send at once; the sending thread takes them out.
TEST_F (PortFixture, TwoSendingThreadsAtOnceLoseAndTearNothingThatFits)
{
    port->startBackgroundThread();
    constexpr int perThread = 500;

    auto send = [&] (int channel) {
        for (int i = 0; i < perThread; ++i)
        {
            juce::MidiBuffer block;
            // The note number (i & 0x7F) and the velocity 1 + (i >> 7) together encode i. For
            // example, i = 300 gives note 44 and velocity 3, which decode to 44 + 128 * 2 = 300.
            block.addEvent (juce::MidiMessage::noteOn (channel, i & 0x7F, (juce::uint8) (1 + (i >> 7))), 0);
            port->sendBlockOfMessages (block, juce::Time::getMillisecondCounterHiRes(), 44100.0);
            std::this_thread::yield();
        }
    };

    std::thread audio (send, 1), message (send, 2);
    audio.join();
    message.join();

    // Three-byte messages from two threads never fill the queue while it is being emptied.
    ASSERT_TRUE (waitForReceived (2 * perThread));

    int next[2] = { 0, 0 };
    for (auto& m : devices.getMessagesSentTo (launchpad.identifier))
    {
        ASSERT_TRUE (m.isNoteOn());
        // Channels 1 and 2 index next[0] and next[1]. Each thread's messages must arrive as 0 to
        // 499 in order with none missing, though the two threads may interleave.
        auto& expected = next[m.getChannel() - 1];
        EXPECT_EQ (m.getNoteNumber() + 128 * (m.getVelocity() - 1), expected);
        ++expected;
    }
}
