/*
 * Tests for CustomPlayHead, the standalone transport whose position lives in the shared
 * MySharedData and whose rate comes from the shared audio setup. advance moves that shared
 * position by a block's length at the shared tempo, updates the last bar start, and writes the
 * beat parameter when the whole beat changes. Tempo parameter changes reach the shared tempo
 * through the message thread, so tests pump messages until it follows. onAudioThread runs a block
 * on a separate thread and joins it before returning.
 */
#include "core/CustomPlayHead.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    using juce::MidiMessage;
    using PositionInfo = juce::AudioPlayHead::CurrentPositionInfo;

    /** Runs work on a thread of its own, as the audio device runs a block. */
    template <typename Work>
    void onAudioThread (Work&& work)
    {
        // The thread is joined at once, so the work finishes before the caller goes on and never
        // overlaps the test thread.
        std::thread audio (std::forward<Work> (work));
        audio.join();
    }

    juce::MidiBuffer blockWith (std::initializer_list<MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        // Messages go at sample positions 0, 1, 2 and so on, keeping their order within the block.
        int position = 0;
        for (auto& m : messages)
            buffer.addEvent (m, position++);
        return buffer;
    }

    /** The standalone transport over the module's shared data, with a device at 44100 Hz. */
    class CustomPlayHeadTest : public testing::Test
    {
    protected:
        void SetUp() override { setRate (44100.0); }

        // The block size is fixed at 512; only the rate varies between tests.
        void setRate (double rate) { shared->audioSetup.setSampleRateAndBufferSize (rate, 512); }
        PositionInfo position() const { return shared->position.get(); }
        double tempoValue() const { return (double) playHead.getTempoParam().getValueObject()->getValue(); }

        /** The beat parameter's value; it holds whole beats, stored through a float position. */
        int beatShown() const { return juce::roundToInt ((double) playHead.getBeatParam().getValueObject()->getValue()); }

        /** Sets the tempo and lets every value change it caused come back from the message
            thread, so that nothing moves the shared tempo afterwards.
        */
        void settleTempo (float tempo)
        {
            playHead.setTempo (tempo);
            auto& valueObject = *playHead.getTempoParam().getValueObject();
            const auto settled = [&] {
                // Settled means the published var agrees with the value object and the shared bpm
                // equals that value rounded to float.
                const auto published = (double) valueObject.value.getValue();
                return published == (double) valueObject.getValue() && position().bpm == (double) (float) published;
            };

            EXPECT_TRUE (pumpMessagesUntil (settled));

            // A notification of the value may still be queued behind the condition.
            pumpMessagesFor (3 * MessageThreadRelay::pollIntervalMs);
            EXPECT_TRUE (settled());
        }

        juce::SharedResourcePointer<MySharedData> shared;
        CustomPlayHead playHead;
    };
}

TEST_F (CustomPlayHeadTest, StartsPlayingFromZeroAtTheStartTempoInFourFour)
{
    // Whatever the shared position held before, a new transport starts from the beginning.
    PositionInfo stale;
    stale.bpm = 77.0;
    stale.timeSigNumerator = 7;
    stale.timeInSamples = 123456;
    stale.timeInSeconds = 2.8;
    stale.ppqPosition = 33.3;
    stale.ppqPositionOfLastBarStart = 28.0;
    stale.ppqLoopEnd = 8.0;
    stale.isLooping = true;
    stale.isRecording = true;
    shared->position.set (stale);

    // Constructing a transport resets the shared position, whatever stale fields were set just
    // above.
    CustomPlayHead fresh;

    const auto p = position();
    EXPECT_EQ (p.bpm, 120.0);
    EXPECT_EQ (p.timeSigNumerator, 4);
    EXPECT_EQ (p.timeSigDenominator, 4);
    EXPECT_EQ (p.timeInSamples, 0);
    EXPECT_EQ (p.timeInSeconds, 0.0);
    EXPECT_EQ (p.ppqPosition, 0.0);
    EXPECT_EQ (p.ppqPositionOfLastBarStart, 0.0);
    EXPECT_EQ (p.ppqLoopEnd, 0.0);
    EXPECT_EQ (p.frameRate.getType(), juce::AudioPlayHead::fps30);
    EXPECT_TRUE (p.isPlaying);
    EXPECT_FALSE (p.isRecording);
    EXPECT_FALSE (p.isLooping);

    auto& tempo = fresh.getTempoParam();
    EXPECT_EQ (tempo.getParamId(), "masterBpm");
    EXPECT_EQ (tempo.getName (10), "BPM");
    EXPECT_EQ (tempo.getValueObject()->getMinimum(), 20.0);
    EXPECT_EQ (tempo.getValueObject()->getMaximum(), 250.0);
    // A near comparison is used because the tempo value is stored as a float.
    EXPECT_NEAR ((double) tempo.getValueObject()->getValue(), 120.0, 1e-4);

    auto& beat = fresh.getBeatParam();
    EXPECT_EQ (beat.getName (10), "Current Beat");
    EXPECT_EQ (beat.getValueObject()->getMaximum(), 100.0);
    EXPECT_EQ ((double) beat.getValueObject()->getValue(), 0.0);

    // The start tempo's own value change leaves the shared tempo where it is.
    pumpMessagesFor (3 * MessageThreadRelay::pollIntervalMs);
    EXPECT_EQ (position().bpm, 120.0);
}

