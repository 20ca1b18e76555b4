/*
 * Computes one oscillator's wave values from a phase in radians and moves that phase on the audio
 * thread, feeding sampled values into a fixed ring buffer that the graph drains. advance() steps
 * by the secondary increment that setBaseIncrement sets, and shapes each display point with
 * warpPhase and then valueAt. writeState stores the tone offset instead of the secondary pitch,
 * and readState rebuilds the secondary pitch from it after reading the master pitch.
 */
#include "core/WaveGenerator.h"
#include "platform/WholeNumber.h"

namespace
{
    const juce::Identifier waveTypeKey ("waveType"), masterPitchKey ("masterPitchOffset"), volumeKey ("volume"),
        panKey ("pan"), skewKey ("skew"), overtoneDepthKey ("blepOvertoneDepth"), phaseTargetKey ("phaseAngleTarget"),
        stereoKey ("stereo"), hardSyncKey ("hardSync"), toneOffsetKey ("toneOffset");

    // std::fmod keeps the sign of x, so a negative remainder is lifted by one turn: -1 becomes
    // about 5.28.
    double wrapPhase (double x)
    {
        x = std::fmod (x, juce::MathConstants<double>::twoPi);
        return x < 0.0 ? x + juce::MathConstants<double>::twoPi : x;
    }

    /** A stored number, or the fallback where it is missing or no finite number. */
    double storedNumber (const juce::ValueTree& tree, const juce::Identifier& key, double fallback)
    {
        const auto x = (double) tree.getProperty (key, fallback);
        return std::isfinite (x) ? x : fallback;
    }
}

WaveGenerator::WaveGenerator() = default;
WaveGenerator::~WaveGenerator() = default;

// The shapes expect a phase in 0..2 pi, as warpPhase gives; the random walk ignores the phase and
// steps on each call, and an unknown type gives 0.
double WaveGenerator::valueAt (double x)
{
    switch (waveType)
    {
        case sine:
            return std::sin (x);
        // Over 0..2 pi this starts at 0, falls to -1 just before pi, jumps to 1 at pi and falls
        // back to 0; risingSaw is its negation.
        case fallingSaw:
            return 1.0 - std::fmod (x + juce::MathConstants<double>::pi, juce::MathConstants<double>::twoPi) / juce::MathConstants<double>::pi;
        case risingSaw:
            return std::fmod (x + juce::MathConstants<double>::pi, juce::MathConstants<double>::twoPi) / juce::MathConstants<double>::pi - 1.0;
        case triangleWave:
            return triangle (x);
        case square:
            return x < juce::MathConstants<double>::pi ? 1.0 : -1.0;
        case randomWalk:
            return nextRandomWalk();
        default:
            return 0.0;
    }
}

// With skew 0.5, phase 0 moves to 0.5 and phase pi to pi - 0.5.
double WaveGenerator::warpPhase (double x) const
{
    if (skew != 0.0)
        x += skew * std::cos (x);

    return wrapPhase (x);
}

double WaveGenerator::triangle (double x)
{
    // The quarter-turn offset puts phase 0 at u = 0.25, where the rising half gives 0; phase pi /
    // 2 gives u = 0.5 and the peak 1.
    const auto u = std::fmod (x + juce::MathConstants<double>::pi / 2.0, juce::MathConstants<double>::twoPi) / juce::MathConstants<double>::twoPi;
    return u < 0.5 ? 4.0 * u - 1.0 : 3.0 - 4.0 * u;
}

double WaveGenerator::nextRandomWalk()
{
    const auto r = (double) random.nextFloat();
    const auto limit = 10.0 * std::abs (secondaryIncrement);
    // Steps are uniform in -1..1, cut to ten times the secondary increment: at 0.001 no step
    // exceeds 0.01.
    const auto step = juce::jlimit (-limit, limit, (r - 0.5) * 2.0);
    randomWalkValue = juce::jlimit (-1.0, 1.0, randomWalkValue + step);
    return randomWalkValue;
}

void WaveGenerator::advance (int numSamples)
{
    // With no samples or a zero increment the phase, the glide and the display all stand still.
    if (numSamples == 0 || secondaryIncrement == 0.0)
        return;

    auto inc = secondaryIncrement;

    // The phase offset glides a hundredth of the remaining distance per call.
    if (phaseOffsetTarget != currentPhaseOffset)
    {
        // Adding d to every sample's increment moves the offset by numSamples·d over the block, a
        // hundredth of the gap: from 0 toward pi / 2 about 0.0157. The quotient is taken in float
        // precision.
        const auto d = (double) ((float) (phaseOffsetTarget - currentPhaseOffset) / ((float) numSamples * 100.0f));
        inc += d;
        currentPhaseOffset += numSamples * d;
    }

    auto c = controlPointCounter;
    // With 512 samples and a counter of 0 this gives 25 points, each 20 samples further along from
    // the block's start phase.
    const auto count = (numSamples - c) / samplesPerControlPoint;
    const auto r = c % samplesPerControlPoint;

    for (int i = 0; i < count; ++i)
    {
        const auto x = wrapPhase (i * samplesPerControlPoint * inc + r * inc + phase);
        pushDisplayValue ((float) valueAt (warpPhase (x)));
        c = (c + numSamples) % samplesPerControlPoint;
        controlPointCounter = c;
    }

    phase = wrapPhase (numSamples * inc + phase);
}

