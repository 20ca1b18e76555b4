#pragma once

#include <juce_core/juce_core.h>

// The arithmetic of parameter units: rhythm quantisation, scale snapping, the conversions between
// hertz, milliseconds, seconds and measures at a tempo, and the host-facing value text. Pure
// functions without state; safe on any thread, including the audio thread.

namespace ParameterUnits
{
    /** Rhythm quantise modes, as the slider's menu offers them. */
    enum QuantiseMode
    {
        noQuantise = 0,
        dotted = 2,
        straight = 3,
        triplets = 4,
        common = 5,
        allInts = 6
    };

    /** What quantiseMenus tells a slider to offer. */
    enum QuantiseMenus
    {
        noMenus = 0,
        rhythmMenu = 1,
        scaleMenu = 2,
        bothMenus = 3
    };

    /** The scale mask that means "no scale": no snapping. */
    constexpr int noScale = 1;

    /** 0 for 0, else 2 to the power of the rounded base-2 logarithm of |a|. */
    double nearestPowerOfTwo (double a);

    /** x quantised to note lengths by mode, keeping its sign; 0 stays 0. */
    double quantiseValue (double x, int mode);

    /** x raised to the next degree of the scale at or above its integer part. Constant time for
        any input; beyond +-2^52 (infinities included) x counts as +-2^52; NaN comes back unchanged.
    */
    double snapToScale (int mask, double x);

    /** Measures per second at a tempo; a tempo of 0 counts as 120, beats per bar of 0 or less as 4. */
    double measuresPerSecond (double tempo, double beatsPerBar);

    double hzToMeasures (double hz, double tempo, double beatsPerBar);
    double msToMeasures (double ms, double tempo, double beatsPerBar);
    double measuresToHz (double measures, double tempo, double beatsPerBar);
    double measuresToMs (double measures, double tempo, double beatsPerBar);

    /** A plain value as single precision with exactly two decimals: 0.5 gives "0.50". Values
        beyond the float range count as its largest float; NaN counts as 0.
    */
    juce::String valueToText (double value);

    /** The leading number of a text (sign, digits, fraction, exponent); 0 when there is none. */
    float textToValue (const juce::String& text);
}
