/*
 * Checks WaveGenerator against fixed numbers. One group covers the shape values, the phase warp
 * and random-walk bounds. Another covers the display FIFO, the phase-offset glide and phase
 * advance. The last covers reading and writing state in a juce::ValueTree, including how bad
 * stored shape values fall back to the sine. Tests build their own generator, except that the walk
 * test compares the shared juce::Random before and after.
 */
#include "core/WaveGenerator.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<float> drain (WaveGenerator& generator)
    {
        // Sizes the buffer to exactly what is waiting, so one read empties the FIFO and the next
        // getNumReady is zero.
        std::vector<float> values ((size_t) generator.getNumReady());
        generator.readDisplayValues (values.data(), (int) values.size());
        return values;
    }
}

TEST (WaveGenerator, ShapesAtTheirKeyPhases)
{
    struct Case
    {
        int type;
        double phase, value;
    };

    // The pairs show a falling saw that is the negative of the rising saw, a square that flips
    // from 1 to -1 exactly at pi, and an unknown type such as 42 that gives 0.
    const std::vector<Case> cases {
        { WaveGenerator::sine, 0.0, 0.0 },
        { WaveGenerator::sine, juce::MathConstants<double>::pi / 2, 1.0 },
        { WaveGenerator::sine, 3 * juce::MathConstants<double>::pi / 2, -1.0 },
        { WaveGenerator::fallingSaw, 0.0, 0.0 },
        { WaveGenerator::fallingSaw, juce::MathConstants<double>::pi / 2, -0.5 },
        { WaveGenerator::fallingSaw, 3 * juce::MathConstants<double>::pi / 2, 0.5 },
        { WaveGenerator::risingSaw, 0.0, 0.0 },
        { WaveGenerator::risingSaw, juce::MathConstants<double>::pi / 2, 0.5 },
        { WaveGenerator::triangleWave, 0.0, 0.0 },
        { WaveGenerator::triangleWave, juce::MathConstants<double>::pi / 2, 1.0 },
        { WaveGenerator::triangleWave, juce::MathConstants<double>::pi, 0.0 },
        { WaveGenerator::triangleWave, 3 * juce::MathConstants<double>::pi / 2, -1.0 },
        { WaveGenerator::square, 0.0, 1.0 },
        { WaveGenerator::square, juce::MathConstants<double>::pi - 1e-9, 1.0 },
        { WaveGenerator::square, juce::MathConstants<double>::pi, -1.0 },
        { 42, 1.0, 0.0 },
    };

    WaveGenerator generator;

    for (auto& c : cases)
    {
        generator.setWaveType (c.type);
        EXPECT_NEAR (generator.valueAt (c.phase), c.value, 1e-9) << "type " << c.type << " at " << c.phase;
    }
}

TEST (WaveGenerator, SkewWarpsThePhaseWithinOneCycle)
{
    WaveGenerator generator;
    EXPECT_DOUBLE_EQ (generator.warpPhase (1.0), 1.0);
    // Negative phases wrap into one cycle, so -1 comes back as 2pi - 1.
    EXPECT_NEAR (generator.warpPhase (-1.0), 2 * juce::MathConstants<double>::pi - 1.0, 1e-12);

    generator.skew = 1.0;
    // With full skew, phase 0 is pushed forward to 1.0 while 3pi/2 stays put, so the warp bends
    // the cycle without moving that point.
    EXPECT_NEAR (generator.warpPhase (0.0), 1.0, 1e-12);
    EXPECT_NEAR (generator.warpPhase (3 * juce::MathConstants<double>::pi / 2), 3 * juce::MathConstants<double>::pi / 2, 1e-12);

    generator.skew = -1.0;
    // Steps through one cycle in 0.1 steps to check that a negative skew never leaves [0, 2pi).
    for (double x = 0.0; x < 2 * juce::MathConstants<double>::pi; x += 0.1)
    {
        const auto w = generator.warpPhase (x);
        EXPECT_GE (w, 0.0);
        EXPECT_LT (w, 2 * juce::MathConstants<double>::pi);
    }
}

