#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One MIDI message that drives a parameter: learned, ready-made or read from a MIDI-map file.

    Copying a mapping never allocates (the message is at most three bytes and the device name is
    shared), so the audio thread may copy one.
*/
struct MidiMapping
{
    MidiMapping() = default;

    /** A learned mapping: a controller keeps its raw value 0..127, a note-on its velocity / 127. */
    MidiMapping (const juce::MidiMessage& messageToMap, const juce::String& deviceName);

    /** A ready-made mapping: as a learned one without a device, but a controller value of 3 or
        less counts as 0.
    */
    explicit MidiMapping (const juce::MidiMessage& messageToMap);

    /** Notes match by channel and key whatever their velocity or on/off state; everything else
        by its status and first data byte.
    */
    bool matches (const juce::MidiMessage& incoming) const;

    /** "NoteOn", "Control", "Program", "PitchWheel" or empty: the stored type of the message. */
    juce::String getTypeName() const;

    /** The message as a parameter value 0..1: controller value or note-on velocity over 127. */
    static float getMessageValue (const juce::MidiMessage&);

    juce::String device;
    juce::MidiMessage message;
    int deviceMode = 0;
    float midiValueNormalized = 0.0f;

    /** The value that arrived last through this mapping; a momentary parameter stays on while
        another of its mappings still holds 1.0 here.
    */
    float lastIncomingValue = 0.0f;
};
