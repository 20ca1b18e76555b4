/*
 * Builds named cases of damaged PNG, JPEG and GIF bytes: small whole pictures, written by JUCE's
 * encoders, by libjpeg or by the local LZW encoder and GIF assembler, are cut short, have bytes
 * overwritten, have lengths, sizes or header fields rewritten, or get chunks and segments spliced
 * in. Parsers of PNG chunks and JPEG segments find the offsets where damage matters, and rebuilt
 * PNG chunks get correct checksums so that only the chosen field is wrong. A case added as refused
 * must not decode to a valid picture; checkOutcome checks that, and expects any picture that does
 * decode to have the size PictureSize::read claims from the same bytes.
 */
#include "support/DamagedPictures.h"
#include "support/Fixtures.h"
#include "web/PictureSize.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <map>
#include <tuple>

namespace
{
    using Case = DamagedPictures::Case;
    using Code = DamagedPictures::Code;

    // At least two lowercase hex digits for case names: 10 gives "0a" and 255 gives "ff".
    std::string hex (int value) { return juce::String::toHexString (value).paddedLeft ('0', 2).toStdString(); }

    // A case that may decode or fail; if it decodes, only its size is checked against the claimed
    // one.
    void add (std::vector<Case>& cases, std::string name, std::string bytes, bool oneOfEveryOffset = false)
    {
        cases.push_back ({ std::move (name), std::move (bytes), oneOfEveryOffset, false });
    }

    // A case whose bytes must not decode to a valid picture, as checkOutcome expects.
    void addRefused (std::vector<Case>& cases, std::string name, std::string bytes, bool oneOfEveryOffset = false)
    {
        cases.push_back ({ std::move (name), std::move (bytes), oneOfEveryOffset, true });
    }

    // Writes the low 16 bits high byte first, as JPEG stores its lengths and sizes: 0x1234 puts
    // 0x12 at at and 0x34 after it. Both bytes must already exist.
    void setBigEndian16 (std::string& bytes, size_t at, int value)
    {
        bytes[at] = (char) ((value >> 8) & 0xff);
        bytes[at + 1] = (char) (value & 0xff);
    }

    // Low byte first, as GIF stores its sizes: 0x0140 puts 0x40 then 0x01.
    void setLittleEndian16 (std::string& bytes, size_t at, int value)
    {
        bytes[at] = (char) (value & 0xff);
        bytes[at + 1] = (char) ((value >> 8) & 0xff);
    }

    /** Each offset in the headers and a few in the data: cut short there, and that byte
        inverted, set to 0x00 and set to 0xff. */
    void damageEveryOffset (std::vector<Case>& cases, const std::string& kind, const std::string& whole, size_t headerEnd)
    {
        // Offsets to damage: every header byte, eight spread through the data, then the last two
        // bytes.
        std::vector<size_t> offsets;

        for (size_t i = 0; i < headerEnd; ++i)
            offsets.push_back (i);

        const auto dataSize = whole.size() - headerEnd;

        // With headerEnd 100 and a 900-byte picture, dataSize is 800 and these are 100, 200 and so
        // on up to 800, the first being the first data byte.
        for (size_t i = 0; i < 8; ++i)
            offsets.push_back (headerEnd + i * dataSize / 8);

        // The last two bytes, where a JPEG has its end marker and a GIF built by gifFrom its empty
        // block and trailer.
        offsets.push_back (whole.size() - 2);
        offsets.push_back (whole.size() - 1);

        for (const auto at : offsets)
        {
            // Cut inside its headers, a picture must be refused; cut in its data, it may still
            // decode, so only the size check applies.
            if (at < headerEnd)
                addRefused (cases, kind + " cut at " + std::to_string (at), whole.substr (0, at), true);
            else
                add (cases, kind + " cut at " + std::to_string (at), whole.substr (0, at), true);

            // Each byte takes its inverse, 0x00 and 0xff, skipping any value it already holds:
            // 0x12 gives 0xed, 0x00 and 0xff. Overwritten bytes are not marked refused, since a
            // changed value may still be one the format allows.
            for (const int value : { (int) (~(juce::uint8) whole[at] & 0xff), 0x00, 0xff })
            {
                if ((juce::uint8) whole[at] == value)
                    continue;

                auto changed = whole;
                changed[at] = (char) value;
                add (cases, kind + " byte " + std::to_string (at) + " set to " + hex (value), changed, true);
            }
        }
    }

    //==============================================================================
    struct Segment
    {
        // Offset of the 0xff byte that opens the segment; marker is the byte after it and length
        // the big-endian field after that, which counts its own two bytes but not the marker.
        size_t at; // of its marker
        int marker;
        int length;
    };