TEST_F (CustomPlayHeadTest, BlockMovesThePositionByItsLengthAtTheSharedTempo)
{
    struct Case
    {
        double rate;
        float tempo;
        int samples;
        double quarterNotes, seconds;
    };

    for (auto c : { Case { 44100.0, 120.0f, 441, 0.02, 0.01 },
                    Case { 48000.0, 90.0f, 1024, 0.032, 1024.0 / 48000.0 },
                    Case { 96000.0, 250.0f, 96000, 250.0 / 60.0, 1.0 } })
    {
        CustomPlayHead transport;
        // The rate is changed after construction; advance reads it from the shared setup on each
        // block.
        setRate (c.rate);
        transport.setTempo (c.tempo);

        // For example, 441 samples at 44100 Hz is 0.01 s, and at 120 bpm (two quarters a second)
        // that gives 0.02 quarter notes.
        transport.advance (c.samples);

        const auto p = position();
        // Within the single-precision rounding of a sixtieth that positions are computed with.
        EXPECT_NEAR (p.ppqPosition, c.quarterNotes, c.quarterNotes * 1e-7) << c.rate << " Hz, " << c.tempo << " bpm";
        EXPECT_EQ (p.timeInSamples, c.samples);
        EXPECT_DOUBLE_EQ (p.timeInSeconds, c.seconds);
        EXPECT_TRUE (p.isPlaying);
    }
}

TEST_F (CustomPlayHeadTest, BarStartMovesToTheWholeQuarterNoteOnlyOnceTheBarIsExceeded)
{
    // At this rate 88200 samples at 120 bpm are exactly four quarter notes, rounding included.
    const auto exactRate = 88200 * (120.0 * CustomPlayHead::minutesPerSecond) / 4.0;

    struct Case
    {
        const char* what;
        double rate;
        int blockSize;
        std::vector<double> barStarts;
    };

    // With blocks of 1.5 quarters, positions run 1.5, 3, 4.5 and so on. At 4.5 the bar is exceeded
    // and the start becomes floor(4.5) = 4. At 9 it is 5 past 4, giving 9. At 13.5 it is 4.5 past
    // 9, giving 13.
    const Case cases[] = {
        { "half beats: the block just past 4 moves it", 44100.0, 11025, { 0, 0, 0, 0, 0, 0, 0, 4, 4, 4 } },
        { "half beats ending exactly on 4.0", exactRate, 11025, { 0, 0, 0, 0, 0, 0, 0, 0, 4, 4 } },
        { "beats and a half: whole quarters, not bar lines", 44100.0, 33075, { 0, 0, 4, 4, 4, 9, 9, 9, 13 } },
    };

    for (auto& c : cases)
    {
        CustomPlayHead transport;
        setRate (c.rate);

        for (size_t block = 0; block < c.barStarts.size(); ++block)
        {
            transport.advance (c.blockSize);
            const auto p = position();
            EXPECT_EQ (p.ppqPositionOfLastBarStart, c.barStarts[block]) << c.what << ", block " << block + 1 << " at " << p.ppqPosition;

            if (c.rate == exactRate && block == 7)
            {
                // Guards the second case: if the position is not exactly 4.0, that case no longer
                // tests the boundary.
                ASSERT_EQ (p.ppqPosition, 4.0) << "the rate no longer lands exactly on the bar";
            }
        }
    }
}

