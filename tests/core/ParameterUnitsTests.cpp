/*
 * Checks the free functions of ParameterUnits case by case. They cover quantising to note lengths
 * for each mode, snapping a semitone value onto a scale held as a twelve-bit pitch-class mask,
 * converting between measures, hertz and milliseconds at a tempo, and turning values into
 * two-decimal text and back. The tests share no state.
 */
#include "core/ParameterUnits.h"

#include <gtest/gtest.h>

using namespace ParameterUnits;

TEST (ParameterUnits, QuantiseModesRoundToNoteLengths)
{
    struct Case
    {
        int mode;
        double in, out;
    };

    const std::vector<Case> cases {
        { dotted, 1.5, 1.5 },
        { dotted, 1.0, 0.75 },
        { dotted, 0.45, 0.375 },
        { straight, 0.3, 0.25 },
        { straight, 3.0, 4.0 },
        { straight, -0.3, -0.25 },
        { triplets, 0.3, 1.0 / 3.0 },
        { triplets, 0.2, 1.0 / 6.0 },
        { common, 0.7, 0.75 },
        { common, 0.6, 2.0 / 3.0 },
        { common, 0.9, 1.0 },
        { common, 1.2, 4.0 / 3.0 },
        { allInts, 2.5, 3.0 },
        { allInts, -2.4, -2.0 },
        { noQuantise, 0.37, 0.37 },
    };

    for (auto& c : cases)
        EXPECT_NEAR (quantiseValue (c.in, c.mode), c.out, 1e-9) << "mode " << c.mode << ", " << c.in;

    // Zero must come back as exactly zero in every mode, not merely near it, since EXPECT_EQ is
    // used here.
    for (auto mode : { dotted, straight, triplets, common, allInts })
        EXPECT_EQ (quantiseValue (0.0, mode), 0.0);
}

TEST (ParameterUnits, NearestPowerOfTwo)
{
    // The result is never negative: -3.0 gives 4.0, so only the magnitude is rounded, unlike the
    // straight mode, which keeps -0.3 as -0.25.
    for (auto [in, out] : std::vector<std::pair<double, double>> { { 0.0, 0.0 }, { 3.0, 4.0 }, { 0.3, 0.25 }, { -3.0, 4.0 }, { 1.0, 1.0 } })
        EXPECT_EQ (nearestPowerOfTwo (in), out) << in;
}

TEST (ParameterUnits, SnapRaisesToTheNextScaleDegree)
{
    // Bit n of a mask marks pitch class n as part of the scale, as isScaleNote below tests it with
    // 1 << pitchClass. 4095 sets all twelve bits.
    constexpr int major = 2741, minor = 1453, chromatic = 4095;

    struct Case
    {
        int mask;
        double in, out;
    };

    // The expectations keep the whole part toward zero, then raise it to the next set degree. 1.5
    // keeps 1, which the major mask lacks, and rises to 2. -14.0 is pitch class 10 and rises to
    // -13. A mask of 0 or noScale passes the value through.
    const std::vector<Case> cases {
        { major, 1.5, 2.0 },
        { major, 6.0, 7.0 },
        { major, 11.9, 11.0 },
        { major, -1.0, -1.0 },
        { major, -0.5, 0.0 },
        { major, -12.0, -12.0 },
        { major, -13.0, -13.0 },
        { major, -14.0, -13.0 },
        { major, 25.0, 26.0 },
        { minor, 11.0, 12.0 },
        { minor, -1.0, 0.0 },
        { chromatic, 7.9, 7.0 },
        { noScale, 7.9, 7.9 },
        { 0, 3.3, 3.3 },
    };

    for (auto& c : cases)
        EXPECT_EQ (snapToScale (c.mask, c.in), c.out) << "mask " << c.mask << ", " << c.in;
}

