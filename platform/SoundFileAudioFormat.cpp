/*
 * Reads audio files through libsndfile for the framework's format manager. libsndfile reaches a
 * juce::InputStream through the callbacks below. The reader checks the channels, rate and length,
 * then fills the caller's channels from interleaved float blocks. The LIST chunks of WAVE-family
 * files become INFO metadata. createWriterFor returns null.
 */
#include "platform/SoundFileAudioFormat.h"
#include "platform/Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sndfile.h>

namespace
{
    sf_count_t streamLength (void* stream)
    {
        // A length of zero or below is refused by the reader's constructor before libsndfile sees
        // the stream.
        return (sf_count_t) static_cast<juce::InputStream*> (stream)->getTotalLength();
    }

    sf_count_t streamSeek (sf_count_t offset, int whence, void* stream)
    {
        auto* in = static_cast<juce::InputStream*> (stream);
        // Any whence other than SEEK_CUR and SEEK_END counts from zero.
        const auto base = whence == SEEK_CUR ? in->getPosition() : whence == SEEK_END ? in->getTotalLength() : 0;

        // An offset past what a position holds would wrap round.
        if ((offset > 0 && base > std::numeric_limits<juce::int64>::max() - offset) || base + offset < 0)
            return -1;

        // The stream's own position after the move is returned, so libsndfile sees where the
        // stream really is.
        in->setPosition (base + offset);
        return (sf_count_t) in->getPosition();
    }

    sf_count_t streamRead (void* destination, sf_count_t count, void* stream)
    {
        auto* in = static_cast<juce::InputStream*> (stream);
        auto* bytes = static_cast<char*> (destination);
        sf_count_t done = 0;

        // InputStream::read takes an int; libsndfile may ask for more at once.
        while (done < count)
        {
            // The stream is read in pieces of at most 2^30 bytes, so each fits the int argument. A
            // request of 3 GiB takes three reads.
            const auto n = in->read (bytes + done, (int) juce::jmin (count - done, (sf_count_t) (1 << 30)));

            // At the end or on an error, the bytes read so far are returned as a short count.
            if (n <= 0)
                break;

            done += n;
        }

        return done;
    }

    // Reading only: every write reports nothing written.
    sf_count_t streamWrite (const void*, sf_count_t, void*) { return 0; }

    sf_count_t streamTell (void* stream)
    {
        return (sf_count_t) static_cast<juce::InputStream*> (stream)->getPosition();
    }

    // The field order is libsndfile's: length, seek, read, write, tell.
    SF_VIRTUAL_IO streamIo { streamLength, streamSeek, streamRead, streamWrite, streamTell };

