/*
 * Implements the unit arithmetic as free functions. Quantisation builds on nearestPowerOfTwo, and
 * the four tempo conversions all go through measuresPerSecond. valueToText and textToValue turn a
 * value into host text and back.
 */
#include "core/ParameterUnits.h"

namespace ParameterUnits
{
    namespace
    {
        constexpr double defaultTempo = 120.0;
        constexpr double defaultBeatsPerBar = 4.0;
    }

    double nearestPowerOfTwo (double a)
    {
        if (a == 0.0)
            return 0.0;

        // Rounds the base-2 logarithm to the nearest whole number: 3 has log2 1.58, which rounds
        // to 2 and gives 4; 6 has 2.58, which rounds to 3 and gives 8.
        return std::pow (2.0, std::floor (std::log2 (std::abs (a)) + 0.5));
    }

    double quantiseValue (double x, int mode)
    {
        if (x == 0.0 || mode == noQuantise)
            return x;

        const auto a = std::abs (x);
        const auto p2 = nearestPowerOfTwo (a);
        // p steps up to the next power when a lies more than 10% above p2. For 5, p2 is 4 and 5 >
        // 4.4, so p is 8, dotted gives 6 and triplets 16/3. For 3, p is 4 and dotted gives 3.
        const auto p = a > 1.1 * p2 ? 2.0 * p2 : p2;
        auto result = a;

        switch (mode)
        {
            case dotted:
                result = 0.75 * p;
                break;
            case straight:
                result = p2;
                break;
            case triplets:
                result = 2.0 * p / 3.0;
                break;
            case common:
            {
                // common picks the triplet, dotted or straight length of q by where a falls. For
                // 5, q is 8 and 5 <= 5.44 gives 16/3. For 3, q is 4, and 3 lies in (2.72, 3.2],
                // which gives 3.
                const auto q = a >= 1.1 * p2 ? 2.0 * p2 : p2;

                if (a <= 0.68 * q)
                    result = 2.0 * q / 3.0;
                else if (a <= 0.8 * q)
                    result = 0.75 * q;
                else
                    result = q;

                break;
            }
            case allInts:
                // Rounds the magnitude half up, so -2.5 becomes -3 once the sign returns.
                result = std::floor (a + 0.5);
                break;
            default:
                break;
        }

        return x < 0.0 ? -result : result;
    }

    double snapToScale (int mask, double x)
    {
        // Negative masks, 0 and noScale leave x as it is; only the low 12 bits name the degrees.
        if (mask <= noScale || std::isnan (x))
            return x;

        const auto degrees = mask & 0xfff;

        if (degrees == 0)
            return x;

        // degrees is non-zero here, so this loop always stops on a set bit.
        int highest = 11;
        while ((degrees & (1 << highest)) == 0)
            --highest;

        // Clamped first, so that the whole-number arithmetic below is exact and defined. Every
        // double beyond 2^52 is already whole, and a parameter's range lies far inside.
        constexpr double largest = 4503599627370496.0;
        const auto n = (juce::int64) std::trunc (juce::jlimit (-largest, largest, x));

        // The pitch class counted from the largest multiple of 12, not above 0, at or below x.
        const auto pitchClass = (int) (((n % 12) + 12) % 12);
        // With degrees 0, 4 and 7 (mask 145), 5.7 gives n 5, base 0 and result 7. -1.3 truncates
        // to -1, with pitch class 11 and base -12. No degree lies at or above 11, so it wraps to
        // the lowest degree of the next octave, 0.
        const auto base = (double) (n - pitchClass);

        for (int k = pitchClass; k <= highest; ++k)
            if ((degrees & (1 << k)) != 0)
                return base + k;

        int lowest = 0;
        while ((degrees & (1 << lowest)) == 0)
            ++lowest;

        return base + lowest + 12.0;
    }

