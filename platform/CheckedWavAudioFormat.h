#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** JUCE's WAV format, except that a file whose "iXML" or "axml" chunk holds text that
    CheckedXml refuses is not read at all: JUCE's WAV reader hands those chunks to its XML parser
    unchecked, where a processing instruction makes it loop for ever. The chunks are found the
    way JUCE's reader walks them; the text checked is what its parser would get, up to the first
    zero byte.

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

    /** Whether every XML chunk of the WAV stream that JUCE's reader would parse may be parsed.
        Reads from the stream's position and puts it back there. */
    static bool xmlChunksMayBeParsed (juce::InputStream& source);
};
