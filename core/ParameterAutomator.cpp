#include "core/ParameterAutomator.h"
#include "core/ParameterUnits.h"

namespace
{
    const juce::Identifier rangeChild ("RangeParam"), frequencyChild ("FreqParam"), enabledKey ("enabled");

    void setUpControl (ParameterValueObject& control, double minimum, double maximum, const juce::String& units,
                       double plainValue, double defaultPosition)
    {
        control.setRange (minimum, maximum);
        control.setUnits (units);
        control.setValue (plainValue);
        control.defaultNormalised = defaultPosition;
    }
}

ParameterAutomator::ParameterAutomator (ParameterValueObject* targetValue)
    : target (targetValue),
      range (new ParameterValueObject()),
      frequency (new ParameterValueObject()),
      skewControl (new ParameterValueObject()),
      phase (new ParameterValueObject())
{
    // Before the first write: a write off the message thread hands the control's juce::Value to
    // the message thread, which from then on may publish it, and read its listeners, at any time.
    frequency->value.addListener (this);
    skewControl->value.addListener (this);
    phase->value.addListener (this);

    setUpControl (*range, 0.0, 100.0, "%", 50.0, 0.5);

    setUpControl (*frequency, 0.1, 10.0, "Hz", 0.1, 0.0);
    frequency->setSkew (0.3);
    frequency->setQuantiseAndUnits (ParameterUnits::straight, "meas", 0.015625f, 1.0f);
    frequency->setNormalisedValue (1.0);
    refreshFrequencyUnits();

    setUpControl (*skewControl, -100.0, 100.0, "%", 0.0, 0.5);
    setUpControl (*phase, -180.0, 180.0, "deg", 0.0, 0.5);

    generator.setWaveType (WaveGenerator::sine);
}

ParameterAutomator::~ParameterAutomator()
{
    frequency->value.removeListener (this);
    skewControl->value.removeListener (this);
    phase->value.removeListener (this);
    masterReference.clear();
}

void ParameterAutomator::setEnabled (bool on)
{
    if (enabled.exchange (on) == on)
        return;

    // base is a slider position, as the step and setBaseValue read it: a skewed target must
    // come back to where it was, not to its proportion raised by the skew once more.
    if (on)
    {
        base = target->applySkew (target->getNormalisedValue());
        updatePhaseIncrement();
    }
    else
    {
        target->setNormalisedValue (target->removeSkew (base));
    }

    sendChangeMessage();
}

void ParameterAutomator::setBaseValue (double normalised)
{
    if (normalised != base)
        base = (double) (float) target->applySkew (normalised);
}

void ParameterAutomator::updatePhaseIncrement()
{
    const auto sampleRate = sharedData->audioSetup.getSampleRate();

    // A device that is not open yet, or a host's nonsense tempo, leaves the increments as they are.
    if (! (sampleRate > 0.0))
        return;

    const auto v = (double) frequency->getValue();
    const auto rate = frequencyInMeasures.load()
                          ? ParameterUnits::measuresToHz (v, sharedData->position.getBpm(), sharedData->position.getTimeSigNumerator())
                          : v;

    if (! (rate >= 0.0 && std::isfinite (rate)))
        return;

    generator.setBaseIncrement (1.0 / sampleRate * rate * juce::MathConstants<double>::twoPi);
}

void ParameterAutomator::refreshFrequencyUnits()
{
    frequencyInMeasures = frequency->getUnits() == "meas";
}

void ParameterAutomator::valueChanged (juce::Value& changed)
{
    // A restore on the load-save thread reads and writes the generator under the target's lock;
    // a control's change may reach here at the same time.
    const juce::ScopedLock sl (target->valueLock);

    if (changed.refersToSameSourceAs (frequency->value))
    {
        refreshFrequencyUnits();
        updatePhaseIncrement();
    }
    else if (changed.refersToSameSourceAs (skewControl->value))
        generator.skew = (double) skewControl->getValue() / 100.0;
    else if (changed.refersToSameSourceAs (phase->value))
        generator.phaseOffsetTarget = (double) phase->getValue() / 180.0 * juce::MathConstants<double>::pi;
}

