#pragma once

#include "core/MidiLearner.h"
#include "core/ParameterValueObject.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** An automatable host parameter that is also MIDI-learnable and a view onto a shared
    ParameterValueObject. The host and MIDI see a normalised position 0..1 of the plain value.

    Threads: the host may call the host side on any thread; MIDI writes come from the audio
    thread through setFromMidi; the value listener, linking and the settings run on the message
    thread (the state reader on the load-save thread). Writes never wait for the value's lock.
    The host listeners, the gestures and the attached controls are told on the message thread
    only: a write from another thread hands them its value through a relay, so that the audio
    thread neither locks nor allocates in JUCE's listener calls.

    Linking replaces the value object on the message thread while other threads use it: they
    read the pointer published once the new object is ready, and the parameter keeps every
    object it has used until it is destroyed, so an object a reader still holds is never freed.
*/
class MidiParam : public MidiLearner,
                  public juce::AudioParameterFloat
{
public:
    explicit MidiParam (const juce::String& parameterName);
    ~MidiParam() override;

    void valueChanged (juce::Value&) override;
    void setFromMidi (float midiValue, double timeStamp) override;
    int getMidiValue() override;
    void increment() override;
    void decrement() override;

    /** Final and inline, so that the render step and the light frame, which read every pad's
        value in every block, make no virtual call for it. */
    float getValue() const final
    {
        const auto* object = getValueObject();
        return object != nullptr ? (float) object->getNormalisedValue() : 0.0f;
    }

    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override { return MidiLearner::inverted.load(); }
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return false; }
    juce::String getCurrentValueAsText() const override;

    /** The user's and the MIDI map's write of a normalised position; the time stamp is unused. */
    void setNormalisedValue (double normalised, double timeStamp);

    void setRange (double minimum, double maximum);
    void linkTo (MidiParam* other, bool takeName);
    void setValueObject (ParameterValueObject* newValueObject);
    ParameterValueObject* getValueObject() const noexcept { return valueObject.load (std::memory_order_acquire); }
    juce::String getParamId() const { return identifier.toString(); }

    void setInverted (bool shouldBeInverted) noexcept { MidiLearner::inverted = shouldBeInverted; }

    /** Where a running glide takes the value (normalised), or noGlide; any thread. Setting it
        sends a change message, so that the controls show it.
    */
    float getGlideTarget() const noexcept { return glideTarget.load(); }
    void setGlideTarget (float normalisedTarget);
    static constexpr float noGlide = -1.0f;

    void writeState (juce::ValueTree& tree);
    void readState (juce::ValueTree& tree);
    void saveSettings (juce::ValueTree& settings);
    void loadSettings (juce::ValueTree& settings);

private:
    void step (float amount);
    bool isRegistered() const { return getParameterIndex() != -1; }
    void openGesture();
    void tellHost (float normalised);
    void tellHostLater (float normalised);
    void tellHostOnMessageThread();

    std::atomic<ParameterValueObject*> valueObject { nullptr };
    juce::ReferenceCountedArray<ParameterValueObject> usedValueObjects; // message thread
    bool gestureOpen = false;                                           // message thread
    juce::ValueTree stateChild;
    std::atomic<float> valueForHost { 0.0f };
    std::atomic<float> glideTarget { noGlide };

    // Last, so that it is gone before the members its callback uses.
    MessageThreadRelay hostRelay { [this] { tellHostOnMessageThread(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiParam)
};