TEST (WaveGenerator, DisplayFifoGetsOneValuePerTwentySamples)
{
    WaveGenerator generator;
    generator.setWaveType (WaveGenerator::sine);
    generator.setBaseIncrement (0.001);

    // With an increment of 0.001, the three values are 20 samples apart from the starting phase
    // 0.01: sin(0.01), sin(0.03) and sin(0.05). Phase ends at 0.01 + 0.064.
    generator.advance (64);
    EXPECT_EQ (generator.getNumReady(), 3);
    EXPECT_EQ (generator.controlPointCounter, 12);

    const auto values = drain (generator);
    EXPECT_NEAR (values[0], std::sin (0.01), 1e-6);
    EXPECT_NEAR (values[1], std::sin (0.01 + 20 * 0.001), 1e-6);
    EXPECT_NEAR (values[2], std::sin (0.01 + 40 * 0.001), 1e-6);
    EXPECT_NEAR (generator.phase, 0.01 + 64 * 0.001, 1e-12);

    // 31 samples is one short of counter + 20, so nothing is emitted and the counter stays at 12.
    generator.advance (12 + 19);
    EXPECT_EQ (generator.getNumReady(), 0) << "a block shorter than counter + 20 yields nothing";
    EXPECT_EQ (generator.controlPointCounter, 12);
}

TEST (WaveGenerator, NothingMovesWithoutSamplesOrRate)
{
    WaveGenerator generator;
    generator.advance (1000);
    EXPECT_EQ (generator.getNumReady(), 0);
    // The starting phase is 0.01, and with no increment set a long block leaves it there.
    EXPECT_DOUBLE_EQ (generator.phase, 0.01);

    generator.setBaseIncrement (0.01);
    generator.advance (0);
    EXPECT_DOUBLE_EQ (generator.phase, 0.01);
}

TEST (WaveGenerator, FullFifoDropsNewValuesAndKeepsTheWaitingOnes)
{
    WaveGenerator generator;
    generator.setWaveType (WaveGenerator::risingSaw);
    generator.setBaseIncrement (0.0001);

    // 600 blocks of 20 samples offer far more values than fit; the count stops at 511.
    for (int i = 0; i < 600; ++i)
        generator.advance (20);

    ASSERT_EQ (generator.getNumReady(), 511);
    const auto values = drain (generator);
    // The rising saw maps phase p to fmod(p + pi, 2pi)/pi - 1. The expected front is that value at
    // the starting phase 0.01, so the oldest value survived the overflow.
    EXPECT_NEAR (values.front(), std::fmod (0.01 + juce::MathConstants<double>::pi, 2 * juce::MathConstants<double>::pi) / juce::MathConstants<double>::pi - 1.0, 1e-6) << "the oldest value is still there";

    generator.advance (20);
    EXPECT_EQ (generator.getNumReady(), 1);
    // Asking to drop more than are waiting just empties the FIFO.
    generator.dropDisplayValues (5);
    EXPECT_EQ (generator.getNumReady(), 0);
}

TEST (WaveGenerator, PhaseOffsetGlidesAHundredthPerCall)
{
    WaveGenerator generator;
    generator.setBaseIncrement (0.001);
    generator.phaseOffsetTarget = 1.0;

    generator.advance (100);
    EXPECT_NEAR (generator.currentPhaseOffset, 0.01, 1e-6);
    // The 0.01 step of offset is spread over the 100 samples, adding 0.0001 to each sample's 0.001
    // increment.
    EXPECT_NEAR (generator.phase, 0.01 + 100 * (0.001 + 0.0001), 1e-6);
}

TEST (WaveGenerator, RandomWalkStaysInRangeAndNeedsARate)
{
    WaveGenerator generator;
    generator.setWaveType (WaveGenerator::randomWalk);

    // With no rate set, the walk stays at exactly 0 however often it is sampled.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (generator.valueAt (0.0), 0.0) << "no rate, no movement";

    generator.setBaseIncrement (0.5);
    auto moved = false;

    for (int i = 0; i < 5000; ++i)
    {
        const auto v = generator.valueAt (0.0);
        ASSERT_GE (v, -1.0);
        ASSERT_LE (v, 1.0);
        moved = moved || v != 0.0;
    }

    EXPECT_TRUE (moved);
}

TEST (WaveGenerator, RandomWalkLeavesTheSystemGeneratorAlone)
{
    // The audio thread's walk must not draw from the generator that other threads share.
    auto& system = juce::Random::getSystemRandom();
    // The copy holds the same seed, so equal next outputs show the walk drew nothing from the
    // shared generator.
    auto copyOfSystem = system;

    WaveGenerator generator;
    generator.setWaveType (WaveGenerator::randomWalk);
    generator.setBaseIncrement (0.5);
    auto moved = false;

    for (int i = 0; i < 100; ++i)
        moved = generator.valueAt (0.0) != 0.0 || moved;

    EXPECT_TRUE (moved);
    EXPECT_EQ (system.nextInt64(), copyOfSystem.nextInt64());
}