    double measuresPerSecond (double tempo, double beatsPerBar)
    {
        // At 120 bpm and 4 beats per bar this gives 0.5 measures per second.
        const auto t = tempo == 0.0 ? defaultTempo : tempo;
        const auto b = beatsPerBar <= 0.0 ? defaultBeatsPerBar : beatsPerBar;
        return t / (b * 60.0);
    }

    double hzToMeasures (double hz, double tempo, double beatsPerBar)
    {
        // Measures per cycle: 2 Hz at 0.5 measures per second gives 0.25. hz is clamped to
        // 0.01..200000 first, and the result to 0..10.
        return juce::jlimit (0.0, 10.0, measuresPerSecond (tempo, beatsPerBar) / juce::jlimit (0.01, 200000.0, hz));
    }

    double msToMeasures (double ms, double tempo, double beatsPerBar)
    {
        // 500 ms at 0.5 measures per second gives 0.25 measures.
        return measuresPerSecond (tempo, beatsPerBar) * juce::jlimit (0.01, 200000.0, ms) / 1000.0;
    }

    double measuresToHz (double measures, double tempo, double beatsPerBar)
    {
        constexpr double slowest = 1.0 / 256.0;
        // Every length under 1/256 of a measure gives 1/256, so there is no division by a tiny or
        // zero length.
        return measures < slowest ? slowest : measuresPerSecond (tempo, beatsPerBar) / measures;
    }

    double measuresToMs (double measures, double tempo, double beatsPerBar)
    {
        // The inverse of msToMeasures: 0.25 measures at 0.5 per second gives 500 ms.
        return measures / measuresPerSecond (tempo, beatsPerBar) * 1000.0;
    }

    juce::String valueToText (double value)
    {
        // Clamped into the float range first: a larger double has no float, and NaN no digits.
        constexpr auto largestFloat = (double) std::numeric_limits<float>::max();
        const auto single = std::isnan (value) ? 0.0 : (double) (float) juce::jlimit (-largestFloat, largestFloat, value);
        const auto magnitude = std::abs (single);

        // A float of 2^23 or more is whole; below that, the hundredths fit an int64 exactly.
        auto whole = magnitude;
        auto fraction = 0;

        if (magnitude < 8388608.0)
        {
            // Rounds to hundredths: 0.5 gives 50, with whole 0 and fraction 50. The fraction is
            // zero-padded to two digits, so 3.05 gives "3.05".
            const auto hundredths = (juce::int64) std::floor (magnitude * 100.0 + 0.5);
            whole = (double) (hundredths / 100);
            fraction = (int) (hundredths % 100);
        }

        char digits[64];
        // %.0f writes the whole part without an exponent; the largest float has 39 digits, which
        // fit the 64-character buffer.
        std::snprintf (digits, sizeof (digits), "%.0f", whole);

        return juce::String (single < 0.0 ? "-" : "") + juce::String (digits) + "." + (fraction < 10 ? "0" : "") + juce::String (fraction);
    }

    float textToValue (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (p.isWhitespace())
            ++p;

        auto start = p;
        auto digits = 0;

        // The sign stays inside the span from start, so "-.5" parses as -0.5.
        if (*p == '+' || *p == '-')
            ++p;

        for (; p.isDigit(); ++p)
            ++digits;

        if (*p == '.')
            for (++p; p.isDigit(); ++p)
                ++digits;

        // A sign or point with no digits, such as "-.", gives 0, as does text that does not start
        // with a number.
        if (digits == 0)
            return 0.0f;

        // An exponent counts only when digits follow it.
        if (*p == 'e' || *p == 'E')
        {
            auto exponent = p + 1;

            if (*exponent == '+' || *exponent == '-')
                ++exponent;

            // In "2e" or "2e+", p stays before the e, so the text parsed is "2".
            if (exponent.isDigit())
                for (p = exponent; p.isDigit(); ++p)
                {}
        }

        // Only the leading number is converted; any trailing text such as units is left out.
        return (float) juce::String (start, p).getDoubleValue();
    }
}
