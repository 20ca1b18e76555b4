/*
 * Finds an ID3v2 tag at a file's start or in a WAV file's chunk list, walks its text frames within
 * one bounded block, and adds their text to the reader's metadata under the library's names.
 * read() positions the stream with findWavId3Chunk or rewinds it, readId3 parses the header and
 * frames, and frameText decodes each frame by its encoding byte. The name tables are built once
 * and only read afterwards. Precedence runs from the reader's own metadata to ID3 frames to INFO
 * keys.
 */
#include "library/AudioTagReader.h"
#include "platform/Utf8Text.h"

namespace
{
    const juce::StringPairArray& namesOfFrames()
    {
        // Built once, on first use, by the static's initialiser.
        static const auto names = [] {
            juce::StringPairArray map;
            map.set ("TIT2", "TIT2");
            map.set ("TPE1", "TPE1");
            map.set ("TALB", "TALB");
            map.set ("TCON", "genre");
            // ID3v2.2 uses three-letter frame names.
            map.set ("TT2", "TIT2");
            map.set ("TP1", "TPE1");
            map.set ("TAL", "TALB");
            map.set ("TCO", "genre");
            return map;
        }();
        return names;
    }

    const juce::StringPairArray& namesOfInfoKeys()
    {
        // IGNR and GENR both give "genre"; IGNR comes first in the key order, so it wins when both
        // are given.
        static const auto names = [] {
            juce::StringPairArray map;
            map.set ("INAM", "TIT2");
            map.set ("IART", "TPE1");
            map.set ("IPRD", "TALB");
            map.set ("IGNR", "genre");
            map.set ("GENR", "genre");
            return map;
        }();
        return names;
    }

    juce::uint32 syncSafe (const juce::uint8* b)
    {
        // Seven bits from each byte, the top bit ignored: 00 00 02 01 gives 2·128 + 1 = 257.
        return ((juce::uint32) (b[0] & 0x7f) << 21) | ((juce::uint32) (b[1] & 0x7f) << 14)
               | ((juce::uint32) (b[2] & 0x7f) << 7) | (juce::uint32) (b[3] & 0x7f);
    }

    juce::uint32 bigEndian (const juce::uint8* b, int bytes)
    {
        juce::uint32 value = 0;

        // Most significant byte first: 00 00 01 00 gives 256.
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | b[i];

        return value;
    }

    juce::String latin1 (const juce::uint8* data, size_t size)
    {
        std::vector<juce::juce_wchar> codePoints;
        codePoints.reserve (size + 1);

        // Each byte is its own code point; the text ends at the first zero byte.
        for (size_t i = 0; i < size && data[i] != 0; ++i)
            codePoints.push_back (data[i]);

        return Utf8Text::fromCodePoints (codePoints);
    }

    /** Up to the first zero byte; nothing when those bytes are not UTF-8. */
    juce::String utf8 (const juce::uint8* data, size_t size)
    {
        const auto* end = static_cast<const juce::uint8*> (std::memchr (data, 0, size));
        return Utf8Text::decode (data, end != nullptr ? (size_t) (end - data) : size).value_or (juce::String());
    }

    juce::String frameText (const juce::uint8* data, size_t size)
    {
        if (size < 1)
            return {};

        // The first byte names the encoding; an empty frame gives empty text.
        const auto encoding = data[0];
        ++data;
        --size;

        switch (encoding)
        {
            case 0:
                return latin1 (data, size);
            case 1:
            {
                // FE FF marks big-endian and FF FE little-endian, and the mark is skipped; without
                // a mark the bytes are read little-endian.
                if (size >= 2 && data[0] == 0xfe && data[1] == 0xff)
                    return Utf8Text::fromUtf16Bytes (data + 2, size - 2, true);

                if (size >= 2 && data[0] == 0xff && data[1] == 0xfe)
                    return Utf8Text::fromUtf16Bytes (data + 2, size - 2, false);

                return Utf8Text::fromUtf16Bytes (data, size, false);
            }
            case 2:
                // Any other encoding value gives no text.
                return Utf8Text::fromUtf16Bytes (data, size, true);
            case 3:
                return utf8 (data, size);
            default:
                return {};
        }
    }

    /** A frame's name is capital letters and digits; anything else is padding or garbage, where
        the frames end. */
    bool isFrameId (const juce::uint8* data, size_t length)
    {
        // Zero padding fails this test, which ends readId3's frame walk.
        for (size_t i = 0; i < length; ++i)
            if (! ((data[i] >= 'A' && data[i] <= 'Z') || (data[i] >= '0' && data[i] <= '9')))
                return false;

        return true;
    }

