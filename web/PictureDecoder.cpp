#include "web/PictureDecoder.h"
#include "web/PictureSize.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <vector>

namespace
{
    bool fitsTheBound (juce::int64 width, juce::int64 height)
    {
        return width > 0 && height > 0 && width * height <= PictureSize::maxPixels;
    }

    /** A picture with transparency stays ARGB; one without becomes RGB, as the framework's
        loaders make it. */
    juce::Image asLoadersMakeIt (const juce::Image& argb, bool hasAlpha)
    {
        if (! argb.isValid())
            return {};

        auto picture = hasAlpha ? argb : argb.convertedToFormat (juce::Image::RGB);
        picture.getProperties()->set ("originalImageHadAlpha", hasAlpha);
        return picture;
    }

    //==============================================================================
    /** Whether every chunk lies within the data, up to the end chunk: libpng allocates (and
        clears) the length an ancillary chunk states before it reads a byte of it. */
    bool pngChunksFitTheData (const juce::uint8* bytes, size_t size)
    {
        constexpr size_t signature = 8, lengthAndType = 8, checksum = 4;

        for (auto p = signature; p + lengthAndType <= size;)
        {
            const auto length = juce::ByteOrder::bigEndianInt (bytes + p);

            if (length > size - p - lengthAndType || checksum > size - p - lengthAndType - length)
                return false;

            if (std::memcmp (bytes + p + 4, "IEND", 4) == 0)
                return true;

            p += lengthAndType + length + checksum;
        }

        // Cut off between chunks: libpng finds what is missing.
        return true;
    }

    juce::Image decodePng (const void* data, size_t size)
    {
        if (! pngChunksFitTheData (static_cast<const juce::uint8*> (data), size))
            return {};

        png_image image {};
        image.version = PNG_IMAGE_VERSION;

        if (png_image_begin_read_from_memory (&image, data, size) == 0)
            return {};

        if (! fitsTheBound (image.width, image.height))
        {
            png_image_free (&image);
            return {};
        }

        const auto hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;

        // The framework's pixel in memory order: blue, green, red, alpha on a little-endian machine.
       #if JUCE_BIG_ENDIAN
        image.format = PNG_FORMAT_ARGB;
       #else
        image.format = PNG_FORMAT_BGRA;
       #endif

        juce::Image picture (juce::Image::ARGB, (int) image.width, (int) image.height, false);

        {
            const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

            // png_image_finish_read frees the image's resources whatever the outcome.
            if (png_image_finish_read (&image, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
                return {};

            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
        }

        return asLoadersMakeIt (picture, hasAlpha);
    }

    //==============================================================================
    struct JpegErrors
    {
        jpeg_error_mgr manager; // first, so that libjpeg's pointer to it points to this
        jpeg_progress_mgr progress;
        std::jmp_buf exit;
        bool dataEnded;
    };

    JpegErrors& errorsOf (j_common_ptr info) { return *reinterpret_cast<JpegErrors*> (info->err); }

    void leaveJpegOnError (j_common_ptr info)
    {
        std::longjmp (errorsOf (info).exit, 1);
    }

    void noteJpegWarning (j_common_ptr info, int level)
    {
        auto& errors = errorsOf (info);

        if (level < 0 && errors.manager.msg_code == JWRN_JPEG_EOF)
            errors.dataEnded = true;
    }

    void writeNoJpegMessage (j_common_ptr) {}

    // Each scan of a progressive picture is a pass over all of it: a few bytes a scan would
    // otherwise cost time in proportion to the picture's size. Called for every row of blocks
    // that a scan brings in.
    void limitJpegWork (j_common_ptr info)
    {
        const auto* decompress = reinterpret_cast<j_decompress_ptr> (info);
        const auto scans = (juce::int64) decompress->input_scan_number;
        const auto pixels = (juce::int64) decompress->image_width * (juce::int64) decompress->image_height;

        if (scans > PictureDecoder::maxJpegScans || scans * pixels > PictureDecoder::maxJpegWork)
            leaveJpegOnError (info);
    }

    // Only plain data lives in the functions that libjpeg may leave by a jump.
    bool readJpegHeader (jpeg_decompress_struct& info, const void* data, size_t size)
    {
        jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);

        if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
            return false;

        // The framework's pixel without alpha, in memory order.
       #if JUCE_BIG_ENDIAN
        info.out_color_space = JCS_RGB;
       #else
        info.out_color_space = JCS_EXT_BGR;
       #endif
        return true;
    }

    bool readJpegRows (jpeg_decompress_struct& info, const JpegErrors& errors, juce::uint8* firstRow, int rowStride)
    {
        jpeg_start_decompress (&info);

        // Cut off before its first rows, the picture holds nothing to show.
        if (errors.dataEnded || info.output_components != 3)
            return false;

        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = firstRow + (size_t) info.output_scanline * (size_t) rowStride;

            if (jpeg_read_scanlines (&info, &row, 1) == 0)
                return false;
        }

        jpeg_finish_decompress (&info);

        // Cut short in arithmetic-coded rows, the rest of the picture is made up from no data
        // at all; cut short otherwise, it is shown as far as it came, as the framework did.
        return ! (errors.dataEnded && info.arith_code);
    }