void WaveGenerator::pushDisplayValue (float value)
{
    // The one-slot scope commits as it ends; when the FIFO is full both blocks are empty and the
    // value is dropped, so the audio thread never waits.
    const auto scope = displayFifo.write (1);

    if (scope.blockSize1 > 0)
        displayBuffer[(size_t) scope.startIndex1] = value;
    else if (scope.blockSize2 > 0)
        displayBuffer[(size_t) scope.startIndex2] = value;
}

int WaveGenerator::readDisplayValues (float* destination, int maxValues)
{
    const auto scope = displayFifo.read (juce::jmin (maxValues, displayFifo.getNumReady()));

    if (scope.blockSize1 > 0)
        std::copy_n (displayBuffer.begin() + scope.startIndex1, scope.blockSize1, destination);

    // The second block is the part that wrapped to the buffer's start: 20 values from slot 500
    // come as 12, then 8.
    if (scope.blockSize2 > 0)
        std::copy_n (displayBuffer.begin() + scope.startIndex2, scope.blockSize2, destination + scope.blockSize1);

    return scope.blockSize1 + scope.blockSize2;
}

void WaveGenerator::dropDisplayValues (int numValues)
{
    displayFifo.finishedRead (juce::jmin (numValues, displayFifo.getNumReady()));
}

double WaveGenerator::setBaseIncrement (double increment)
{
    // Beyond half a cycle a sample the wave only aliases, and a block's worth of such steps
    // would overflow the phase.
    const auto limit = [] (double x) { return juce::jlimit (-maxIncrement, maxIncrement, x); };

    // A NaN or infinite base keeps both increments and returns the previous primary one. Base 2
    // with pitch 4 gives 8, cut to pi.
    if (std::isfinite (increment))
    {
        primaryIncrement = limit (increment * masterPitch);
        secondaryIncrement = limit (increment * secondaryPitch);
    }

    return primaryIncrement;
}

double WaveGenerator::getToneOffset() const
{
    // A secondary pitch of 2 over a master of 1 is 12 semitones.
    return 12.0 * std::log2 (secondaryPitch) - 12.0 * std::log2 (masterPitch);
}

void WaveGenerator::writeState (juce::ValueTree& tree) const
{
    tree.setProperty (waveTypeKey, waveType, nullptr);
    tree.setProperty (masterPitchKey, masterPitch, nullptr);
    tree.setProperty (volumeKey, volume, nullptr);
    tree.setProperty (panKey, pan, nullptr);
    tree.setProperty (skewKey, skew, nullptr);
    tree.setProperty (overtoneDepthKey, overtoneDepth, nullptr);
    tree.setProperty (phaseTargetKey, phaseOffsetTarget, nullptr);
    tree.setProperty (stereoKey, stereo, nullptr);
    tree.setProperty (hardSyncKey, hardSync, nullptr);
    tree.setProperty (toneOffsetKey, getToneOffset(), nullptr);
}

void WaveGenerator::readState (const juce::ValueTree& tree)
{
    // A broken file's numbers fall back as missing ones do; the pitches must stay positive and
    // the phase target within a half turn, or the phase would run off to infinity. An unknown
    // shape reads as the sine, or the automator would stand still and the chooser show nothing.
    setWaveType (WholeNumber::read (tree[waveTypeKey], WholeNumber::refuse, sine, randomWalk).value_or (sine));
    const auto pitch = storedNumber (tree, masterPitchKey, 1.0);
    masterPitch = pitch > 0.0 ? pitch : 1.0;
    volume = storedNumber (tree, volumeKey, volume);
    pan = storedNumber (tree, panKey, pan);
    skew = storedNumber (tree, skewKey, skew);
    // A missing or broken depth reads as 64, not the 128 a new generator starts with.
    overtoneDepth = storedNumber (tree, overtoneDepthKey, 64.0);
    phaseOffsetTarget = juce::jlimit (-juce::MathConstants<double>::pi, juce::MathConstants<double>::pi, storedNumber (tree, phaseTargetKey, phaseOffsetTarget));
    stereo = tree.getProperty (stereoKey, false);
    hardSync = true;

    constexpr auto largestFloat = (double) std::numeric_limits<float>::max();
    // Cut to float range and rounded through float before the power below.
    const auto toneOffset = (double) (float) juce::jlimit (-largestFloat, largestFloat, storedNumber (tree, toneOffsetKey, 0.0));
    // This is master·2^(offset/12): master 1 and offset 12 give 2. An overflow to infinity or an
    // underflow to zero falls back to the master pitch.
    const auto secondary = std::pow (2.0, (toneOffset + 12.0 * std::log2 (masterPitch)) / 12.0);
    secondaryPitch = std::isfinite (secondary) && secondary > 0.0 ? secondary : masterPitch;
}
