#pragma once

#include "core/WaveCacher.h"

#include <juce_data_structures/juce_data_structures.h>

/** The oscillator record of an automator and of the wave-shape widgets: wave type, warp, phase,
    pitch multipliers, and a 512-slot display FIFO through which its values reach the graph.

    advance() and valueAt() run on the audio thread and never allocate. The settings are written
    on the message thread or the load-save thread without a lock, each as one aligned store. The
    FIFO has one writer (the audio thread) and one reader (the graph on the message thread).
*/
class WaveGenerator
{
public:
    enum WaveType
    {
        sine = 0,
        fallingSaw = 1,
        risingSaw = 2,
        triangleWave = 3,
        square = 4,
        randomWalk = 5
    };

    WaveGenerator();
    ~WaveGenerator();

    void setWaveType (int type) noexcept { waveType = type; }
    int getWaveType() const noexcept { return waveType; }

    /** The wave value at a phase in radians, -1..1. */
    double valueAt (double phase);

    /** The skew warp: phase + skew x cos(phase), reduced to 0..2 pi. */
    double warpPhase (double phase) const;

    /** The triangle that rises through 0 at phase 0 and peaks at pi / 2. */
    static double triangle (double phase);

    /** One random-walk step, faster at higher rates; stays within -1..1. */
    double nextRandomWalk();

    /** Moves the phase by numSamples and feeds one display value per 20 samples. Audio thread. */
    void advance (int numSamples);

    /** Sets both increments from a base increment; returns the primary one. */
    double setBaseIncrement (double increment);

    /** The secondary pitch over the master pitch, in semitones. */
    double getToneOffset() const;

    void writeState (juce::ValueTree& tree) const;
    void readState (const juce::ValueTree& tree);

    /** The display FIFO: values waiting, and reading or dropping them (message thread). */
    int getNumReady() const noexcept { return displayFifo.getNumReady(); }
    int readDisplayValues (float* destination, int maxValues);
    void dropDisplayValues (int numValues);

    static constexpr int displayFifoSize = 512;
    static constexpr int samplesPerControlPoint = 20;
    static constexpr double maxIncrement = juce::MathConstants<double>::pi;

    WaveCacher cacher { this };

    double overtoneDepth = 128.0;
    double primaryIncrement = 0.0;
    double masterPitch = 1.0;
    double secondaryIncrement = 0.0;
    double secondaryPitch = 1.0;
    double phase = 0.01;
    double randomWalkValue = 0.0;
    double volume = 1.0;
    double pan = 0.5;
    double skew = 0.0;
    int controlPointCounter = 0;
    bool stereo = false;
    double phaseOffsetTarget = 0.0;
    double currentPhaseOffset = 0.0;
    bool hardSync = true;

private:
    void pushDisplayValue (float value);

    // Its own, as the audio thread must not share JUCE's unguarded system generator.
    juce::Random random;
    juce::AbstractFifo displayFifo { displayFifoSize };
    std::array<float, displayFifoSize> displayBuffer {};
    int waveType = square;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGenerator)
};