    void addInfoKeys (juce::StringPairArray& tags, const juce::StringPairArray& readerMetadata)
    {
        const auto& names = namesOfInfoKeys();

        // An INFO value is copied only while its name is free, so ID3 frames added earlier win.
        for (const auto& key : names.getAllKeys())
            if (readerMetadata.containsKey (key) && ! tags.containsKey (names[key]))
                tags.set (names[key], readerMetadata[key]);
    }

    /** Moves the stream to the start of a WAV file's ID3 chunk; false when it has none. */
    bool findWavId3Chunk (juce::InputStream& in)
    {
        char riff[4], wave[4];

        // The RIFF size after "RIFF" is skipped; a file that is not WAV makes the caller read from
        // its start.
        if (in.read (riff, 4) != 4 || memcmp (riff, "RIFF", 4) != 0)
            return false;

        in.readInt();

        if (in.read (wave, 4) != 4 || memcmp (wave, "WAVE", 4) != 0)
            return false;

        // A bound on the chunk count: a file of tiny chunks never keeps the scan busy.
        for (int chunk = 0; chunk < 1024 && ! in.isExhausted(); ++chunk)
        {
            char id[4];

            if (in.read (id, 4) != 4)
                return false;

            // An odd chunk size is followed by one pad byte, so a 7-byte chunk is skipped as 8.
            const auto size = (juce::int64) (juce::uint32) in.readInt();

            // On a match the stream is left at the chunk's data.
            if (memcmp (id, "id3 ", 4) == 0 || memcmp (id, "ID3 ", 4) == 0)
                return true;

            if (! in.setPosition (in.getPosition() + size + (size & 1)))
                return false;
        }

        return false;
    }
} // namespace

juce::StringPairArray AudioTagReader::readId3 (juce::InputStream& in)
{
    juce::StringPairArray tags;
    juce::uint8 header[10];

    // The 10-byte header holds "ID3", a major version, a revision, a flags byte and a syncsafe
    // size that leaves out these 10 bytes.
    if (in.read (header, 10) != 10 || memcmp (header, "ID3", 3) != 0)
        return tags;

    const auto version = header[3];

    if (version < 2 || version > 4)
        return tags;

    // The block holds at most maxTagBytes, and fewer when the stream ends sooner.
    const auto tagSize = (int) juce::jmin ((juce::uint32) maxTagBytes, syncSafe (header + 6));
    juce::MemoryBlock block;
    in.readIntoMemoryBlock (block, tagSize);

    const auto* data = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();
    // An extended header's size counts its own four bytes in 2.4 but not in 2.3, hence the added
    // 4: a 2.3 size of 6 starts the frames at 10.
    size_t pos = 0;

    // An extended header (ID3v2.3 and 2.4 only) comes before the frames.
    if (version >= 3 && (header[5] & 0x40) != 0 && size >= 4)
        pos = version == 4 ? syncSafe (data) : bigEndian (data, 4) + 4;

    const auto idBytes = version == 2 ? 3u : 4u;
    // ID3v2.2 frames have a 3-byte id and a 3-byte size; later versions have a 4-byte id, a 4-byte
    // size and two flag bytes.
    const auto frameHeaderBytes = version == 2 ? 6u : 10u;
    const auto& names = namesOfFrames();

    while (pos + frameHeaderBytes <= size && isFrameId (data + pos, idBytes))
    {
        const juce::String id (reinterpret_cast<const char*> (data + pos), idBytes);
        const auto frameSize = version == 2   ? bigEndian (data + pos + 3, 3)
                               : version == 3 ? bigEndian (data + pos + 4, 4)
                                              : syncSafe (data + pos + 4);
        pos += frameHeaderBytes;

        // pos is at most size here, so the subtraction cannot wrap; a frame that overruns the
        // block ends the walk.
        if (frameSize > size - pos)
            break;

        // A frame whose text is empty leaves its name free for a later frame of the same id.
        if (names.containsKey (id) && ! tags.containsKey (names[id]))
        {
            const auto text = frameText (data + pos, frameSize).trim();

            if (text.isNotEmpty())
                tags.set (names[id], text);
        }

        pos += frameSize;
    }

    return tags;
}

juce::StringPairArray AudioTagReader::read (const juce::File& file, const juce::StringPairArray& readerMetadata)
{
    auto tags = readerMetadata;
    juce::StringPairArray id3;

    if (auto in = file.createInputStream())
    {
        // If no id3 chunk is found, the stream rewinds and the tag is sought at the file's start;
        // a file that cannot be opened gets only the INFO names.
        if (findWavId3Chunk (*in))
            id3 = readId3 (*in);
        else if (in->setPosition (0))
            id3 = readId3 (*in);
    }

    for (const auto& key : id3.getAllKeys())
        if (! tags.containsKey (key))
            tags.set (key, id3[key]);

    addInfoKeys (tags, readerMetadata);
    return tags;
}