    juce::Image decodeJpeg (const void* data, size_t size)
    {
        jpeg_decompress_struct info {};
        JpegErrors errors {};
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leaveJpegOnError;
        errors.manager.emit_message = noteJpegWarning;
        errors.manager.output_message = writeNoJpegMessage;
        errors.progress.progress_monitor = limitJpegWork;

        volatile bool headerRead = false, whole = false;

        if (setjmp (errors.exit) == 0)
        {
            jpeg_create_decompress (&info);
            info.progress = &errors.progress;
            headerRead = readJpegHeader (info, data, size);
        }

        juce::Image picture;

        if (headerRead && fitsTheBound (info.image_width, info.image_height))
        {
            picture = juce::Image (juce::Image::RGB, (int) info.image_width, (int) info.image_height, false);
            const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

            if (pixels.pixelStride == 3)
                if (setjmp (errors.exit) == 0)
                    whole = readJpegRows (info, errors, pixels.data, pixels.lineStride);
        }

        jpeg_destroy_decompress (&info);

        if (! whole)
            return {};

        picture.getProperties()->set ("originalImageHadAlpha", false);
        return picture;
    }

    //==============================================================================
    struct GifSource
    {
        const juce::uint8* data;
        size_t size, position;
    };

    int readGifBytes (GifFileType* gif, GifByteType* destination, int count)
    {
        auto& source = *static_cast<GifSource*> (gif->UserData);
        const auto n = juce::jmin ((size_t) juce::jmax (0, count), source.size - source.position);
        std::memcpy (destination, source.data + source.position, n);
        source.position += n;
        return (int) n;
    }

    /** The first frame's pixels into an ARGB picture of its size; transparent where the
        graphic control extension before it says so, or where an index lies outside the palette. */
    juce::Image readGifFrame (GifFileType& gif, int transparent)
    {
        const auto& frame = gif.Image;
        const auto* palette = frame.ColorMap != nullptr ? frame.ColorMap : gif.SColorMap;

        if (palette == nullptr || ! fitsTheBound (frame.Width, frame.Height))
            return {};

        juce::Image picture (juce::Image::ARGB, frame.Width, frame.Height, true);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        std::vector<GifPixelType> line ((size_t) frame.Width);

        // An interlaced frame comes in four passes over its rows.
        const int starts[] { 0, 4, 2, 1 }, steps[] { 8, 8, 4, 2 };
        const auto passes = frame.Interlace ? 4 : 1;

        for (int pass = 0; pass < passes; ++pass)
        {
            const auto step = frame.Interlace ? steps[pass] : 1;

            for (int y = frame.Interlace ? starts[pass] : 0; y < frame.Height; y += step)
            {
                if (DGifGetLine (&gif, line.data(), frame.Width) != GIF_OK)
                    return {};

                for (int x = 0; x < frame.Width; ++x)
                {
                    const int index = line[(size_t) x];

                    if (index != transparent && index < palette->ColorCount)
                    {
                        const auto& c = palette->Colors[index];
                        reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->setARGB (255, c.Red, c.Green, c.Blue);
                    }
                }
            }
        }

        return picture;
    }

    juce::Image readGif (GifFileType& gif)
    {
        // Without a screen size the framework made no picture either.
        if (gif.SWidth <= 0 || gif.SHeight <= 0)
            return {};

        int transparent = NO_TRANSPARENT_COLOR;
        GifRecordType record;

        while (DGifGetRecordType (&gif, &record) == GIF_OK)
        {
            if (record == IMAGE_DESC_RECORD_TYPE)
            {
                if (DGifGetImageDesc (&gif) != GIF_OK)
                    return {};

                return asLoadersMakeIt (readGifFrame (gif, transparent), transparent != NO_TRANSPARENT_COLOR);
            }

            if (record != EXTENSION_RECORD_TYPE)
                return {};

            int code = 0;
            GifByteType* block = nullptr;

            if (DGifGetExtension (&gif, &code, &block) != GIF_OK)
                return {};

            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
            {
                GraphicsControlBlock control {};

                if (DGifExtensionToGCB (block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }

            while (block != nullptr)
                if (DGifGetExtensionNext (&gif, &block) != GIF_OK)
                    return {};
        }

        return {};
    }

    juce::Image decodeGif (const void* data, size_t size)
    {
        GifSource source { static_cast<const juce::uint8*> (data), size, 0 };
        int error = 0;
        auto* gif = DGifOpen (&source, readGifBytes, &error);

        if (gif == nullptr)
            return {};

        auto picture = readGif (*gif);
        DGifCloseFile (gif, &error);
        return picture;
    }
} // namespace

juce::Image PictureDecoder::decode (const void* data, size_t size)
{
    if (data == nullptr)
        return {};

    // The kind and the size its header claims, before any decoder is involved.
    const auto claimed = PictureSize::read (data, size);

    if (! claimed.has_value() || ! fitsTheBound (claimed->x, claimed->y))
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (size >= 4 && std::memcmp (bytes, "\x89PNG", 4) == 0)
        return decodePng (data, size);

    if (size >= 2 && std::memcmp (bytes, "\xff\xd8", 2) == 0)
        return decodeJpeg (data, size);

    return decodeGif (data, size);
}