TEST_F (CustomPlayHeadTest, BeatIsWrittenOnlyWhenTheWholeBeatChanges)
{
    // Thirds of a beat at 120 bpm: the whole beat changes every third block.
    constexpr int third = 7350;
    auto& beat = playHead.getBeatParam();

    for (int block = 0; block < 3; ++block)
        playHead.advance (third);

    ASSERT_EQ (beatShown(), 1);

    // A value that something else wrote stays until the transport reaches the next beat.
    beat.setNormalisedValue (0.5, 0.0);
    // Positions 4/3 and 5/3 keep the whole beat at 1, so nothing rewrites the 50.
    playHead.advance (third);
    playHead.advance (third);
    EXPECT_EQ (beatShown(), 50) << "written although the beat stayed 1";

    playHead.advance (third);
    EXPECT_EQ (beatShown(), 2);

    std::vector<int> beats;
    for (int block = 0; block < 9; ++block)
    {
        playHead.advance (third);
        beats.push_back (beatShown());
    }

    // Positions from 7/3 to 5 give floor values 2, 2, 3, 3, 3, 4, 4, 4, 5. The beat wraps modulo
    // 4, so 4 shows as 0 and 5 as 1.
    const std::vector<int> acrossTheBarLine { 2, 2, 3, 3, 3, 0, 0, 0, 1 };
    EXPECT_EQ (beats, acrossTheBarLine);
}

TEST_F (CustomPlayHeadTest, TempoOutsideTheRangeIsPulledBackAndTheSharedTempoFollows)
{
    struct Case
    {
        const char* what;
        float start;
        std::function<void (CustomPlayHead&)> write;
        double expected;
    };

    const Case cases[] = {
        { "set above the range", 120.0f, [] (auto& p) { p.setTempo (300.0f); }, 250.0 },
        { "set above the range while at the top", 250.0f, [] (auto& p) { p.setTempo (300.0f); }, 250.0 },
        { "set below the range while at the bottom", 20.0f, [] (auto& p) { p.setTempo (5.0f); }, 20.0 },
        { "set far below the range", 120.0f, [] (auto& p) { p.setTempo (-1.0e6f); }, 20.0 },
        { "a host writes a plain tempo above", 120.0f, [] (auto& p) { p.getTempoParam().setValue (300.0f); }, 250.0 },
        { "a host writes a plain tempo below", 120.0f, [] (auto& p) { p.getTempoParam().setValue (5.0f); }, 20.0 },
        { "set inside the range", 120.0f, [] (auto& p) { p.setTempo (97.5f); }, 97.5 },
    };

    for (auto& c : cases)
    {
        // Each case starts from a settled tempo, so any later change of the shared tempo comes
        // from that case's write alone.
        settleTempo (c.start);
        ASSERT_NEAR (position().bpm, (double) c.start, 1e-4) << c.what;

        c.write (playHead);

        // Writes outside 20 to 250 bpm are clamped, whether made through setTempo or as a plain
        // parameter value. The shared tempo follows within 2000 ms.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (position().bpm - c.expected) < 1e-4; }, 2000))
            << c.what << ": shared tempo " << position().bpm;
        // The extra pump checks that no queued change moves the shared tempo away afterwards.
        pumpMessagesFor (3 * MessageThreadRelay::pollIntervalMs);
        EXPECT_NEAR (position().bpm, c.expected, 1e-4) << c.what << ": the shared tempo stays";
        EXPECT_NEAR (tempoValue(), c.expected, 1e-4) << c.what;
    }
}

