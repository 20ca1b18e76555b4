#include "core/WaveGenerator.h"

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    const juce::Identifier waveTypeKey ("waveType"), masterPitchKey ("masterPitchOffset"), volumeKey ("volume"),
        panKey ("pan"), skewKey ("skew"), overtoneDepthKey ("blepOvertoneDepth"), phaseTargetKey ("phaseAngleTarget"),
        stereoKey ("stereo"), hardSyncKey ("hardSync"), toneOffsetKey ("toneOffset");

    double wrapPhase (double x)
    {
        x = std::fmod (x, twoPi);
        return x < 0.0 ? x + twoPi : x;
    }
}

WaveGenerator::WaveGenerator() = default;
WaveGenerator::~WaveGenerator() = default;

double WaveGenerator::valueAt (double x)
{
    switch (waveType)
    {
        case sine:
            return std::sin (x);
        case fallingSaw:
            return 1.0 - std::fmod (x + pi, twoPi) / pi;
        case risingSaw:
            return std::fmod (x + pi, twoPi) / pi - 1.0;
        case triangleWave:
            return triangle (x);
        case square:
            return x < pi ? 1.0 : -1.0;
        case randomWalk:
            return nextRandomWalk();
        default:
            return 0.0;
    }
}

double WaveGenerator::warpPhase (double x) const
{
    if (skew != 0.0)
        x += skew * std::cos (x);

    return wrapPhase (x);
}

double WaveGenerator::triangle (double x)
{
    const auto u = std::fmod (x + pi / 2.0, twoPi) / twoPi;
    return u < 0.5 ? 4.0 * u - 1.0 : 3.0 - 4.0 * u;
}

double WaveGenerator::nextRandomWalk()
{
    const auto r = (double) random.nextFloat();
    const auto limit = 10.0 * secondaryIncrement;
    const auto step = juce::jlimit (-limit, limit, (r - 0.5) * 2.0);
    randomWalkValue = juce::jlimit (-1.0, 1.0, randomWalkValue + step);
    return randomWalkValue;
}

void WaveGenerator::advance (int numSamples)
{
    if (numSamples == 0 || secondaryIncrement == 0.0)
        return;

    auto inc = secondaryIncrement;

    // The phase offset glides a hundredth of the remaining distance per call.
    if (phaseOffsetTarget != currentPhaseOffset)
    {
        const auto d = (double) ((float) (phaseOffsetTarget - currentPhaseOffset) / ((float) numSamples * 100.0f));
        inc += d;
        currentPhaseOffset += numSamples * d;
    }

    auto c = controlPointCounter;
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
    primaryIncrement = increment * masterPitch;
    secondaryIncrement = increment * secondaryPitch;
    return primaryIncrement;
}

double WaveGenerator::getToneOffset() const
{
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
    // A broken stored state falls back to the defaults: an unknown shape, or a pitch that is not
    // a positive finite number, would feed the target and the graph nothing but NaN or silence.
    const int storedType = tree.getProperty (waveTypeKey, (int) sine);
    setWaveType (juce::isPositiveAndNotGreaterThan (storedType, (int) randomWalk) ? storedType : (int) sine);

    masterPitch = tree.getProperty (masterPitchKey, 1.0);

    if (! (std::isfinite (masterPitch) && masterPitch > 0.0))
        masterPitch = 1.0;

    volume = tree.getProperty (volumeKey, volume);
    pan = tree.getProperty (panKey, pan);
    skew = tree.getProperty (skewKey, skew);
    overtoneDepth = tree.getProperty (overtoneDepthKey, 64.0);
    phaseOffsetTarget = tree.getProperty (phaseTargetKey, phaseOffsetTarget);

    if (! std::isfinite (phaseOffsetTarget))
        phaseOffsetTarget = 0.0;

    stereo = tree.getProperty (stereoKey, false);
    hardSync = true;

    const auto toneOffset = (double) (float) (double) tree.getProperty (toneOffsetKey, 0.0);
    secondaryPitch = std::pow (2.0, (toneOffset + 12.0 * std::log2 (masterPitch)) / 12.0);

    if (! (std::isfinite (secondaryPitch) && secondaryPitch > 0.0))
        secondaryPitch = masterPitch;
}
