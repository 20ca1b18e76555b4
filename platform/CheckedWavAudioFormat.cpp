#include "platform/CheckedWavAudioFormat.h"
#include "platform/CheckedXml.h"

#include <cstring>
#include <limits>

namespace
{
    int chunkName (const char* name)
    {
        return (int) juce::ByteOrder::littleEndianInt (name);
    }

    bool chunkTextMayBeParsed (juce::InputStream& source, juce::uint32 length)
    {
        juce::MemoryBlock text;
        source.readIntoMemoryBlock (text, (ssize_t) length);

        // JUCE makes a text of the bytes, which ends at the first zero byte.
        const auto* bytes = static_cast<const char*> (text.getData());
        const auto size = text.isEmpty() ? 0 : ::strnlen (bytes, text.getSize());
        return CheckedXml::mayBeParsed (bytes, size);
    }

    /** The chunks as WavAudioFormatReader walks them: after a RIFF or RF64 header and "WAVE" (and
        an RF64 file's "ds64" chunk, which gives the lengths), each chunk's end is its start, its
        length and a pad byte to an even length; an RF64 file's "data" chunk takes its length
        from "ds64". */
    bool walkMayBeRead (juce::InputStream& source)
    {
        juce::uint64 end = 0, dataLength = 0;
        const auto firstChunk = source.readInt();
        const auto isRF64 = firstChunk == chunkName ("RF64");

        if (isRF64)
        {
            source.skipNextBytes (4);
        }
        else if (firstChunk == chunkName ("RIFF"))
        {
            const auto length = (juce::uint64) (juce::uint32) source.readInt();
            end = length + (juce::uint64) source.getPosition();
        }
        else
        {
            return true;
        }

        const auto startOfRiffChunk = source.getPosition();

        if (source.readInt() != chunkName ("WAVE"))
            return true;

        if (isRF64 && source.readInt() == chunkName ("ds64"))
        {
            const auto length = (juce::uint32) source.readInt();

            if (length < 28)
                return true;

            const auto chunkEnd = source.getPosition() + length + (length & 1);
            end = (juce::uint64) source.readInt64() + (juce::uint64) startOfRiffChunk;
            dataLength = (juce::uint64) source.readInt64();
            source.setPosition (chunkEnd);
        }

        while ((juce::uint64) source.getPosition() < end && ! source.isExhausted())
        {
            const auto chunkType = source.readInt();
            const auto length = (juce::uint32) source.readInt();
            auto chunkEnd = source.getPosition() + length + (length & 1);

            if (chunkType == chunkName ("data") && isRF64 && (juce::int64) dataLength > 0)
            {
                // An end past every position would wrap round to the start, and the walk begin
                // again, for ever.
                const auto dataEnd = dataLength + (dataLength & 1);

                if (dataEnd > (juce::uint64) (std::numeric_limits<juce::int64>::max() - source.getPosition()))
                    return false;

                chunkEnd = source.getPosition() + (juce::int64) dataEnd;
            }
            else if ((chunkType == chunkName ("iXML") || chunkType == chunkName ("axml")) && ! chunkTextMayBeParsed (source, length))
                return false;

            source.setPosition (chunkEnd);
        }

        return true;
    }
} // namespace

void CheckedWavAudioFormat::registerFormats (juce::AudioFormatManager& formats)
{
    // The framework's own list, in its order.
    formats.registerFormat (new CheckedWavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
   #endif
   #if JUCE_USE_OGGVORBIS
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
   #endif
   #if JUCE_USE_MP3AUDIOFORMAT
    formats.registerFormat (new juce::MP3AudioFormat(), false);
   #endif
}

bool CheckedWavAudioFormat::mayBeRead (juce::InputStream& source)
{
    const auto start = source.getPosition();
    const auto mayBe = walkMayBeRead (source);
    source.setPosition (start);
    return mayBe;
}

juce::AudioFormatReader* CheckedWavAudioFormat::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
{
    if (source != nullptr && ! mayBeRead (*source))
    {
        if (deleteStreamIfOpeningFails)
            delete source;

        return nullptr;
    }

    return juce::WavAudioFormat::createReaderFor (source, deleteStreamIfOpeningFails);
}

juce::MemoryMappedAudioFormatReader* CheckedWavAudioFormat::createMemoryMappedReader (juce::FileInputStream* source)
{
    // JUCE's own reader takes the stream over either way.
    if (source != nullptr && ! mayBeRead (*source))
    {
        delete source;
        return nullptr;
    }

    return juce::WavAudioFormat::createMemoryMappedReader (source);
}