    // The segments of a whole JPEG up to and including the first scan's header.
    std::vector<Segment> segmentsOf (const std::string& jpeg)
    {
        std::vector<Segment> segments;

        // Starts after the two start-of-image bytes and reads every marker as followed by a
        // length: APP0 at 2 of length 16 puts the next marker at 20. Stops after the scan header,
        // since coded data follows it, or when fewer than four bytes remain.
        for (size_t p = 2; p + 4 <= jpeg.size();)
        {
            const Segment s { p, (juce::uint8) jpeg[p + 1], ((juce::uint8) jpeg[p + 2] << 8) | (juce::uint8) jpeg[p + 3] };
            segments.push_back (s);
            p += 2 + (size_t) s.length;

            if (s.marker == 0xda)
                break;
        }

        return segments;
    }

    std::string markerName (int marker)
    {
        switch (marker)
        {
            case 0xc4: return "DHT";
            case 0xda: return "SOS";
            case 0xdb: return "DQT";
            case 0xe0: return "APP0";
            default: break;
        }

        // Other frame markers are named by their number, 0xc2 giving "SOF2"; anything else by its
        // hex, 0xfe giving "marker fe".
        return marker >= 0xc0 && marker <= 0xcf ? "SOF" + std::to_string (marker - 0xc0) : "marker " + hex (marker);
    }

    //==============================================================================
    // Codes written least significant bit first, as GIF packs them.
    std::string packed (const std::vector<Code>& codes)
    {
        std::string bytes;
        // Bits not yet written, least significant first; fewer than 8 remain between codes, so a
        // code of up to 12 bits fits.
        juce::uint32 pending = 0;
        int bits = 0;

        for (const auto& [value, width] : codes)
        {
            // Each value must fit its width, or its higher bits would land in the next code. Codes
            // 4, 0 and 5 of 3 bits make 324 after nine bits, writing 0x44 and leaving 1, which the
            // last step writes as 0x01.
            pending |= (juce::uint32) value << bits;
            bits += width;

            for (; bits >= 8; bits -= 8, pending >>= 8)
                bytes += (char) (pending & 0xff);
        }

        // A part byte left over is padded with zero bits.
        if (bits > 0)
            bytes += (char) (pending & 0xff);

        return bytes;
    }

    // A plain LZW encoder: the first code is a clear code, the last an end code.
    std::vector<Code> compressed (const std::vector<int>& pixels, int minimumSize)
    {
        // With minimumSize 2, clear is 4, end 5, the first free entry 6, and codes start 3 bits
        // wide. Pixels must not be empty and each must be below clear.
        const int clear = 1 << minimumSize;
        int next = clear + 2, width = minimumSize + 1;
        // Maps a string's code and the pixel that extends it to the code of the longer string.
        std::map<std::pair<int, int>, int> table;
        std::vector<Code> codes { { clear, width } };
        int prefix = pixels.front();

        for (size_t i = 1; i < pixels.size(); ++i)
        {
            const auto found = table.find ({ prefix, pixels[i] });

            // The longer string is already known, so keep extending it before writing anything.
            if (found != table.end())
            {
                prefix = found->second;
                continue;
            }

            // Write the longest known string, then store it extended by this pixel as a new entry.
            codes.push_back ({ prefix, width });

            if (next < 4096)
            {
                // With width 3, storing entry 8 makes next 9, past 1 << 3, so the following codes
                // are 4 bits. Once 4096 entries are used none is added and no clear code is sent,
                // so width stays at 12.
                table[{ prefix, pixels[i] }] = next++;

                // The decoder adds each entry one code later, so it widens one code later.
                if (next > (1 << width) && width < 12)
                    ++width;
            }

            // The unmatched pixel starts the next string.
            prefix = pixels[i];
        }

        // Flush the last string, then end with code clear + 1 at the current width.
        codes.push_back ({ prefix, width });
        codes.push_back ({ clear + 1, width });
        return codes;
    }

    std::vector<int> stripes (int width, int height)
    {
        std::vector<int> pixels;

        // Pixels pair up by column and shift one per row, cycling through colours 0 to 3: row 0 of
        // width 8 is 0 0 1 1 2 2 3 3, and row 1 is 1 1 2 2 3 3 0 0.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back ((x / 2 + y) % 4);

        return pixels;
    }

    struct GifLayout
    {
        // Screen and frame sizes go to separate descriptors, so they may disagree; codeSizeByte is
        // written as given, whatever codes follow.
        int screenWidth, screenHeight, frameWidth, frameHeight;
        bool interlaced;
        int codeSizeByte;
        std::string codeBytes;
        // Length of every data sub-block but perhaps the last; it must be 1 to 255, since 0 would
        // never advance and more would not fit the length byte.
        size_t blockSize;
    };

