#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** WAV and AIFF files that state what their bytes do not hold, in families made from a small
    whole file: the minimised fuzzing finds, every chunk a reader interprets with lengths and
    counts at 2^31 - 1 and 2^32 - 1, past the end and wrapping round, 0 and 65535 channels, 0
    and huge sample sizes, a zero frame size, and the whole file cut at every chunk boundary.
    A reader takes each in bounded time and memory, refusing it or reading what is there.
*/
struct HostileAudio
{
    struct Case
    {
        juce::String name; // a file name, with the extension that picks the reader
        juce::MemoryBlock bytes;
    };

    /** 16-bit mono PCM at 8000 Hz of this many samples, with the chunks given between its
        "fmt " and "data" chunks. */
    static juce::MemoryBlock wav (int samples, const juce::MemoryBlock& chunksBeforeData = {});

    /** The same as a 16-bit mono AIFF file, with the chunks given before its "SSND" chunk. */
    static juce::MemoryBlock aiff (int samples, const juce::MemoryBlock& chunksBeforeData = {});

    /** A chunk with its id, a stated length (the body's own length when negative) and its body;
        WAV lengths are little-endian, AIFF lengths big-endian. */
    static juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, juce::int64 statedLength = -1, bool bigEndian = false);

    static std::vector<Case> family();
};