TEST_F (CustomPlayHeadTest, PositionReportsWhatTheLastBlockAndTempoChangeWrote)
{
    playHead.advance (30000);
    settleTempo (90.0f);
    playHead.advance (512);

    // Fields that only others write are reported as they are.
    auto written = position();
    written.editOriginTime = 2.5;
    written.ppqLoopStart = 1.0;
    written.ppqLoopEnd = 3.0;
    written.isLooping = true;
    // Loop points, looping and edit origin are written by others; getPosition must pass them
    // through unchanged.
    shared->position.set (written);

    const auto reported = playHead.getPosition();
    ASSERT_TRUE (reported.hasValue());

    const auto shown = *reported;
    EXPECT_NEAR (written.bpm, 90.0, 1e-4);
    EXPECT_EQ (shown.getBpm(), juce::makeOptional (written.bpm));
    EXPECT_EQ (shown.getTimeInSamples(), juce::makeOptional<int64_t> (30512));
    EXPECT_EQ (shown.getTimeInSeconds(), juce::makeOptional (30512.0 / 44100.0));
    EXPECT_EQ (shown.getPpqPosition(), juce::makeOptional (written.ppqPosition));
    EXPECT_EQ (shown.getPpqPositionOfLastBarStart(), juce::makeOptional (0.0));
    EXPECT_EQ (shown.getEditOriginTime(), juce::makeOptional (2.5));
    EXPECT_EQ (shown.getTimeSignature(), juce::makeOptional (juce::AudioPlayHead::TimeSignature { 4, 4 }));
    EXPECT_EQ (shown.getLoopPoints(), juce::makeOptional (juce::AudioPlayHead::LoopPoints { 1.0, 3.0 }));
    EXPECT_EQ (shown.getFrameRate(), juce::makeOptional (juce::AudioPlayHead::FrameRate (juce::AudioPlayHead::fps30)));
    EXPECT_TRUE (shown.getIsPlaying());
    EXPECT_TRUE (shown.getIsLooping());
    EXPECT_FALSE (shown.getIsRecording());
    // 30000 samples at 120 bpm give 30000 / 22050 quarters, and then 512 samples at 90 bpm are
    // added. At about 1.38 the bar start is still 0.
    EXPECT_NEAR (written.ppqPosition, 30000.0 / 22050.0 + 512.0 * written.bpm / 60.0 / 44100.0, 1e-6);
}

TEST_F (CustomPlayHeadTest, WithoutAWholeSampleRateTheTimeInSecondsStays)
{
    playHead.advance (44100);
    ASSERT_DOUBLE_EQ (position().timeInSeconds, 1.0);

    struct Case
    {
        const char* what;
        double rate;
        bool quarterNotesMove;
    };

    for (auto c : { Case { "no rate", 0.0, false }, Case { "half a sample a second", 0.5, true } })
    {
        const auto before = position();
        // A rate of 0 or 0.5 has a whole part of 0, so seconds stay put while samples still count
        // up. Quarter notes move only when the rate is nonzero.
        setRate (c.rate);
        playHead.advance (441);

        const auto after = position();
        EXPECT_EQ (after.timeInSeconds, before.timeInSeconds) << c.what;
        EXPECT_EQ (after.timeInSamples, before.timeInSamples + 441) << c.what;
        EXPECT_TRUE (std::isfinite (after.ppqPosition)) << c.what;
        EXPECT_EQ (after.ppqPosition != before.ppqPosition, c.quarterNotesMove) << c.what;
    }

    // Once a device gives a rate again, the transport goes on from where it stood.
    setRate (44100.0);
    const auto before = position();
    playHead.advance (441);
    // After the rate returns, the transport goes on from the stored position: 441 samples at 120
    // bpm give 0.02 quarters.
    EXPECT_NEAR (position().ppqPosition - before.ppqPosition, 0.02, 1e-8);
    EXPECT_DOUBLE_EQ (position().timeInSeconds, (double) position().timeInSamples / 44100.0);

    // A fractional rate counts seconds by its whole part.
    setRate (44100.75);
    playHead.advance (100);
    EXPECT_DOUBLE_EQ (position().timeInSeconds, (double) position().timeInSamples / 44100.0);
}