    std::string gifFrom (const GifLayout& g)
    {
        // Header, then four placeholder bytes for the screen width at offset 6 and height at
        // offset 8.
        std::string gif = "GIF89a";
        gif += std::string (4, '\0');
        setLittleEndian16 (gif, 6, g.screenWidth);
        setLittleEndian16 (gif, 8, g.screenHeight);
        // 0x81 marks a global table with size field 1, so 2 << 1 = 4 entries of three bytes;
        // background index and aspect ratio follow as zero.
        gif += { (char) 0x81, 0, 0 }; // a palette of four colours
        // Red, green, blue and black, three bytes each.
        gif += { (char) 0xff, 0, 0, 0, (char) 0xff, 0, 0, 0, (char) 0xff, 0, 0, 0 };
        // Graphic control block: size 4, flags with transparency on, a zero delay, index 3, then
        // its terminator.
        gif += { '!', (char) 0xf9, 4, 1, 0, 0, 3, 0 }; // colour 3 is transparent

        // 33, after the 13-byte header, 12-byte palette and 8-byte control block.
        const auto descriptor = gif.size();
        // Image descriptor: left and top of 0, width at +5 and height at +7, then flags where 0x40
        // marks interlacing and no local palette is set.
        gif += { ',', 0, 0, 0, 0, 0, 0, 0, 0, (char) (g.interlaced ? 0x40 : 0) };
        setLittleEndian16 (gif, descriptor + 5, g.frameWidth);
        setLittleEndian16 (gif, descriptor + 7, g.frameHeight);

        gif += (char) g.codeSizeByte;

        // Each sub-block is a length byte then up to blockSize bytes: 12 code bytes in blocks of 5
        // become blocks of 5, 5 and 2.
        for (size_t p = 0; p < g.codeBytes.size(); p += g.blockSize)
        {
            const auto block = g.codeBytes.substr (p, g.blockSize);
            gif += (char) block.size();
            gif += block;
        }

        // An empty sub-block ends the data, and ';' ends the file.
        gif += { 0, ';' };
        return gif;
    }

    // Channels of the JPEG test picture; within 32 x 16 each stays under 256, the largest being 31
    // * 8 = 248.
    juce::uint8 red (int x, int) { return (juce::uint8) (x * 8); }
    juce::uint8 green (int, int y) { return (juce::uint8) (y * 16); }
    juce::uint8 blue (int x, int y) { return (juce::uint8) ((x ^ y) * 8); }

    // Where a GIF's image data starts: after the code size byte.
    size_t gifDataStart (const std::string& gif) { return gif.find (',', 13 + 12 + 8) + 11; }
} // namespace

//==============================================================================
namespace
{
    juce::uint32 pngCrc (const std::string& bytes)
    {
        juce::uint32 crc = 0xffffffff;

        for (const auto c : bytes)
        {
            crc ^= (juce::uint8) c;

            // CRC-32 with the reflected polynomial PNG uses, one bit at a time: 0u - (crc & 1) is
            // all ones when the low bit is set and 0 otherwise, so the polynomial is applied only
            // then.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }

        return crc ^ 0xffffffff;
    }

    std::string bigEndian32 (juce::uint32 v)
    {
        // 0x0000000d gives the bytes 00 00 00 0d.
        return { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v };
    }

    /** A chunk with a stated length, its body and a right checksum. */
    std::string pngChunk (const std::string& type, const std::string& body, juce::uint32 statedLength)
    {
        // Length, type, body, then the CRC of type and body; the length is outside the CRC, so a
        // stated length that differs from the body keeps a right checksum and only disagrees with
        // where the next chunk begins.
        return bigEndian32 (statedLength) + type + body + bigEndian32 (pngCrc (type + body));
    }

    std::string pngChunk (const std::string& type, const std::string& body)
    {
        return pngChunk (type, body, (juce::uint32) body.size());
    }

    struct PngChunk
    {
        size_t start, end; // of the whole chunk, length to checksum
        std::string type, body;
    };

    std::vector<PngChunk> pngChunks (const std::string& png)
    {
        std::vector<PngChunk> chunks;

        // Chunks start after the 8-byte signature and each takes 12 + length bytes, so a 13-byte
        // IHDR at 8 ends at 33. Lengths are trusted, so this suits whole pictures; a stated length
        // past the end only shortens body through substr.
        for (size_t p = 8; p + 12 <= png.size();)
        {
            const auto length = ((size_t) (juce::uint8) png[p] << 24) | ((size_t) (juce::uint8) png[p + 1] << 16)
                                | ((size_t) (juce::uint8) png[p + 2] << 8) | (juce::uint8) png[p + 3];
            chunks.push_back ({ p, p + 12 + length, png.substr (p + 4, 4), png.substr (p + 8, length) });
            p += 12 + length;
        }

        return chunks;
    }

    /** The whole PNG with its header chunk's body changed at an offset, its checksum made right. */
    std::string withHeader (const std::string& png, size_t offset, const std::string& bytes)
    {
        // Takes the first chunk to be IHDR, whose body holds width at 0 and height at 4, then bit
        // depth, colour type, compression, filter and interlace at 8 to 12.
        const auto header = pngChunks (png).front();
        auto body = header.body;
        // Overwrites in place, keeping the body's length.
        body.replace (offset, bytes.size(), bytes);
        // The rebuilt chunk gets a fresh checksum, so only the chosen field is wrong.
        return png.substr (0, header.start) + pngChunk ("IHDR", body) + png.substr (header.end);
    }
} // namespace

std::string DamagedPictures::wholePng()
{
    // 8 x 6, column 0 fully transparent and the rest opaque; channels stay under 256, x * 30
    // peaking at 210 and y * 40 at 200.
    juce::Image image (juce::Image::ARGB, 8, 6, true);

    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 30), (juce::uint8) (y * 40), (juce::uint8) 200, (juce::uint8) (x == 0 ? 0 : 255)));

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

