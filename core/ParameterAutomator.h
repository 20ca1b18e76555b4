#pragma once

#include "core/ParameterValueObject.h"
#include "core/WaveGenerator.h"

/** The low-frequency automator of one parameter value: while enabled, every audio block moves
    its target to base + depth x half the wave value, through the target's skew.

    advance() runs on the audio thread and never allocates or waits: base and enabled are
    atomics, the generator's settings are single aligned stores, and the target write only tries
    the target's lock. Everything else runs on the message thread or the load-save thread.
*/
class ParameterAutomator : public juce::Value::Listener,
                           public juce::ChangeBroadcaster
{
public:
    explicit ParameterAutomator (ParameterValueObject* targetValue);
    ~ParameterAutomator() override;

    void setEnabled (bool on);
    bool isEnabled() const noexcept { return enabled.load(); }

    void setBaseValue (double normalised);
    double getBaseValue() const noexcept { return base.load(); }

    /** The per-block step; the play head is never null. Audio thread. */
    void advance (int numSamples, juce::AudioPlayHead* playHead);

    /** Recomputes the generator's increments from the frequency; any thread, never waits. */
    void updatePhaseIncrement();
    void valueChanged (juce::Value&) override;

    void saveState (juce::ValueTree& tree);

    /** Reads the "Automator" tree. An enabled state takes the target's value, which the target
        has read just before, as the resting value.
    */
    void loadState (juce::ValueTree& tree);

    /** Whether an "Automator" tree says the automator runs; its target's stored "value" then
        holds the resting position (on the skewed scale of base) instead of a plain value.
    */
    static bool isEnabledInState (const juce::ValueTree& tree);

    /** The value object the automator drives. */
    ParameterValueObject* getTarget() const noexcept { return target; }

    ParameterValueObject& getRange() const { return *range; }
    ParameterValueObject& getFrequency() const { return *frequency; }
    ParameterValueObject& getSkewControl() const { return *skewControl; }
    ParameterValueObject& getPhase() const { return *phase; }

    static constexpr int maxCatchUpSamples = 25000;

    juce::SharedResourcePointer<MySharedData> sharedData;
    WaveGenerator generator;

private:
    ParameterValueObject* target;
    std::atomic<double> base { 0.0 };
    std::atomic<bool> enabled { false };
    std::atomic<double> lastTempo { 120.0 };
    std::atomic<double> lastSampleRate { 0.0 };

    // Whether the frequency counts in measures; read by the audio thread's tempo follow-up, which
    // must not wait for the frequency's lock to compare its unit text.
    std::atomic<bool> frequencyInMeasures { false };
    void refreshFrequencyUnits();

    ParameterValueObject::Ptr range, frequency, skewControl, phase;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterAutomator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAutomator)
};