void ParameterAutomator::advance (int numSamples, juce::AudioPlayHead* playHead)
{
    constexpr auto twoPi = juce::MathConstants<double>::twoPi;

    auto bpm = 120.0, ppq = 0.0;
    auto numerator = 4;
    auto playing = false;

    if (const auto position = playHead->getPosition())
    {
        bpm = position->getBpm().orFallback (bpm);
        ppq = position->getPpqPosition().orFallback (ppq);
        numerator = position->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {}).numerator;
        playing = position->getIsPlaying();
    }

    // A state restored before the device opened computed its rate without a sample rate.
    const auto sampleRate = sharedData->audioSetup.getSampleRate();

    if (bpm != lastTempo || sampleRate != lastSampleRate)
    {
        updatePhaseIncrement();
        lastTempo = bpm;
        lastSampleRate = sampleRate;
    }

    // While the transport plays, the wave is locked to it: advance exactly to its phase.
    if (playing && generator.primaryIncrement > 0.0 && bpm > 0.0 && numerator > 0 && sampleRate > 0.0)
    {
        const auto bars = ppq / numerator;
        const auto current = std::fmod (generator.phase, twoPi);
        generator.currentPhaseOffset = generator.phaseOffsetTarget;

        const auto lockedPhase = std::fmod (numerator * 60.0 * sampleRate / bpm * bars
                                                    * generator.secondaryIncrement
                                                + generator.phaseOffsetTarget,
                                            twoPi);
        auto gap = lockedPhase - current;

        if (gap < 0.0)
            gap += twoPi;

        // A position too far out to give a phase keeps the block's own length.
        if (std::isfinite (gap))
            numSamples = (int) juce::jmin ((double) maxCatchUpSamples, gap / generator.primaryIncrement);
    }

    generator.advance (numSamples);

    const auto wave = generator.valueAt (generator.warpPhase (generator.phase));
    const auto depth = range->getNormalisedValue();
    const auto position = juce::jlimit (0.0, 1.0, base + depth * wave * 0.5);
    const auto out = target->removeSkew (position);

    if (out != target->getNormalisedValue())
        target->setFromAutomator (out);
}

void ParameterAutomator::saveState (juce::ValueTree& tree)
{
    auto rangeState = tree.getOrCreateChildWithName (rangeChild, nullptr);
    range->writeState (rangeState);

    auto frequencyState = tree.getOrCreateChildWithName (frequencyChild, nullptr);
    frequency->writeState (frequencyState);

    generator.writeState (tree);
    tree.setProperty (enabledKey, enabled.load(), nullptr);
}

bool ParameterAutomator::isEnabledInState (const juce::ValueTree& tree)
{
    return tree.getProperty (enabledKey, false);
}

void ParameterAutomator::loadState (juce::ValueTree& tree)
{
    const auto shouldEnable = isEnabledInState (tree);

    auto rangeState = tree.getOrCreateChildWithName (rangeChild, nullptr);
    range->readState (rangeState);

    auto frequencyState = tree.getOrCreateChildWithName (frequencyChild, nullptr);
    frequency->readState (frequencyState);
    refreshFrequencyUnits();

    // The same resting position that enabling takes, so that enabling below keeps it.
    if (shouldEnable)
        base = (double) (float) target->applySkew (target->getNormalisedValue());

    generator.readState (tree);

    // The phase control is not stored, and the callback of its first value may still be on its
    // way: left at 0 it would overwrite the phase just read, and the panel would show 0.
    phase->setValue (generator.phaseOffsetTarget / juce::MathConstants<double>::pi * 180.0);

    setEnabled (shouldEnable);
    updatePhaseIncrement();
    generator.skew = (double) skewControl->getValue() / 100.0;
    sendChangeMessage();
}