std::vector<Case> DamagedPictures::pngs()
{
    std::vector<Case> cases;
    const auto whole = wholePng();
    const auto chunks = pngChunks (whole);
    // The last chunk is taken as the end chunk.
    const auto& end = chunks.back();

    // Two stored pictures, added as cases that may decode.
    for (const auto* name : { "picture-png-without-iend.png", "picture-png-iend-bad-crc.png" })
    {
        const auto bytes = fixtureBytes (juce::String ("hostile/") + name);
        add (cases, name, { static_cast<const char*> (bytes.getData()), bytes.getSize() });
    }

    // Everything before the end chunk.
    add (cases, "png without its end", whole.substr (0, end.start));
    // Two whole pictures back to back.
    add (cases, "png with data after its end", whole + whole);

    for (const auto& chunk : chunks)
    {
        auto badChecksum = whole;
        // Flips bits in the checksum's last byte, so each chunk in turn has a wrong checksum while
        // the rest stay right.
        badChecksum[chunk.end - 1] ^= 0x55;
        add (cases, "png with a wrong " + chunk.type + " checksum", badChecksum);

        // Cuts around each chunk: just before it, at its start, after one byte of its length,
        // after its length, after its type, at its checksum and one byte short of its end. For the
        // header chunk at 8, the first lands in the signature.
        for (const auto cut : { chunk.start - 1, chunk.start, chunk.start + 1, chunk.start + 4, chunk.start + 8, chunk.end - 4, chunk.end - 1 })
            if (cut < whole.size())
                add (cases, "png cut at " + std::to_string (cut), whole.substr (0, cut), true);

        // The largest length PNG allows, two with the top bit set that it does not, and 1000 more
        // than the body; the checksum stays right for the body.
        for (const juce::uint32 length : { 0x7fffffffu, 0xffffffffu, 0x80000000u, (juce::uint32) chunk.body.size() + 1000 })
        {
            auto stated = whole;
            stated.replace (chunk.start, 4, bigEndian32 (length));
            add (cases, "png " + chunk.type + " stating " + std::to_string (length) + " bytes", stated);
        }
    }

    // Ancillary chunks before the pixels, stating what they do not hold, and a great many
    // empty ones.
    const auto pixels = chunks[1].start;

    // A text chunk with a right checksum that states far more bytes than the file has.
    for (const juce::uint32 length : { 0x7fffffffu, 0xffffffffu })
        add (cases, "png text chunk stating " + std::to_string (length) + " bytes",
             whole.substr (0, pixels) + pngChunk ("tEXt", "Title\0x", length) + whole.substr (pixels));

    std::string manyEmpty;

    // 20000 chunks of 12 bytes each, 240000 bytes with no content.
    for (int i = 0; i < 20000; ++i)
        manyEmpty += pngChunk ("tEXt", {});

    add (cases, "png with 20000 empty text chunks", whole.substr (0, pixels) + manyEmpty + whole.substr (pixels));
    // Keeps only what precedes the second chunk, then one 64-byte pixel chunk of filler and an end
    // chunk.
    add (cases, "png with pixels that do not inflate", whole.substr (0, pixels) + pngChunk ("IDAT", std::string (64, '\xa5')) + pngChunk ("IEND", {}));

    // Sizes no picture of a reply may have, and header fields the format does not allow.
    for (const auto& [width, height] : { std::pair<juce::uint32, juce::uint32> { 0, 6 }, { 8, 0 }, { 0x7fffffff, 1 }, { 1, 0x7fffffff },
                                         { 0xffffffff, 1 }, { 0x80000000, 0x80000000 }, { 4097, 4097 }, { 65536, 65536 } })
        addRefused (cases, "png claiming " + std::to_string (width) + " x " + std::to_string (height),
                    withHeader (whole, 0, bigEndian32 (width) + bigEndian32 (height)));

    // IHDR fields set one byte at a time to values PNG does not allow: bit depth must be 1, 2, 4,
    // 8 or 16, colour type 0, 2, 3, 4 or 6, compression and filter 0, and interlace 0 or 1.
    for (const auto& [offset, value, what] : { std::tuple<size_t, int, const char*> { 8, 0, "bit depth 0" }, { 8, 3, "bit depth 3" },
                                               { 8, 255, "bit depth 255" }, { 9, 1, "colour type 1" }, { 9, 7, "colour type 7" },
                                               { 10, 1, "compression 1" }, { 11, 1, "filter 1" }, { 12, 2, "interlace 2" } })
        addRefused (cases, std::string ("png with ") + what, withHeader (whole, offset, std::string (1, (char) value)));

    return cases;
}

