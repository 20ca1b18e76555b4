#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The one reader of audio files from outside: WAV (with RF64), AIFF, FLAC, Ogg Vorbis and MP3,
    read through libsndfile over a juce::InputStream.

    The framework's own WAV and AIFF readers trust the lengths and counts a file states (a few
    bytes can make them allocate gigabytes, loop for ever or divide by zero) and hand WAV XML
    chunks to the framework's parser; libsndfile bounds what it reads by the bytes present and
    refuses formats it cannot take, and no chunk text is parsed here. A WAV file's INFO list
    comes through as the framework's WAV reader gave it: each entry under its four-letter id.

    Reads only. Stateless once made; a reader it makes belongs to one thread at a time, as the
    framework's readers do.
*/
class SoundFileAudioFormat : public juce::AudioFormat
{
public:
    SoundFileAudioFormat();

    /** This format, the only one a manager of outside audio files needs. */
    static void registerFormats (juce::AudioFormatManager& formats);

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    /** A reader, or nothing (the stream deleted when asked to) when libsndfile cannot read the
        stream or what it reads describes no sound a buffer can hold. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;

    /** Nothing: this format writes no files. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;

    /** More channels than this are refused: no file the program plays has them. */
    static constexpr int maxChannels = 64;

    /** Largest INFO list read for the tags. */
    static constexpr int maxInfoBytes = 1 << 16;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFileAudioFormat)
};
