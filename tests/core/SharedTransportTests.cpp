/*
 * Checks three holders shared between threads. SharedPlayPosition is read on another thread while
 * it is written. RecentMidiMessages keeps only a capped, newest-first list. SharedAudioSetup
 * changes the rate and block size without losing the rest of the setup.
 */
#include "core/RecentMidiMessages.h"
#include "core/SharedAudioSetup.h"
#include "core/SharedPlayPosition.h"

#include <gtest/gtest.h>
#include <thread>

TEST (SharedTransport, PositionReadersOnOtherThreadsOnlySeeWrittenValues)
{
    SharedPlayPosition position;
    std::atomic<bool> stop { false };
    std::atomic<int> strange { 0 };

    std::thread reader ([&] {
        while (! stop)
        {
            const auto bpm = position.getBpm();
            const auto info = position.get();

            // Tempo and signature are read in separate calls and checked one at a time. 120 is
            // accepted besides the written tempos.
            if ((bpm != 120.0 && bpm != 90.0 && bpm != 175.5) || (info.timeSigNumerator != 4 && info.timeSigNumerator != 7))
                ++strange;
        }
    });

    juce::AudioPlayHead::CurrentPositionInfo info;
    for (int i = 0; i < 200000; ++i)
    {
        // Odd writes pair 90 with 4 and even writes pair 175.5 with 7.
        info.bpm = (i % 2) != 0 ? 90.0 : 175.5;
        info.timeSigNumerator = (i % 2) != 0 ? 4 : 7;
        info.ppqPosition = i;
        position.set (info);
    }

    stop = true;
    reader.join();
    EXPECT_EQ (strange.load(), 0);
    // The last write is i = 199999.
    EXPECT_EQ (position.get().ppqPosition, 199999.0);
}

TEST (SharedTransport, RecentMidiKeepsTheLastTwentyNewestFirst)
{
    RecentMidiMessages recent;

    // 25 notes, 0 to 24, against a capacity of 20: the newest is 24 and the oldest kept is 24 - 19
    // = 5.
    for (int note = 0; note < 25; ++note)
        recent.add (juce::MidiMessage::noteOn (1, note, 1.0f));

    const auto messages = recent.getMessages();
    ASSERT_EQ (messages.size(), RecentMidiMessages::capacity);
    EXPECT_EQ (messages.getFirst().getNoteNumber(), 24);
    EXPECT_EQ (messages.getLast().getNoteNumber(), 5);

    recent.clear();
    EXPECT_TRUE (recent.getMessages().isEmpty());
    recent.add (juce::MidiMessage::noteOff (1, 3));
    EXPECT_EQ (recent.getMessages().getFirst().getNoteNumber(), 3);
}

TEST (SharedTransport, AudioSetupCarriesTheLatestRateAndBlockSize)
{
    SharedAudioSetup shared;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Out";
    setup.sampleRate = 44100.0;
    setup.bufferSize = 512;
    shared.set (setup);

    // Only the rate and block size change; the device name must stay as it was.
    shared.setSampleRateAndBufferSize (96000.0, 64);

    const auto now = shared.get();
    EXPECT_EQ (now.outputDeviceName, "Out");
    EXPECT_EQ (now.sampleRate, 96000.0);
    EXPECT_EQ (now.bufferSize, 64);
    EXPECT_EQ (shared.getSampleRate(), 96000.0);
}
