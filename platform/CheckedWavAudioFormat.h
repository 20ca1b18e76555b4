#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** JUCE's WAV format, except that a file whose "iXML" or "axml" chunk holds text that
    CheckedXml refuses is not read at all: JUCE's WAV reader hands those chunks to its XML parser
    unchecked, where a processing instruction makes it loop for ever. The chunks are found the
    way JUCE's reader walks them; the text checked is what its parser would get, up to the first
    zero byte. Nor is an RF64 file whose data length would carry the chunk's end past every
    stream position: the end wraps round, and JUCE's reader walks a buffer's chunks for ever.

    Stateless once made; any thread, as JUCE's formats are.
*/
class CheckedWavAudioFormat : public juce::WavAudioFormat
{
public:
    /** The framework's basic formats, with this one in place of its WAV format. */
    static void registerFormats (juce::AudioFormatManager& formats);

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* source) override;
    using juce::WavAudioFormat::createMemoryMappedReader;

    /** Whether JUCE's reader may be given the WAV stream: every XML chunk it would parse may be
        parsed, and no chunk's end wraps round. Reads from the stream's position and puts it back
        there. */
    static bool mayBeRead (juce::InputStream& source);
};