namespace
{
    /** A JPEG written by libjpeg's encoder, whose own error handler ends the program (which
        fails the test): its defaults changed by configure, each row filled by fillRow. */
    std::string libjpegEncoded (int width, int height, J_COLOR_SPACE space, int components,
                                const std::function<void (jpeg_compress_struct&)>& configure,
                                const std::function<void (int y, JSAMPLE* row)>& fillRow)
    {
        // The error manager must be set before jpeg_create_compress runs.
        jpeg_compress_struct info {};
        jpeg_error_mgr errors {};
        info.err = jpeg_std_error (&errors);
        jpeg_create_compress (&info);

        // jpeg_mem_dest has libjpeg allocate and grow the buffer; it is released with free once
        // the struct is destroyed.
        unsigned char* out = nullptr;
        unsigned long outSize = 0;
        jpeg_mem_dest (&info, &out, &outSize);

        info.image_width = (JDIMENSION) width;
        info.image_height = (JDIMENSION) height;
        info.input_components = components;
        info.in_color_space = space;
        // in_color_space must be set before jpeg_set_defaults, which picks its defaults from it;
        // configure runs after so its changes are not overwritten.
        jpeg_set_defaults (&info);
        configure (info);
        jpeg_start_compress (&info, TRUE);

        // One row, reused: fillRow must write all width * components samples each time.
        std::vector<JSAMPLE> row ((size_t) (width * components));

        for (int y = 0; y < height; ++y)
        {
            fillRow (y, row.data());
            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines (&info, rows, 1);
        }

        // outSize holds the full length only after finishing.
        jpeg_finish_compress (&info);
        // Copied out before the buffer is freed.
        std::string bytes (reinterpret_cast<const char*> (out), outSize);
        jpeg_destroy_compress (&info);
        std::free (out);
        return bytes;
    }
} // namespace

