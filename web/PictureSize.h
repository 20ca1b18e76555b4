#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** The size of a PNG, JPEG or GIF picture, read from its header before anything is decoded:
    a decoder allocates whatever size a header claims (up to 65535 x 65535 pixels for a GIF of a
    few bytes), so PictureDecoder measures a picture here first. Stateless; any thread.
*/
struct PictureSize
{
    /** Largest picture decoded from a reply: 4096 x 4096 pixels. */
    static constexpr juce::int64 maxPixels = 4096 * 4096;

    /** The width and height a decoder allocates (of a GIF, its first frame's), or nothing when
        the data is none of the three formats or its header is cut off. */
    static std::optional<juce::Point<int>> read (const void* data, size_t size);
};