TEST (ParameterUnits, SnapGivesAScaleNoteForAnyInput)
{
    // topDegreeOnly sets only bit 11. rootOnly sets bit 12 besides bit 0, but pitch classes run 0
    // to 11, so only the root can satisfy it.
    constexpr int major = 2741, minor = 1453, topDegreeOnly = 2048, rootOnly = 4097;
    constexpr auto largest = std::numeric_limits<double>::max();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // fmod keeps the sign of its input, so -13 gives -1, which is wrapped to 11 before the mask
    // bit is tested.
    const auto isScaleNote = [] (int mask, double note) {
        if (! std::isfinite (note) || note != std::floor (note))
            return false;

        auto pitchClass = std::fmod (note, 12.0);

        if (pitchClass < 0.0)
            pitchClass += 12.0;

        return (mask & (1 << (int) pitchClass)) != 0;
    };

    std::vector<double> inputs { -largest, largest, -inf, inf, -1.0e300, 1.0e300, -0.0, 5e-324, -5e-324,
                                 -9007199254740993.0, 9007199254740993.0, -1.0e15 - 1.0, -13.5, 7.9 };

    // Values beyond 2^53 in both directions, where whole-number arithmetic used to break.
    juce::Random random (8);
    // Each input is (1 + r) times 2 to a power from 53 to 1022. So it is finite and above 2^53 in
    // magnitude, where every double is already an even whole number.
    for (int i = 0; i < 2000; ++i)
        inputs.push_back ((random.nextBool() ? -1.0 : 1.0) * std::ldexp (1.0 + random.nextDouble(), 53 + random.nextInt (970)));

    for (auto mask : { major, minor, topDegreeOnly, rootOnly })
        for (auto x : inputs)
            EXPECT_TRUE (isScaleNote (mask, snapToScale (mask, x))) << "mask " << mask << ", " << x << " gave " << snapToScale (mask, x);

    EXPECT_TRUE (std::isnan (snapToScale (major, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (snapToScale (major, -1.0e15 - 2.0), -1.0e15 - 1.0) << "exact below 2^52";
}

TEST (ParameterUnits, ConversionsAtTheSharedTempo)
{
    // 120 beats per minute in 4/4 is half a measure per second.
    EXPECT_DOUBLE_EQ (measuresToHz (2.0, 120.0, 4.0), 0.25);
    EXPECT_DOUBLE_EQ (hzToMeasures (0.25, 120.0, 4.0), 2.0);
    EXPECT_DOUBLE_EQ (measuresToMs (1.0, 120.0, 4.0), 2000.0);
    EXPECT_DOUBLE_EQ (msToMeasures (500.0, 120.0, 4.0), 0.25);
    EXPECT_DOUBLE_EQ (msToMeasures (2000.0, 120.0, 4.0), 1.0);

    // Zero tempo and zero beats fall back to 120 and 4, per the message. 90 beats per minute in
    // 3/4 is also 30 measures a minute, so it gives the same 0.25 Hz.
    EXPECT_DOUBLE_EQ (measuresToHz (2.0, 0.0, 0.0), 0.25) << "tempo 0 counts as 120, no beats as 4";
    EXPECT_DOUBLE_EQ (measuresToHz (2.0, 90.0, 3.0), 0.25);

    // Zero inputs give finite results instead of a division by zero. A billion milliseconds gives
    // what the expected expression computes for 200000 ms, 100 measures.
    EXPECT_DOUBLE_EQ (hzToMeasures (0.0, 120.0, 4.0), 10.0);
    EXPECT_DOUBLE_EQ (measuresToHz (0.0, 120.0, 4.0), 0.00390625);
    EXPECT_DOUBLE_EQ (msToMeasures (1.0e9, 120.0, 4.0), 0.5 * 200000.0 / 1000.0);
}

TEST (ParameterUnits, ValueTextHasTwoDecimals)
{
    // The expectations show the value passing through float before printing. 1e17 prints as its
    // nearest float, double max and minus infinity clamp to the largest float, and NaN prints as
    // 0.00.
    const std::vector<std::pair<double, const char*>> cases {
        { 0.5, "0.50" },
        { -3.14159, "-3.14" },
        { -0.001, "-0.00" },
        { 0.0, "0.00" },
        { 12.005, "12.01" },
        { 100.0, "100.00" },
        { 0.07, "0.07" },
        { 8388607.5, "8388607.50" },
        { 1.0e17, "99999998430674944.00" },
        { -1.0e20, "-100000002004087734272.00" },
        { std::numeric_limits<double>::max(), "340282346638528859811704183484516925440.00" },
        { -std::numeric_limits<double>::infinity(), "-340282346638528859811704183484516925440.00" },
        { std::numeric_limits<double>::quiet_NaN(), "0.00" },
    };

    for (auto& [value, text] : cases)
        EXPECT_EQ (valueToText (value), juce::String (text)) << value;
}

TEST (ParameterUnits, TextGivesItsLeadingNumber)
{
    // Only a leading decimal number is read, after whitespace. An exponent counts only when digits
    // follow it, so "2e+x" gives 2. inf, nan and a lone sign or point give 0.
    const std::vector<std::pair<const char*, float>> cases {
        { " 12.5 Hz", 12.5f },
        { "Hz", 0.0f },
        { "", 0.0f },
        { "-3", -3.0f },
        { "+.5", 0.5f },
        { "1e2 ms", 100.0f },
        { "2e", 2.0f },
        { "2e+x", 2.0f },
        { "\t-0.25dB", -0.25f },
        { "inf", 0.0f },
        { "nan", 0.0f },
        { ".", 0.0f },
        { "-", 0.0f },
        { "0x10", 0.0f },
    };

    for (auto& [text, value] : cases)
        EXPECT_FLOAT_EQ (textToValue (text), value) << "\"" << text << "\"";
}
