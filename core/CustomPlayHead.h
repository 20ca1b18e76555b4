#pragma once

#include "core/MidiParam.h"
#include "core/MySharedData.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The standalone program's own transport: it always plays, and every audio block moves the
    module's shared position (MySharedData::position) on by the block's length at the shared
    tempo. Its tempo is the parameter "masterBpm" (shown as "BPM"), which MIDI learn can drive;
    the beat within the bar is published as the parameter "Current Beat".

    Threads: construction, destruction, setTempo and valueChanged run on the message thread.
    advance runs on the audio thread and neither allocates nor waits: the shared position is
    made of atomics, and the parameter writes only try their value's lock and hand everything
    else to the message thread. getPosition reads the shared position on any thread.
    The tempo therefore travels in two steps: a tempo set from MIDI inside advance reaches the
    shared tempo only when the message thread delivers the value change, so it takes effect on a
    later block. lastPpqPosition belongs to the audio thread.
*/
class CustomPlayHead : public juce::AudioPlayHead,
                       public juce::Value::Listener
{
public:
    CustomPlayHead();
    ~CustomPlayHead() override;

    /** The shared position, field by field. */
    juce::Optional<PositionInfo> getPosition() const override;

    /** Applies the tempo parameter's MIDI mappings to the block's MIDI (its echoes are added to
        the same buffer), then moves the transport on by the block's length. Audio thread.
    */
    void advance (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi);

    /** Moves the transport on by numSamples; the audio is not touched. Audio thread. */
    void advance (int numSamples);

    /** Sets the tempo parameter and the shared tempo, pulled into the parameter's range. */
    void setTempo (float beatsPerMinute);

    /** The tempo parameter changed: keeps it inside its range and the shared tempo with it. */
    void valueChanged (juce::Value& changed) override;

    MidiParam& getTempoParam() const noexcept { return *tempoParam; }
    MidiParam& getBeatParam() const noexcept { return *beatParam; }

    static constexpr const char* beatParamName = "Current Beat";
    static constexpr const char* tempoParamName = "masterBpm";
    static constexpr const char* tempoDisplayName = "BPM";
    static constexpr float minimumTempo = 20.0f, maximumTempo = 250.0f, startTempo = 120.0f;

    /** Minutes per second at single precision, widened: the transport's positions have always
        been computed with this rounding of one sixtieth.
    */
    static constexpr double minutesPerSecond = 0.01666666753590107;

private:
    /** Sets the parameter to value snapped into its range; returns the snapped value. */
    static float setSnapped (MidiParam& param, float value);

    void resetPosition();

    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<MidiParam> beatParam;
    std::unique_ptr<MidiParam> tempoParam;
    double lastPpqPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomPlayHead)
};