std::string DamagedPictures::wholeJpeg()
{
    // 32 x 16 with no alpha, pixels from red, green and blue, encoded by JUCE's JPEG format.
    juce::Image image (juce::Image::RGB, 32, 16, false);

    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixelAt (x, y, juce::Colour (red (x, y), green (x, y), blue (x, y)));

    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (image, out);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

std::string DamagedPictures::otherJpeg (bool progressive, bool arithmetic)
{
    // jpeg_simple_progression builds a progressive scan script; it runs inside configure, after
    // the defaults are set.
    const auto configure = [&] (jpeg_compress_struct& info) {
        if (progressive)
            jpeg_simple_progression (&info);

        info.arith_code = arithmetic ? TRUE : FALSE;
    };

    // RGB samples interleaved, pixel x taking row[3x] to row[3x + 2]: the same picture as
    // wholeJpeg.
    const auto fill = [] (int y, JSAMPLE* row) {
        for (int x = 0; x < 32; ++x)
        {
            row[x * 3] = red (x, y);
            row[x * 3 + 1] = green (x, y);
            row[x * 3 + 2] = blue (x, y);
        }
    };

    return libjpegEncoded (32, 16, JCS_RGB, 3, configure, fill);
}

std::string DamagedPictures::manyScansJpeg (int width, int height, int scans)
{
    // One DC scan plus at most 11 scans, bits 10 to 0, for each of the 63 AC coefficients: 1 + 63
    // * 11 = 694.
    jassert (scans >= 1 && scans <= 1 + 63 * 11);

    // Grey all over: the scans carry almost no data, so the file stays small however many
    // passes over the picture they ask for. The DC coefficients come in one scan, then each AC
    // coefficient in its own scans, by successive approximation from a bit position of up to
    // 10 down to 0, spread evenly.
    std::vector<jpeg_scan_info> script { { 1, { 0 }, 0, 0, 0, 0 } };
    // Each script entry is one component, component 0, first and last coefficient, then the high
    // and low bit positions; the first is the DC scan of all bits.
    const auto acScans = scans - 1;

    for (int k = 1; k <= 63; ++k)
    {
        // The first acScans % 63 coefficients get one scan more: 100 scans leave 99, so
        // coefficients 1 to 36 get two and 37 to 63 one. With fewer than 63 AC scans, coefficients
        // past acScans get none.
        const auto scansOfK = acScans / 63 + (k <= acScans % 63 ? 1 : 0);

        for (int i = 0; i < scansOfK; ++i)
        {
            // A coefficient's first scan sends bits from al upward with Ah 0, and each later one a
            // bit lower with Ah the previous Al: three scans give (0, 2), (2, 1), (1, 0).
            const auto al = scansOfK - 1 - i;
            script.push_back ({ 1, { 0 }, k, k, i == 0 ? 0 : al + 1, al });
        }
    }

    const auto configure = [&] (jpeg_compress_struct& info) {
        // Points into script, which lives until this function returns, after encoding.
        info.scan_info = script.data();
        info.num_scans = (int) script.size();
        info.optimize_coding = FALSE;
    };

    // Every sample 128, one component per pixel.
    const auto fill = [width] (int, JSAMPLE* row) { std::fill (row, row + width, (JSAMPLE) 128); };
    return libjpegEncoded (width, height, JCS_GRAYSCALE, 1, configure, fill);
}

std::vector<DamagedPictures::Case> DamagedPictures::jpegs()
{
    const auto whole = wholeJpeg();
    // Segments up to the scan header; the last is taken as that header, so headerEnd is where the
    // coded data starts.
    const auto segments = segmentsOf (whole);
    const auto& scan = segments.back();
    const auto headerEnd = scan.at + 2 + (size_t) scan.length;

    std::vector<Case> cases;
    // The intact picture must decode.
    add (cases, "whole jpeg", whole);
    damageEveryOffset (cases, "jpeg", whole, headerEnd);

    for (const auto& s : segments)
    {
        // Each segment's length field rewritten: 0 and 1 are shorter than the field itself, 2 an
        // empty segment, 3 a single byte, and 0xffff far past the end.
        for (const int length : { 0, 1, 2, 3, 0xffff })
        {
            auto changed = whole;
            setBigEndian16 (changed, s.at + 2, length);
            add (cases, "jpeg " + markerName (s.marker) + " at " + std::to_string (s.at) + " of length " + std::to_string (length), changed);
        }
    }

    // A comment segment in front of the rest, of each odd length.
    for (const int length : { 0, 1, 2, 3, 0xffff })
    {
        // A comment marker, two length bytes and two text bytes; none of these lengths is 4, which
        // would cover them exactly.
        std::string comment { (char) 0xff, (char) 0xfe, 0, 0, 'h', 'i' };
        setBigEndian16 (comment, 2, length);
        // Inserted right after the two start-of-image bytes.
        add (cases, "jpeg with a comment of length " + std::to_string (length), whole.substr (0, 2) + comment + whole.substr (2));
    }

    // The baseline frame header, whose marker byte and sizes are rewritten below.
    const auto frame = std::find_if (segments.begin(), segments.end(), [] (const Segment& s) { return s.marker == 0xc0; });
    jassert (frame != segments.end());

    // The same data under other kinds of frame: extended, progressive, lossless, hierarchical
    // and arithmetic; each also cut short in its data.
    for (const int marker : { 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf })
    {
        auto changed = whole;
        // Only the marker byte changes: the tables and baseline-coded data stay, under a frame
        // that declares another coding.
        changed[frame->at + 1] = (char) marker;

        // libjpeg reads neither lossless nor hierarchical pictures.
        if (marker == 0xc3 || (marker >= 0xc5 && marker <= 0xc7) || marker >= 0xcb)
            addRefused (cases, "jpeg with a " + markerName (marker) + " frame", changed);
        else
            add (cases, "jpeg with a " + markerName (marker) + " frame", changed);

        // One byte into the data, halfway through it and before the last two bytes; these cuts are
        // not marked refused.
        for (const auto at : { headerEnd + 1, headerEnd + (whole.size() - headerEnd) / 2, whole.size() - 2 })
            add (cases, "jpeg with a " + markerName (marker) + " frame cut at " + std::to_string (at), changed.substr (0, at));
    }

    // Frame sizes: none, too big for the gate, and big with the data of a small picture.
    for (const auto& [width, height] : { std::pair<int, int> { 0, 16 }, { 32, 0 }, { 0, 0 }, { 0xffff, 0xffff }, { 4097, 4096 },
                                         { 4096, 4096 }, { 0xffff, 1 }, { 1, 0xffff }, { 1, 1 }, { 33, 17 } })
    {
        auto changed = whole;
        // The frame header holds marker, length and precision, then height at +5 and width at +7:
        // 4097 x 4096 writes 0x1000 then 0x1001.
        setBigEndian16 (changed, frame->at + 5, height);
        setBigEndian16 (changed, frame->at + 7, width);
        add (cases, "jpeg of " + std::to_string (width) + " x " + std::to_string (height), changed);
    }

    // Whole and cut short at many points: progressive, arithmetic, and both.
    for (const auto& [progressive, arithmetic] : { std::pair<bool, bool> { true, false }, { false, true }, { true, true } })
    {
        // The same pixels, coded by libjpeg.
        const auto other = otherJpeg (progressive, arithmetic);
        const std::string kind = std::string (progressive ? "progressive " : "") + (arithmetic ? "arithmetic " : "") + "jpeg";
        add (cases, "whole " + kind, other);

        // About 40 cuts evenly spaced: a 1200-byte picture is cut at 2, 32, 62 and so on. It must
        // be at least 40 bytes, or the step would be 0.
        for (size_t at = 2; at < other.size(); at += other.size() / 40)
            add (cases, kind + " cut at " + std::to_string (at), other.substr (0, at));

        // Also cut just before its last two bytes.
        add (cases, kind + " cut at " + std::to_string (other.size() - 2), other.substr (0, other.size() - 2));
    }

    // A Huffman table whose counts add up to more values than a table holds.
    for (const auto& s : segments)
    {
        if (s.marker != 0xc4)
            continue;

        auto changed = whole;
        // Counts follow the marker, length and class byte, at +5 to +20; 16 counts of 255 make
        // 4080 values, where a table holds at most 256.
        for (size_t i = 0; i < 16; ++i)
            changed[s.at + 5 + i] = (char) 0xff;
        addRefused (cases, "jpeg DHT at " + std::to_string (s.at) + " counting 4080 values", changed);
    }

    return cases;
}

//==============================================================================
std::string DamagedPictures::wholeGif (bool interlaced, int width, int height)
{
    // Screen and frame the same size, stripes compressed with code size 2 and packed in blocks of
    // 5. Interlaced only sets the descriptor flag; the codes stay the same.
    return gifFrom ({ width, height, width, height, interlaced, 2, packed (compressed (stripes (width, height), 2)), 5 });
}

std::string DamagedPictures::gif (int frameWidth, int frameHeight, int codeSizeByte, const std::vector<Code>& codes, size_t blockSize)
{
    // Codes written as given at the given code size byte, so the stream need not match it.
    return gifFrom ({ frameWidth, frameHeight, frameWidth, frameHeight, false, codeSizeByte, packed (codes), blockSize });
}

std::vector<DamagedPictures::Case> DamagedPictures::gifs()
{
    std::vector<Case> cases;

    for (const bool interlaced : { false, true })
    {
        // Every byte up to and including the code size byte counts as header, so cuts there are
        // refused.
        const auto whole = wholeGif (interlaced);
        const std::string kind = interlaced ? "interlaced gif" : "gif";
        add (cases, "whole " + kind, whole);
        damageEveryOffset (cases, kind, whole, gifDataStart (whole));
    }

    // 48 pixels of 8 x 6, coded once and reused below.
    const auto pixels = stripes (8, 6);
    const auto codes = compressed (pixels, 2);
    const auto codeBytes = packed (codes);

    // A 2 x 2 screen around an 8 x 6 frame, then a screen of 0 x 0.
    add (cases, "gif whose frame is larger than its screen", gifFrom ({ 2, 2, 8, 6, false, 2, codeBytes, 5 }));
    add (cases, "gif whose screen has no size", gifFrom ({ 0, 0, 8, 6, false, 2, codeBytes, 5 }));
    // One code byte per block, then all of them in a single block.
    add (cases, "gif in blocks of one byte", gifFrom ({ 8, 6, 8, 6, false, 2, codeBytes, 1 }));
    add (cases, "gif in one block", gifFrom ({ 8, 6, 8, 6, false, 2, codeBytes, 255 }));

    for (const auto& [width, height] : { std::pair<int, int> { 0, 6 }, { 8, 0 }, { 0, 0 }, { 0xffff, 0xffff }, { 4097, 4096 }, { 1, 1 }, { 9, 6 } })
        add (cases, "gif of " + std::to_string (width) + " x " + std::to_string (height), gifFrom ({ 8, 6, width, height, false, 2, codeBytes, 5 }));

    // The code size byte out of the range of the codes' table; 8 bits is the largest there is.
    for (const int size : { 0, 1, 8, 9, 11, 12, 13, 14, 16, 20, 31, 32, 255 })
    {
        // At 8 the codes are made again with an 8-bit minimum, so the stream fits its size; other
        // sizes keep codes made for 2 and are refused.
        if (size == 8)
            add (cases, "gif with a code size of 8", gif (8, 6, size, compressed (pixels, 8)));
        else
            addRefused (cases, "gif with a code size of " + std::to_string (size), gif (8, 6, size, codes));
    }

    // Code streams that no encoder writes. Clear is 4, end is 5, and the first free entry 6.
    const std::pair<const char*, std::vector<Code>> streams[] = {
        { "an end code first", { { 4, 3 }, { 5, 3 } } },
        { "no clear code", { { 0, 3 }, { 1, 3 }, { 6, 3 }, { 5, 3 } } },
        { "a free entry first", { { 4, 3 }, { 7, 3 }, { 5, 3 } } },
        { "a code beyond the next free entry", { { 4, 3 }, { 0, 3 }, { 7, 3 }, { 5, 3 } } },
        { "two entries that refer to each other", { { 4, 3 }, { 7, 3 }, { 6, 3 }, { 7, 3 }, { 6, 4 }, { 7, 4 }, { 5, 4 } } },
        { "a code that refers to itself", { { 4, 3 }, { 0, 3 }, { 7, 3 }, { 6, 3 }, { 7, 4 }, { 5, 4 } } },
        { "two clear codes mid-way", { { 4, 3 }, { 0, 3 }, { 1, 3 }, { 4, 3 }, { 4, 3 }, { 2, 3 }, { 5, 3 } } },
        { "an end code after a clear code", { { 4, 3 }, { 0, 3 }, { 4, 3 }, { 5, 3 } } },
        { "an end code before the last pixel", { { 4, 3 }, { 0, 3 }, { 1, 3 }, { 5, 3 } } },
        { "no codes", {} },
    };

    // Each stream is packed with its widths: "a free entry first" is clear 4, then 7, which no
    // entry holds yet, then end 5, packed as 0x7c 0x01. "No codes" leaves the data empty.
    for (const auto& [what, stream] : streams)
    {
        addRefused (cases, std::string ("gif with ") + what, gif (8, 6, 2, stream));

        // In a frame of millions of pixels, a decoder that reads on past the codes reads far.
        addRefused (cases, std::string ("large gif with ") + what, gif (4000, 4000, 2, stream));
    }

    // A large frame whose codes are cut short in a block, or end early.
    const auto large = gif (4000, 4000, 2, compressed (stripes (4000, 2), 2), 255);
    // Codes for only two rows of 4000 pixels under a 4000 x 4000 frame; the cuts keep just the
    // first block's length byte, stop 300 bytes into the data, halfway, or before the last three
    // bytes.
    for (const auto at : { gifDataStart (large) + 1, gifDataStart (large) + 300, large.size() / 2, large.size() - 3 })
        addRefused (cases, "large gif cut at " + std::to_string (at), large.substr (0, at));
    // Uncut, it still covers two of 4000 rows, so it must be refused.
    addRefused (cases, "large gif with two rows of codes", large);

    return cases;
}

bool DamagedPictures::checkOutcome (const Case& c, const juce::Image& picture)
{
    // Any case may fail to decode; a refused one must.
    EXPECT_FALSE (c.refused && picture.isValid()) << c.name;

    if (! picture.isValid())
        return false;

    // A size read straight from the bytes must exist whenever a picture decoded, and match its
    // bounds as width x and height y at the origin.
    const auto claimed = PictureSize::read (c.bytes.data(), c.bytes.size());
    EXPECT_TRUE (claimed.has_value()) << c.name;

    if (claimed.has_value())
    {
        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (claimed->x, claimed->y)) << c.name;
    }

    return true;
}
