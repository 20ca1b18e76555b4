#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <utility>
#include <vector>

/** Damaged PNG, JPEG and GIF pictures in families, each made from a small whole picture: cut short,
    single bytes changed, segment lengths and sizes rewritten, other kinds of frame, and GIF code
    streams that no encoder writes. A few of the GIFs have a frame of millions of pixels, so that
    a decoder that reads past its data reads far enough to be seen.
*/
class DamagedPictures
{
public:
    struct Case
    {
        std::string name;
        std::string bytes;

        /** One of many cases that differ only in the offset of the damage. */
        bool oneOfEveryOffset = false;

        /** Cut short in its headers, or damaged so that the framework's decoder would fail or
            go outside its tables and buffers on it: no picture may come of it. */
        bool refused = false;
    };

    static bool isGif (const std::string& bytes) { return bytes.rfind ("GIF", 0) == 0; }

    /** A 32 x 16 baseline JPEG written by the framework's encoder. */
    static std::string wholeJpeg();

    /** A 32 x 16 JPEG of a kind the framework's encoder does not write, from libjpeg's. */
    static std::string otherJpeg (bool progressive, bool arithmetic);

    /** A grey progressive JPEG of this size in this many scans (at most 694), written by
        libjpeg's encoder: a few bytes a scan, and each scan a pass over the whole picture. */
    static std::string manyScansJpeg (int width, int height, int scans);

    /** A GIF with four colours, a transparent one and its pixels compressed: 8 x 6 unless
        given another size. */
    static std::string wholeGif (bool interlaced, int width = 8, int height = 6);

    /** Checks what came of a case: no picture when it is refused, else no picture or one of
        the size its header claims. Returns whether a picture came. */
    static bool checkOutcome (const Case&, const juce::Image& picture);

    /** An 8 x 6 PNG with an alpha channel, written by the framework's encoder. */
    static std::string wholePng();

    /** PNGs cut at every chunk boundary, without their end or with wrong checksums, with sizes
        and chunk lengths at 0, 2^31 - 1 and 2^32 - 1 (their checksums made right, so that only
        what they state is wrong), impossible formats, and the minimised fuzzing finds. */
    static std::vector<Case> pngs();

    static std::vector<Case> jpegs();
    static std::vector<Case> gifs();

    /** A GIF code: its value and the number of bits it is written with. */
    using Code = std::pair<int, int>;

    /** A GIF with the given frame size, code size byte and codes, the codes packed as a decoder
        reads them and split into data blocks of blockSize bytes. */
    static std::string gif (int frameWidth, int frameHeight, int codeSizeByte, const std::vector<Code>& codes,
                            size_t blockSize = 5);
};
