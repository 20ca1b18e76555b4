#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The size of a PNG, JPEG or GIF picture, read from its header before anything is decoded.

    The framework's decoders allocate whatever size a header claims (up to 65535 x 65535 pixels
    for a GIF of a few bytes), so a picture from a reply is measured here first and decoded only
    when it is of a sane size. Stateless; any thread.
*/
struct PictureSize
{
    /** Largest picture decoded from a reply: 4096 x 4096 pixels. */
    static constexpr juce::int64 maxPixels = 4096 * 4096;

    /** The width and height that the framework's decoder would allocate, or nothing when the
        data is none of the three formats or its header is cut off. */
    static std::optional<juce::Point<int>> read (const void* data, size_t size);

    /** Whether the data is a picture of at most maxPixels pixels that the framework's decoder
        can take: a PNG must also decode whole. */
    static bool isDecodable (const void* data, size_t size);

    /** Whether libpng reads a PNG without an error; any failure is returned, never raised. */
    static bool pngDecodesWhole (const void* data, size_t size);
};
