#include "web/PictureSize.h"

#include <cstring>
#include <limits>

namespace
{
    using Size = std::optional<juce::Point<int>>;

    struct Bytes
    {
        const juce::uint8* data;
        size_t size;

        bool has (size_t position, size_t count) const { return position <= size && count <= size - position; }
        int bigEndian16 (size_t p) const { return (data[p] << 8) | data[p + 1]; }
        int littleEndian16 (size_t p) const { return data[p] | (data[p + 1] << 8); }

        juce::int64 bigEndian32 (size_t p) const
        {
            return ((juce::int64) data[p] << 24) | (data[p + 1] << 16) | (data[p + 2] << 8) | data[p + 3];
        }

        bool startsWith (const char* text, size_t length) const { return has (0, length) && std::memcmp (data, text, length) == 0; }
    };

    Size sizeOf (juce::int64 width, juce::int64 height)
    {
        if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
            return std::nullopt;

        return juce::Point<int> ((int) width, (int) height);
    }

    // The IHDR chunk always comes first.
    Size readPng (const Bytes& b)
    {
        if (! b.startsWith ("\x89PNG\r\n\x1a\n", 8) || ! b.has (12, 12) || std::memcmp (b.data + 12, "IHDR", 4) != 0)
            return std::nullopt;

        return sizeOf (b.bigEndian32 (16), b.bigEndian32 (20));
    }

    bool isStartOfFrame (int marker)
    {
        return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    }

    // Walks the segments up to the first start-of-frame marker, which holds the size.
    Size readJpeg (const Bytes& b)
    {
        if (! b.startsWith ("\xff\xd8", 2))
            return std::nullopt;

        for (size_t p = 2; b.has (p, 2);)
        {
            if (b.data[p] != 0xff)
                return std::nullopt;

            const int marker = b.data[p + 1];

            if (marker == 0xff) // fill byte
            {
                ++p;
                continue;
            }

            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) // no length
            {
                p += 2;
                continue;
            }

            if (! b.has (p + 2, 2))
                return std::nullopt;

            const auto length = (size_t) b.bigEndian16 (p + 2);

            if (isStartOfFrame (marker))
                return b.has (p + 4, 5) ? sizeOf (b.bigEndian16 (p + 7), b.bigEndian16 (p + 5)) : std::nullopt;

            if (length < 2)
                return std::nullopt;

            p += 2 + length;
        }

        return std::nullopt;
    }

    bool isGif (const Bytes& b) { return b.startsWith ("GIF87a", 6) || b.startsWith ("GIF89a", 6); }

    // Past a run of data blocks and the empty block that ends it, or nothing when cut off.
    std::optional<size_t> afterGifBlocks (const Bytes& b, size_t p)
    {
        for (; b.has (p, 1) && b.data[p] != 0; p += 1 + (size_t) b.data[p])
        {}

        return b.has (p, 1) ? std::optional<size_t> (p + 1) : std::nullopt;
    }

    // Where the framework's GIF decoder finds its one frame: the first image descriptor after
    // the screen's palette, past extensions and stray bytes. The position is that of the
    // descriptor's nine bytes. That decoder reads a whole further run of blocks after a graphic
    // control extension whose first block is empty, and so does this walk.
    std::optional<size_t> firstGifFrame (const Bytes& b)
    {
        if (! isGif (b) || ! b.has (6, 7))
            return std::nullopt;

        size_t p = 13;

        if ((b.data[10] & 0x80) != 0)
            p += 3 * (size_t) (2 << (b.data[10] & 7));

        while (b.has (p, 1) && b.data[p] != ';')
        {
            const auto kind = b.data[p++];

            if (kind == ',')
                return b.has (p, 9) ? std::optional<size_t> (p) : std::nullopt;

            if (kind != '!' || ! b.has (p, 1))
                continue;

            const auto label = b.data[p++];

            if (label == 0xf9 && b.has (p, 1) && b.data[p] == 0)
                ++p;

            const auto next = afterGifBlocks (b, p);

            if (! next.has_value())
                return std::nullopt;

            p = *next;
        }

        return std::nullopt;
    }

    // The framework's GIF decoder allocates the size of its frame, which may differ from the
    // screen size in the header.
    Size readGif (const Bytes& b)
    {
        const auto frame = firstGifFrame (b);
        return frame.has_value() ? sizeOf (b.littleEndian16 (*frame + 4), b.littleEndian16 (*frame + 6)) : std::nullopt;
    }
} // namespace

std::optional<juce::Point<int>> PictureSize::read (const void* data, size_t size)
{
    if (data == nullptr)
        return std::nullopt;

    const Bytes bytes { static_cast<const juce::uint8*> (data), size };

    for (auto* reader : { readPng, readJpeg, readGif })
        if (auto found = reader (bytes))
            return found;

    return std::nullopt;
}