TEST (WaveGenerator, StateRoundTripAndDefaults)
{
    WaveGenerator source;
    source.setWaveType (WaveGenerator::triangleWave);
    source.masterPitch = 2.0;
    source.secondaryPitch = 4.0;
    source.skew = -0.25;
    source.phaseOffsetTarget = 1.5;
    source.stereo = true;
    source.hardSync = false;

    juce::ValueTree tree ("Automator");
    source.writeState (tree);
    // The pitches are stored as a relative offset. A ratio of 4 to 2 is written as 12.
    EXPECT_DOUBLE_EQ ((double) tree["toneOffset"], 12.0);

    WaveGenerator copy;
    copy.readState (tree);
    EXPECT_EQ (copy.getWaveType(), WaveGenerator::triangleWave);
    EXPECT_DOUBLE_EQ (copy.masterPitch, 2.0);
    EXPECT_NEAR (copy.secondaryPitch, 4.0, 1e-9);
    EXPECT_DOUBLE_EQ (copy.skew, -0.25);
    EXPECT_DOUBLE_EQ (copy.phaseOffsetTarget, 1.5);
    EXPECT_TRUE (copy.stereo);
    // hardSync was written as false but reads back true.
    EXPECT_TRUE (copy.hardSync) << "hard sync is always on after reading";

    WaveGenerator fresh;
    fresh.skew = 0.3;
    // An empty tree still yields sine and an overtone depth of 64, yet the skew set before reading
    // stays.
    fresh.readState (juce::ValueTree ("Automator"));
    EXPECT_EQ (fresh.getWaveType(), WaveGenerator::sine);
    EXPECT_DOUBLE_EQ (fresh.overtoneDepth, 64.0);
    EXPECT_DOUBLE_EQ (fresh.skew, 0.3) << "missing keys keep the current value";

    juce::ValueTree octave ("Automator");
    octave.setProperty ("toneOffset", 12.0, nullptr);
    octave.setProperty ("masterPitchOffset", 1.0, nullptr);
    // A tone offset of 12 read with a master offset of 1 gives a secondary pitch of 2.
    fresh.readState (octave);
    EXPECT_DOUBLE_EQ (fresh.secondaryPitch, 2.0);
}

TEST (WaveGenerator, AStoredShapeThatNamesNoShapeReadsAsTheSine)
{
    struct Case
    {
        const char* what;
        juce::var type;
        int expected;
    };

    // Only whole numbers naming a shape are taken, whether stored as int, double or text.
    // Fractions, out-of-range or non-finite numbers, other text and booleans all become the sine.
    const Case cases[] {
        { "rising saw", (int) WaveGenerator::risingSaw, WaveGenerator::risingSaw },
        { "as text", "3", WaveGenerator::triangleWave },
        { "whole double", 3.0, WaveGenerator::triangleWave },
        { "fraction", 3.7, WaveGenerator::sine },
        { "one past the last", (int) WaveGenerator::randomWalk + 1, WaveGenerator::sine },
        { "2^31", 2147483648.0, WaveGenerator::sine },
        { "huge", 1.0e300, WaveGenerator::sine },
        { "minus infinity", -std::numeric_limits<double>::infinity(), WaveGenerator::sine },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), WaveGenerator::sine },
        { "text", "square", WaveGenerator::sine },
        { "flag", true, WaveGenerator::sine },
    };

    for (const auto& c : cases)
    {
        WaveGenerator generator;
        // Starts from square so that a fall back to the sine can be told apart from an untouched
        // type.
        generator.setWaveType (WaveGenerator::square);
        // setProperty returns the tree it changed, so the temporary tree goes straight into
        // readState.
        generator.readState (juce::ValueTree ("Automator").setProperty ("waveType", c.type, nullptr));
        EXPECT_EQ (generator.getWaveType(), c.expected) << c.what;
    }
}

TEST (WaveCacher, StartsWithTwoThousandPointsOfMinusOne)
{
    WaveGenerator generator;
    // The cacher starts with 2000 points, each set to -1, and points back at the generator that
    // owns it.
    EXPECT_EQ (generator.cacher.points.size(), 2000);
    EXPECT_EQ (generator.cacher.points[1999], -1.0f);
    EXPECT_EQ (generator.cacher.source, &generator);
}
