#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The size of a PNG, JPEG or GIF picture, read from its header before anything is decoded,
    and the one gate a picture passes before the framework's decoder sees it.

    The framework's decoders allocate whatever size a header claims (up to 65535 x 65535 pixels
    for a GIF of a few bytes), and none of them survives every damaged picture, so a picture
    from a reply or a file is measured and read safely here first, and decoded only when it is
    of a sane size and reads cleanly. Stateless; any thread.
*/
struct PictureSize
{
    /** Largest picture decoded from a reply: 4096 x 4096 pixels. */
    static constexpr juce::int64 maxPixels = 4096 * 4096;

    /** The width and height that the framework's decoder would allocate, or nothing when the
        data is none of the three formats or its header is cut off. */
    static std::optional<juce::Point<int>> read (const void* data, size_t size);

    /** Whether the data is a picture of at most maxPixels pixels that the framework's decoder
        can take. This is the one gate before that decoder: a PNG must decode whole, a JPEG
        must decode without a libjpeg error, and a GIF's frame must decode whole from codes and
        data blocks the framework's decoder reads safely. */
    static bool isDecodable (const void* data, size_t size);

    /** Whether libpng reads a PNG without an error; any failure is returned, never raised. */
    static bool pngDecodesWhole (const void* data, size_t size);

    /** Whether libjpeg reads a JPEG to its end without an error, with the framework's settings.
        A picture cut short in its rows still counts, as the framework shows it as far as it
        came; one cut short in its headers, or in arithmetic-coded rows, does not. Any failure
        is returned, never raised. */
    static bool jpegDecodesSafely (const void* data, size_t size);

    /** Whether a GIF has a screen size and its first frame decodes to the last pixel from LZW
        codes that the framework's decoder follows within its tables and buffers. */
    static bool gifDecodesWhole (const void* data, size_t size);
};