    int bitsOf (int subtype)
    {
        switch (subtype)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:  return 8;
            case SF_FORMAT_PCM_24:  return 24;
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT:   return 32;
            case SF_FORMAT_DOUBLE:  return 64;
            default:                return 16;
        }
    }

    bool isWave (int format)
    {
        const auto major = format & SF_FORMAT_TYPEMASK;
        return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    }

    juce::uint32 littleEndian32 (const juce::uint8* b)
    {
        // The bytes are assembled least significant first, whatever the host's byte order: 10 00
        // 00 00 gives 16.
        return (juce::uint32) b[0] | ((juce::uint32) b[1] << 8) | ((juce::uint32) b[2] << 16) | ((juce::uint32) b[3] << 24);
    }

    /** The entries of an INFO list (the bytes after "LIST"'s length), each under its id in
        capitals, as the framework's WAV reader gave them: the text up to its first zero byte.
        Text that is not UTF-8 is left out, as everywhere outside text becomes a string. */
    void addInfoEntries (const juce::uint8* data, size_t size, juce::StringPairArray& metadata)
    {
        if (size < 4 || std::memcmp (data, "INFO", 4) != 0)
            return;

        // Each entry is a four-byte id and a four-byte length, then its text. The loop runs only
        // while a whole header fits.
        for (size_t p = 4; p + 8 <= size;)
        {
            const auto length = (size_t) littleEndian32 (data + p + 4);
            // A length that claims more than the chunk holds is cut to the bytes present. With
            // size 20 and p 4, a length of 100 gives 8.
            const auto available = juce::jmin (length, size - (p + 8));
            const auto* text = data + p + 8;
            const auto* end = static_cast<const juce::uint8*> (std::memchr (text, 0, available));
            const auto* idBytes = data + p;

            // An id with bytes outside printable ASCII is skipped, but the walk goes on.
            if (std::all_of (idBytes, idBytes + 4, [] (juce::uint8 b) { return b >= 0x20 && b < 0x7f; }))
            {
                if (auto value = Utf8Text::decode (text, end != nullptr ? (size_t) (end - text) : available))
                {
                    // The framework's reader matched the ids ignoring case.
                    const juce::String id (reinterpret_cast<const char*> (idBytes), 4);
                    metadata.set (id.toUpperCase(), *value);
                }
            }

            // An entry that runs past the chunk leaves nothing after it to find.
            if (length > size - (p + 8))
                break;

            // Entries are padded to an even length: a length of 5 moves p by 8 + 5 + 1 = 14.
            p += 8 + length + (length & 1);
        }
    }

    class SoundFileReader : public juce::AudioFormatReader
    {
    public:
        // The base takes the stream from here. On any failure file stays null, which isOpen
        // reports.
        SoundFileReader (juce::InputStream* source, const juce::String& name) : juce::AudioFormatReader (source, name)
        {
            // A stream of unknown length cannot be bounded.
            if (input->getTotalLength() <= 0)
                return;

            SF_INFO info {};
            // The destructor closes the file before the base's destructor lets go of input, so the
            // callbacks never reach a deleted stream.
            file = sf_open_virtual (&streamIo, SFM_READ, &info, input);

            if (file == nullptr)
                return;

            // A frame count of SF_COUNT_MAX gives no usable length and is refused like the other
            // bounds.
            if (info.channels < 1 || info.channels > SoundFileAudioFormat::maxChannels || info.samplerate < 1
                || info.frames < 0 || info.frames == SF_COUNT_MAX)
            {
                sf_close (file);
                file = nullptr;
                return;
            }

            numChannels = (unsigned int) info.channels;
            sampleRate = info.samplerate;
            lengthInSamples = info.frames;
            bitsPerSample = (unsigned int) bitsOf (info.format & SF_FORMAT_SUBMASK);
            // Samples always arrive as floats, whatever the subtype, so readSamples writes the
            // destination channels as floats.
            usesFloatingPointData = true;
            // framesPerRead frames of every channel: 2 channels take 2048 floats.
            interleaved.malloc ((size_t) info.channels * framesPerRead);

            if (isWave (info.format))
                readInfoList();
        }

        ~SoundFileReader() override
        {
            if (file != nullptr)
                sf_close (file);
        }

        bool isOpen() const noexcept { return file != nullptr; }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            const auto channels = (int) numChannels;
            auto done = 0;

            // A start outside the file, or a seek that lands elsewhere, reads nothing, and the
            // whole request becomes silence.
            if (startSampleInFile >= 0 && startSampleInFile < lengthInSamples && sf_seek (file, startSampleInFile, SEEK_SET) == startSampleInFile)
            {
                while (done < numSamples)
                {
                    const auto wanted = juce::jmin (numSamples - done, framesPerRead);
                    // Counts are in frames, not single samples.
                    const auto got = (int) sf_readf_float (file, interleaved, wanted);

                    if (got <= 0)
                        break;

                    // Destination channels beyond the file's get zeros, and null channel pointers
                    // are skipped.
                    for (int ch = 0; ch < numDestChannels; ++ch)
                        if (auto* dest = reinterpret_cast<float*> (destChannels[ch]))
                            for (int i = 0; i < got; ++i)
                                dest[startOffsetInDestBuffer + done + i] = ch < channels ? interleaved[(size_t) (i * channels + ch)] : 0.0f;

                    done += got;
                }
            }

            // Past what the file holds is silence.
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr)
                    juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done, numSamples - done);

            // Success is reported even when the file gave less, since the shortfall was cleared to
            // silence.
            return true;
        }

    private:
        void readInfoList()
        {
            SF_CHUNK_INFO wanted {};
            std::memcpy (wanted.id, "LIST", 4);
            wanted.id_size = 4;

            for (auto* it = sf_get_chunk_iterator (file, &wanted); it != nullptr; it = sf_next_chunk_iterator (it))
            {
                SF_CHUNK_INFO chunk {};

                // Empty chunks and chunks above maxInfoBytes are skipped, which bounds the
                // allocation per chunk.
                if (sf_get_chunk_size (it, &chunk) != SF_ERR_NO_ERROR || chunk.datalen == 0 || chunk.datalen > (unsigned) SoundFileAudioFormat::maxInfoBytes)
                    continue;

                juce::HeapBlock<juce::uint8> bytes (chunk.datalen);
                // libsndfile copies the chunk's datalen bytes into this caller-owned block.
                chunk.data = bytes;

                if (sf_get_chunk_data (it, &chunk) == SF_ERR_NO_ERROR)
                    addInfoEntries (bytes, chunk.datalen, metadataValues);
            }
        }

        static constexpr int framesPerRead = 1024;

        SNDFILE* file = nullptr;
        juce::HeapBlock<float> interleaved;
    };
} // namespace

SoundFileAudioFormat::SoundFileAudioFormat()
    : juce::AudioFormat ("Audio file", juce::StringArray (".wav", ".bwf", ".aiff", ".aif", ".aifc", ".flac", ".ogg", ".mp3"))
{
}

void SoundFileAudioFormat::registerFormats (juce::AudioFormatManager& formats)
{
    // The manager takes ownership, and the true makes this format its default.
    formats.registerFormat (new SoundFileAudioFormat(), true);
}

juce::AudioFormatReader* SoundFileAudioFormat::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
{
    if (source == nullptr)
        return nullptr;

    // The reader owns source from construction, even if opening fails.
    auto reader = std::make_unique<SoundFileReader> (source, getFormatName());

    if (reader->isOpen())
        return reader.release();

    // The reader owns the stream from its making; a caller that keeps it takes it back.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    // The reader is destroyed here and deletes the stream only when input is still set.
    return nullptr;
}

juce::AudioFormatWriter* SoundFileAudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                                const juce::StringPairArray&, int)
{
    // No writer is made, so every request to write fails.
    return nullptr;
}
