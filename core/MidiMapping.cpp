/*
 * Gives each MidiMapping its learned value, its matching rule and its type name, all read straight
 * from the message's raw bytes. The two small helpers read a byte only when the message has it and
 * return 0 otherwise, so a short or empty message never reads past its data.
 */
#include "core/MidiMapping.h"

namespace
{
    int statusOf (const juce::MidiMessage& m)
    {
        return m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
    }

    int dataByte (const juce::MidiMessage& m, int index)
    {
        return m.getRawDataSize() > index ? m.getRawData()[index] : 0;
    }

    // A controller keeps its raw value 0..127 here, not divided by 127; for example CC value 64
    // gives 64.0, while a note-on with velocity 64 gives about 0.504.
    float learnedValue (const juce::MidiMessage& m)
    {
        if (m.isController())
            return (float) dataByte (m, 2);

        if (m.isNoteOn())
            return (float) m.getVelocity() / 127.0f;

        return 0.0f;
    }
}

MidiMapping::MidiMapping (const juce::MidiMessage& messageToMap, const juce::String& deviceName)
    : device (deviceName),
      message (messageToMap),
      midiValueNormalized (learnedValue (messageToMap))
{
}

MidiMapping::MidiMapping (const juce::MidiMessage& messageToMap)
    : MidiMapping (messageToMap, {})
{
    // For example, a ready-made CC with value 2 stores 0.
    if (message.isController() && dataByte (message, 2) <= 3)
        midiValueNormalized = 0.0f;
}

float MidiMapping::getMessageValue (const juce::MidiMessage& m)
{
    if (m.isController())
        return (float) dataByte (m, 2) / 127.0f;

    if (m.isNoteOn())
        return (float) m.getVelocity() / 127.0f;

    return 0.0f;
}

bool MidiMapping::matches (const juce::MidiMessage& incoming) const
{
    // Sizes must agree first, so a two-byte program change never matches a three-byte controller
    // with the same first data byte.
    if (message.getRawDataSize() != incoming.getRawDataSize())
        return false;

    // A note-off (0x80) matches a note-on (0x90) mapping with the same channel and key, so
    // releasing a key reaches the same mapping.
    if (message.isNoteOnOrOff() && incoming.isNoteOnOrOff())
        return message.getChannel() == incoming.getChannel() && dataByte (message, 1) == dataByte (incoming, 1);

    return statusOf (message) == statusOf (incoming) && dataByte (message, 1) == dataByte (incoming, 1);
}

juce::String MidiMapping::getTypeName() const
{
    const auto status = statusOf (message);

    // Note-offs report "NoteOn" too.
    if (message.isNoteOnOrOff())
        return "NoteOn";

    switch (status & 0xf0)
    {
        case 0xb0:
            return "Control";
        case 0xc0:
            return "Program";
        case 0xe0:
            return "PitchWheel";
        default:
            return {};
    }
}
