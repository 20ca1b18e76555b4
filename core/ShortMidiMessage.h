#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Whether a buffer's event is one complete channel or system message of at most three bytes,
    so that it may be copied into a juce::MidiMessage without allocating and without the
    framework's length check failing. A stray data byte (running status), a cut-off message or
    a system-exclusive frame is not. Any thread.
*/
inline bool isShortMidiMessage (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1 || numBytes > 3 || data[0] < 0x80 || data[0] == 0xf0 || data[0] == 0xf7)
        return false;

    return juce::MidiMessage::getMessageLengthFromFirstByte (data[0]) == numBytes;
}
