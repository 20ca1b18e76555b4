#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one decoder of pictures from outside: picture replies, the pictures cached from them, a
    stored profile picture and a file the user chooses. PNG is read through libpng's simplified
    interface, JPEG through libjpeg with an error handler that leaves by a jump, and the first
    frame of a GIF through giflib; each library bounds what it reads by the bytes present, and
    a failure gives no picture, never a crash.

    The framework's own decoders cannot take damaged pictures (its PNG decoder returns from
    libpng's error handler, which libpng does not survive; its JPEG decoder goes on after a fatal
    libjpeg error; its GIF decoder reads outside its buffers), so no outside picture reaches
    them. The size a header claims is checked against PictureSize::maxPixels before any pixel
    buffer exists. The picture is made as the framework's loaders make it: premultiplied ARGB
    when the picture has transparency, RGB otherwise, at the size of its (first) frame.

    Stateless; any thread.
*/
struct PictureDecoder
{
    /** The picture, or an invalid image when the data is no PNG, JPEG or GIF that decodes, or
        is larger than PictureSize::maxPixels. */
    static juce::Image decode (const void* data, size_t size);

    /** A JPEG of more scans than this is refused: progressive pictures need a few dozen. */
    static constexpr int maxJpegScans = 500;

    /** A JPEG whose pixels times scans are more than this is refused as soon as its scans
        say so: each scan costs a pass over the whole picture, so a file of a few kilobytes
        could ask for seconds. The largest picture may have sixteen scans (encoders write ten
        at the most), one of a quarter of its size sixty-four, and the work at the bound takes
        about a tenth of a second. */
    static constexpr juce::int64 maxJpegWork = (juce::int64) 1 << 28;
};