TEST_F (CustomPlayHeadTest, LearnedControllerSetsTheTempoFromALaterBlock)
{
    auto& tempo = playHead.getTempoParam();
    juce::AudioBuffer<float> audio (2, 441);
    audio.clear();

    // After learning starts, the first controller message in a block creates the mapping but does
    // not change the tempo.
    tempo.startLearning();
    auto learning = blockWith ({ MidiMessage::controllerEvent (1, 7, 64) });
    onAudioThread ([&] { playHead.advance (audio, learning); });
    ASSERT_EQ (tempo.getNumMappings(), 1);
    EXPECT_EQ (position().bpm, 120.0) << "the learned message itself sets nothing";

    // Value 127 drives the mapped parameter to its maximum, 250, during the block. The shared
    // tempo changes only after the message thread relays it.
    auto turned = blockWith ({ MidiMessage::controllerEvent (1, 7, 127) });
    auto from = position().ppqPosition;
    onAudioThread ([&] { playHead.advance (audio, turned); });
    EXPECT_EQ (tempoValue(), 250.0);
    EXPECT_NEAR (position().ppqPosition - from, 0.02, 1e-8) << "the block that turned the knob still runs at the old tempo";

    ASSERT_TRUE (pumpMessagesUntil ([&] { return position().bpm == 250.0; })) << "tempo " << position().bpm << ", parameter " << tempoValue();

    auto next = blockWith ({ MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    from = position().ppqPosition;
    onAudioThread ([&] { playHead.advance (audio, next); });
    // 441 samples at 250 bpm give 441 * 250 / 60 / 44100 quarters.
    EXPECT_NEAR (position().ppqPosition - from, 441.0 * 250.0 / 60.0 / 44100.0, 1e-8);
    // The audio was cleared beforehand, and advance leaves it silent.
    EXPECT_EQ (audio.getMagnitude (0, 441), 0.0f);

    // The controller hears the new tempo back through the block's own MIDI, which keeps its note.
    auto echoed = false, noteKept = false;
    // The buffer is read after the block, so it holds whatever advance added alongside the
    // original note.
    for (const auto metadata : next)
    {
        const auto m = metadata.getMessage();
        echoed = echoed || (m.isControllerOfType (7) && m.getControllerValue() == 127);
        noteKept = noteKept || (m.isNoteOn() && m.getNoteNumber() == 60);
    }
    EXPECT_TRUE (echoed);
    EXPECT_TRUE (noteKept);
}

TEST_F (CustomPlayHeadTest, LongRunPositionIsTheSumOfItsBlocks)
{
    // A fixed seed makes the block sizes, each from 0 to 2048, the same on every run.
    juce::Random random (20240611);
    const float tempos[] = { 120.0f, 97.5f, 174.25f, 60.0f, 250.0f };
    constexpr int blocksPerTempo = 600;

    double expectedQuarterNotes = 0.0;
    juce::int64 expectedSamples = 0;
    auto invariantBroken = 0;

    for (auto tempo : tempos)
    {
        settleTempo (tempo);
        // The expected sum uses the bpm read back from the shared position, so float rounding of
        // the tempo is matched.
        const auto bpm = position().bpm;
        ASSERT_NEAR (bpm, tempo, 1e-4);

        std::vector<int> sizes;
        for (int i = 0; i < blocksPerTempo; ++i)
            sizes.push_back (random.nextInt (2049));

        onAudioThread ([&] {
            for (auto n : sizes)
            {
                playHead.advance (n);
                const auto p = position();
                const auto intoBar = p.ppqPosition - p.ppqPositionOfLastBarStart;

                // The bar start must be a whole number at most four quarters behind the position.
                if (intoBar < 0.0 || intoBar > 4.0 || p.ppqPositionOfLastBarStart != std::floor (p.ppqPositionOfLastBarStart))
                    ++invariantBroken;
            }
        });

        for (auto n : sizes)
        {
            expectedSamples += n;
            expectedQuarterNotes += n * bpm / 60.0 / 44100.0;
        }
    }

    const auto p = position();
    EXPECT_EQ (invariantBroken, 0) << "the bar start is a whole quarter note at most a bar behind";
    EXPECT_EQ (p.timeInSamples, expectedSamples);
    EXPECT_DOUBLE_EQ (p.timeInSeconds, (double) expectedSamples / 44100.0);
    EXPECT_NEAR (p.ppqPosition, expectedQuarterNotes, expectedQuarterNotes * 1e-7);

    // The beat written from the audio thread reaches the parameter's listeners too.
    const auto lastBeat = (int) std::fmod (std::floor (p.ppqPosition), 4.0);
    EXPECT_EQ (beatShown(), lastBeat);
    auto& shownValue = playHead.getBeatParam().getValueObject()->value;
    // The parameter's value var reaches the same beat after the message loop runs, showing that
    // listeners hear a write made on the audio thread.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return juce::roundToInt ((double) shownValue.getValue()) == lastBeat; }));
}
