#include "web/PictureSize.h"

#include <array>
#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <vector>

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

    /** The codes of a GIF frame as the framework's decoder reads them: it takes a further data
        block only when a code would reach the end of those it holds, at most one for each code,
        and keeps just the last two bytes of the blocks before. A code that does not fit in what
        it then holds would be read from stale bytes; a block cut off, or codes after the empty
        block, would make it read outside its buffer. Each of those ends the reading here. */
    class GifCodeReader
    {
    public:
        GifCodeReader (const Bytes& b, size_t firstBlock) : bytes (b), nextBlock (firstBlock) {}

        std::optional<int> read (int width)
        {
            if (bitsRead + (size_t) width >= 8 * held.size())
            {
                if (finished || ! bytes.has (nextBlock, 1) || ! bytes.has (nextBlock + 1, bytes.data[nextBlock]))
                    return std::nullopt;

                const auto length = (size_t) bytes.data[nextBlock];
                held.insert (held.end(), bytes.data + nextBlock + 1, bytes.data + nextBlock + 1 + length);
                nextBlock += 1 + length;
                finished = length == 0;
            }

            if (bitsRead + (size_t) width > 8 * held.size())
                return std::nullopt;

            int code = 0;

            for (int i = 0; i < width; ++i, ++bitsRead)
                code |= ((held[bitsRead / 8] >> (bitsRead % 8)) & 1) << i;

            return code;
        }

    private:
        const Bytes& bytes;
        size_t nextBlock;
        std::vector<juce::uint8> held;
        size_t bitsRead = 0;
        bool finished = false;
    };

    //==============================================================================
    struct JpegErrors
    {
        jpeg_error_mgr manager; // first, so that libjpeg's pointer to it points to this
        std::jmp_buf exit;
        bool dataEnded;
    };

    void leaveJpegOnError (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->exit, 1);
    }

    void noteJpegWarning (j_common_ptr info, int level)
    {
        auto* errors = reinterpret_cast<JpegErrors*> (info->err);

        if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF)
            errors->dataEnded = true;
    }

    void writeNoJpegMessage (j_common_ptr) {}

    // Reads the picture as the framework's decoder does, into one row; whether it may go to
    // that decoder. Only plain data lives here, for libjpeg's errors leave it by longjmp.
    bool jpegReadsLikeTheFramework (jpeg_decompress_struct& info, const JpegErrors& errors, const void* data, size_t size)
    {
        jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);

        if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
            return false;

        info.out_color_space = JCS_RGB;
        jpeg_start_decompress (&info);

        // Where this source ends a picture that is cut short, the framework's decoder waits for
        // more data; before the first rows, that leaves it in a state it goes on from blindly.
        if (errors.dataEnded)
            return false;

        auto rows = (*info.mem->alloc_sarray) (reinterpret_cast<j_common_ptr> (&info), JPOOL_IMAGE,
                                               info.output_width * (JDIMENSION) info.output_components, 1);

        while (info.output_scanline < info.output_height)
            if (jpeg_read_scanlines (&info, rows, 1) == 0)
                return false;

        jpeg_finish_decompress (&info);

        // A picture cut short in its rows is shown as far as it came, but libjpeg's arithmetic
        // decoder cannot wait for more data: in the framework's decoder it reads on past the end.
        return ! (errors.dataEnded && info.arith_code);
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

bool PictureSize::isDecodable (const void* data, size_t size)
{
    const auto found = read (data, size);

    if (! found.has_value() || (juce::int64) found->x * found->y > maxPixels)
        return false;

    // The framework's decoders trust what they read: its PNG decoder jumps into a dead stack
    // frame on a libpng error, its JPEG decoder goes on after a fatal libjpeg error, and its GIF
    // decoder follows codes and block lengths outside its buffers. Each kind is read here first,
    // by a reader that fails safely.
    const Bytes bytes { static_cast<const juce::uint8*> (data), size };

    if (bytes.startsWith ("\x89PNG", 4))
        return pngDecodesWhole (data, size);

    if (bytes.startsWith ("\xff\xd8", 2))
        return jpegDecodesSafely (data, size);

    return gifDecodesWhole (data, size);
}

bool PictureSize::pngDecodesWhole (const void* data, size_t size)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;

    if (png_image_begin_read_from_memory (&image, data, size) == 0)
        return false;

    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels (PNG_IMAGE_SIZE (image));
    const auto whole = png_image_finish_read (&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free (&image);
    return whole;
}

bool PictureSize::jpegDecodesSafely (const void* data, size_t size)
{
    if (data == nullptr)
        return false;

    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = leaveJpegOnError;
    errors.manager.emit_message = noteJpegWarning;
    errors.manager.output_message = writeNoJpegMessage;

    volatile bool safe = false;

    if (setjmp (errors.exit) == 0)
    {
        jpeg_create_decompress (&info);
        safe = jpegReadsLikeTheFramework (info, errors, data, size);
    }

    jpeg_destroy_decompress (&info);
    return safe;
}

bool PictureSize::gifDecodesWhole (const void* data, size_t size)
{
    if (data == nullptr)
        return false;

    const Bytes b { static_cast<const juce::uint8*> (data), size };
    const auto frame = firstGifFrame (b);

    // Without a screen size the framework's decoder makes no picture.
    if (! frame.has_value() || b.littleEndian16 (6) == 0 || b.littleEndian16 (8) == 0)
        return false;

    const auto pixelsNeeded = (juce::int64) b.littleEndian16 (*frame + 4) * b.littleEndian16 (*frame + 6);
    const auto flags = b.data[*frame + 8];
    auto p = *frame + 9;

    if ((flags & 0x80) != 0)
        p += 3 * (size_t) (2 << (flags & 7));

    if (! b.has (p, 1))
        return false;

    // Its code table holds 4096 entries, and a pixel indexes a palette of 256 colours.
    const int minimumWidth = b.data[p];

    if (minimumWidth < 2 || minimumWidth > 8)
        return false;

    const int clear = 1 << minimumWidth, end = clear + 1;
    int width = minimumWidth + 1, widthLimit = 2 * clear, nextEntry = clear + 2;
    std::array<juce::int64, 4096> lengths {}; // in pixels, of each entry
    std::fill (lengths.begin(), lengths.begin() + clear, 1);

    GifCodeReader codes (b, p + 1);
    juce::int64 pixels = 0;
    int previous = -1;

    // The decoder stops at its frame's last pixel; every code up to there must be one it can
    // take: after a clear code a single pixel, then entries defined so far or the next one.
    while (pixels < pixelsNeeded)
    {
        const auto code = codes.read (width);

        if (! code.has_value())
            return false;

        if (*code == clear && (previous >= 0 || pixels == 0))
        {
            width = minimumWidth + 1;
            widthLimit = 2 * clear;
            nextEntry = clear + 2;
            previous = -1;
            continue;
        }

        if (previous < 0)
        {
            if (*code >= clear)
                return false;

            ++pixels;
            previous = *code;
            continue;
        }

        if (*code == end || *code > nextEntry)
            return false;

        pixels += *code == nextEntry ? lengths[(size_t) previous] + 1 : lengths[(size_t) *code];

        if (nextEntry < (int) lengths.size())
        {
            lengths[(size_t) nextEntry] = lengths[(size_t) previous] + 1;

            if (++nextEntry >= widthLimit && widthLimit < (int) lengths.size())
            {
                widthLimit *= 2;
                ++width;
            }
        }

        previous = *code;
    }

    return true;
}
