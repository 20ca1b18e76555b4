#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A MIDI message's raw bytes, which compare by value where messages do not. */
inline std::vector<juce::uint8> bytesOf (const juce::MidiMessage& message)
{
    return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
}
