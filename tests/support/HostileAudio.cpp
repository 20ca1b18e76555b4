/*
 * Builds WAV and AIFF files in memory whose headers state more than their bytes hold, for readers
 * to be tested against. Small helpers write integers little- or big-endian and join blocks,
 * chunk() frames a body with its id and stated length, and wav() and aiff() wrap chunks into a
 * small whole file of zero samples. family() starts from the fuzzing fixtures, then adds cases
 * built on those whole files: chunk lengths and counts pushed to 2^31 - 1, 2^32 - 1 or past the
 * end, impossible formats, header fields patched in place, and cuts beside every top-level chunk
 * boundary. No state is kept between calls, so each call builds every case again.
 */
#include "support/HostileAudio.h"
#include "support/Fixtures.h"

#include <cstring>
#include <tuple>

namespace
{
    // These are int64 so that le32 and be32 receive them without overflowing int. Those helpers
    // then write only the low 32 bits, so maxUnsigned32 comes out as ff ff ff ff.
    constexpr juce::int64 maxSigned32 = 0x7fffffff, maxUnsigned32 = 0xffffffff;

    juce::MemoryBlock bytesOf (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;

        for (auto v : values)
            block.append (&v, 1); // the low byte: little-endian

        return block;
    }

    juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryBlock all;

        for (const auto& p : parts)
            all.append (p.getData(), p.getSize());

        return all;
    }

    // For example, le16 (0x1234) gives 34 12 and be16 (0x1234) gives 12 34, because bytesOf keeps
    // only the low byte of each shifted value.
    juce::MemoryBlock le16 (int v) { return bytesOf ({ v, v >> 8 }); }
    juce::MemoryBlock le32 (juce::int64 v) { return bytesOf ({ (int) v, (int) (v >> 8), (int) (v >> 16), (int) (v >> 24) }); }
    juce::MemoryBlock be16 (int v) { return bytesOf ({ v >> 8, v }); }
    juce::MemoryBlock be32 (juce::int64 v) { return bytesOf ({ (int) (v >> 24), (int) (v >> 16), (int) (v >> 8), (int) v }); }
    // The terminating zero is not copied, so text ("RIFF") is exactly four bytes.
    juce::MemoryBlock text (const char* t) { return { t, std::strlen (t) }; }
    juce::MemoryBlock zeros (size_t n) { return juce::MemoryBlock (n, true); }

    // Takes the bytes by value and returns the patched copy. A patch that would run past the end
    // leaves the copy unchanged instead of growing it.
    juce::MemoryBlock withByteAt (juce::MemoryBlock bytes, size_t offset, const juce::MemoryBlock& patch)
    {
        if (offset + patch.getSize() <= bytes.getSize())
            bytes.copyFrom (patch.getData(), (int) offset, patch.getSize());

        return bytes;
    }

    // 8000 Hz as the 80-bit extended number AIFF writes.
    juce::MemoryBlock extended8000() { return bytesOf ({ 0x40, 0x0b, 0xfa, 0, 0, 0, 0, 0, 0, 0 }); }

    // The fields are written in the order of a WAV "fmt " body. The byte rate is derived as rate *
    // blockAlign, so 8000 Hz with 2-byte frames gives 16000.
    juce::MemoryBlock wavFormat (int tag, int channels, juce::int64 rate, int blockAlign, int bits)
    {
        return join ({ le16 (tag), le16 (channels), le32 (rate), le32 (rate * blockAlign), le16 (blockAlign), le16 (bits) });
    }

    // The RIFF length counts everything after itself, including "WAVE". A negative dataLength lets
    // chunk() state the true size of the data.
    juce::MemoryBlock wavFile (const juce::MemoryBlock& format, const juce::MemoryBlock& middle, const juce::MemoryBlock& data,
                               juce::int64 dataLength = -1)
    {
        const auto body = join ({ text ("WAVE"), HostileAudio::chunk ("fmt ", format), middle, HostileAudio::chunk ("data", data, dataLength) });
        return join ({ text ("RIFF"), le32 ((juce::int64) body.getSize()), body });
    }

    // The frame count is written as a full 32-bit value, so a huge count reaches the file
    // unchanged.
    juce::MemoryBlock aiffCommon (int channels, juce::int64 frames, int bits)
    {
        return join ({ be16 (channels), be32 (frames), be16 (bits), extended8000() });
    }

    // Two zero 32-bit fields come before the sound bytes inside "SSND". With an 18-byte "COMM"
    // body they sit at offsets 46 and 50, which family() patches. The kind parameter switches the
    // form type, for example to "AIFC".
    juce::MemoryBlock aiffFile (const juce::MemoryBlock& common, const juce::MemoryBlock& middle, const juce::MemoryBlock& sound,
                                juce::int64 soundLength = -1, const char* kind = "AIFF")
    {
        const auto body = join ({ text (kind), HostileAudio::chunk ("COMM", common, -1, true), middle,
                                  HostileAudio::chunk ("SSND", join ({ be32 (0), be32 (0), sound }), soundLength, true) });
        return join ({ text ("FORM"), be32 ((juce::int64) body.getSize()), body });
    }

    /** Where each chunk of a RIFF or FORM file starts and ends, as the file's own lengths say. */
    std::vector<size_t> chunkBoundaries (const juce::MemoryBlock& file, bool bigEndian)
    {
        // Entries 4, 8 and 12 are the ends of the outer id, its length field and the form type.
        std::vector<size_t> ends { 4, 8, 12 };
        const auto* b = static_cast<const juce::uint8*> (file.getData());

        // Only top-level chunks are walked, and only while a full 8-byte header fits. Each step
        // records the ends of the chunk's id and length field, then skips the body and its pad
        // byte. For example, a WAV "fmt " chunk at 12 with length 16 adds 16, 20 and 36. A stated
        // length past the end pushes p beyond the file and ends the loop.
        for (size_t p = 12; p + 8 <= file.getSize();)
        {
            const auto length = bigEndian ? ((size_t) b[p + 4] << 24 | (size_t) b[p + 5] << 16 | (size_t) b[p + 6] << 8 | b[p + 7])
                                          : ((size_t) b[p + 7] << 24 | (size_t) b[p + 6] << 16 | (size_t) b[p + 5] << 8 | b[p + 4]);
            ends.push_back (p + 4);
            ends.push_back (p + 8);
            p += 8 + length + (length & 1);
            ends.push_back (p);
        }

        return ends;
    }

    // Each boundary yields three cuts: one byte before it, at it, and one byte after it. Cuts of 0
    // and of the whole size are dropped, so neither an empty file nor the uncut file becomes a
    // case.
    void addCutsAtEveryChunkBoundary (std::vector<HostileAudio::Case>& cases, const juce::String& stem, const juce::String& extension,
                                      const juce::MemoryBlock& whole, bool bigEndian)
    {
        for (const auto end : chunkBoundaries (whole, bigEndian))
            for (const auto cut : { end - 1, end, end + 1 })
                if (cut > 0 && cut < whole.getSize())
                    cases.push_back ({ stem + " cut at " + juce::String ((int) cut) + extension, juce::MemoryBlock (whole.getData(), cut) });
    }
} // namespace

// The pad byte for an odd body is appended but not counted in the stated length. For example,
// "Title" gives 8 + 5 + 1 = 14 bytes with length 5. A stated length that is not negative is
// written as given, whatever the body holds.
juce::MemoryBlock HostileAudio::chunk (const char* id, const juce::MemoryBlock& body, juce::int64 statedLength, bool bigEndian)
{
    const auto length = statedLength < 0 ? (juce::int64) body.getSize() : statedLength;
    auto bytes = join ({ text (id), bigEndian ? be32 (length) : le32 (length), body });

    if ((body.getSize() & 1) != 0)
        bytes.append ("", 1);

    return bytes;
}

juce::MemoryBlock HostileAudio::wav (int samples, const juce::MemoryBlock& chunksBeforeData)
{
    // Block align 2 matches one 16-bit channel, so the data is samples * 2 zero bytes.
    return wavFile (wavFormat (1, 1, 8000, 2, 16), chunksBeforeData, zeros ((size_t) samples * 2));
}

juce::MemoryBlock HostileAudio::aiff (int samples, const juce::MemoryBlock& chunksBeforeData)
{
    return aiffFile (aiffCommon (1, samples, 16), chunksBeforeData, zeros ((size_t) samples * 2));
}

std::vector<HostileAudio::Case> HostileAudio::family()
{
    std::vector<Case> cases;

    // These are the minimised finds, read from the fixtures' "hostile/" folder under their own
    // names.
    for (const auto* name : { "wav-smpl-million-loops.wav", "wav-cue-huge-length.wav", "wav-bext-huge-length.wav",
                              "aiff-frame-wider-than-buffer-hang.aiff", "aiff-zero-frame-size-divide-by-zero.aiff" })
        cases.push_back ({ name, fixtureBytes (juce::String ("hostile/") + name) });

    // 100000 runs past the end of an 800-sample file without wrapping. maxUnsigned32 - 7 is
    // 0xfffffff8, which gives 0 when a 32-bit sum adds an 8-byte header to it.
    const juce::int64 hugeLengths[] { maxSigned32, maxUnsigned32, maxUnsigned32 - 7, 100000 };
    const juce::int64 hugeCounts[] { maxSigned32, maxUnsigned32, 1000000 };
    const auto samples = 800;
    // 800 16-bit samples make 1600 zero bytes.
    const auto data = zeros (samples * 2);

    // Every chunk that a WAV reader interprets, its length stated past the end and wrapping, in
    // front of the samples and behind them.
    for (const auto* id : { "smpl", "cue ", "bext", "LIST", "inst", "acid", "iXML", "axml", "cart", "ds64", "fact", "JUNK", "id3 " })
    {
        // Each of the 13 ids gets 4 lengths in 2 places, which makes 104 cases. The body is 40
        // zero bytes whatever length is stated. The "after" copy sits outside the RIFF length,
        // behind a complete file.
        for (const auto length : hugeLengths)
        {
            const auto c = chunk (id, zeros (40), length);
            cases.push_back ({ juce::String (id).trim() + " length " + juce::String (length) + " before.wav", wav (samples, c) });
            cases.push_back ({ juce::String (id).trim() + " length " + juce::String (length) + " after.wav", join ({ wav (samples), c }) });
        }
    }

    // Counts inside chunks that fit: loops, cue points, list entries.
    for (const auto count : hugeCounts)
    {
        const auto countText = juce::String (count);
        // The count follows 28 zero bytes, and after it come 4 more zero bytes and 24 bytes of
        // room for a single loop, so the count claims far more than the chunk holds.
        cases.push_back ({ "smpl loops " + countText + ".wav", wav (samples, chunk ("smpl", join ({ zeros (28), le32 (count), zeros (4), zeros (24) }))) });
        cases.push_back ({ "cue points " + countText + ".wav", wav (samples, chunk ("cue ", join ({ le32 (count), zeros (24) }))) });
        cases.push_back ({ "adtl entry " + countText + ".wav", wav (samples, chunk ("LIST", join ({ text ("adtl"), text ("labl"), le32 (count), zeros (8) }))) });
        cases.push_back ({ "info entry " + countText + ".wav", wav (samples, chunk ("LIST", join ({ text ("INFO"), text ("INAM"), le32 (count), text ("name") }))) });
        // The data chunk states count bytes while holding 1600.
        cases.push_back ({ "data length " + countText + ".wav", wavFile (wavFormat (1, 1, 8000, 2, 16), {}, data, count) });
        // be16 keeps only the low 16 bits of the count. Both 32-bit maxima become 0xffff, and
        // 1000000 (0xf4240) becomes 0x4240, which is 16960.
        cases.push_back ({ "marks " + countText + ".aiff", aiff (samples, chunk ("MARK", join ({ be16 ((int) count), zeros (16) }), -1, true)) });
        cases.push_back ({ "comments " + countText + ".aiff", aiff (samples, chunk ("COMT", join ({ be16 ((int) count), zeros (16) }), -1, true)) });
        cases.push_back ({ "frames " + countText + ".aiff", aiffFile (aiffCommon (1, count, 16), {}, data) });
        // Here the frame count stays honest at 800 while the "SSND" length states count.
        cases.push_back ({ "sound length " + countText + ".aiff", aiffFile (aiffCommon (1, samples, 16), {}, data, count) });
    }

    // Formats that no reader can take: no channels or 65535, samples of 0 bits or of thousands,
    // a zero frame size, a zero or huge rate.
    struct Format
    {
        const char* what;
        int tag, channels;
        juce::int64 rate;
        int blockAlign, bits;
    };

    // "30000 bits" keeps its frame consistent: 2 channels of 30000 bits make 7500 bytes, which is
    // its block align. The other formats change one field of the 16-bit mono format used by wav().
    for (const auto& f : { Format { "no channels", 1, 0, 8000, 2, 16 }, Format { "65535 channels", 1, 65535, 8000, 2, 16 },
                           Format { "0 bits", 1, 1, 8000, 2, 0 }, Format { "65535 bits", 1, 1, 8000, 2, 65535 },
                           Format { "30000 bits", 1, 2, 8000, 7500, 30000 }, Format { "zero frame", 1, 1, 8000, 0, 16 },
                           Format { "zero rate", 1, 1, 0, 2, 16 }, Format { "huge rate", 1, 1, maxUnsigned32, 2, 16 },
                           Format { "float 16 bits", 3, 1, 8000, 2, 16 }, Format { "extensible short", 0xfffe, 1, 8000, 2, 16 },
                           Format { "unknown tag", 0x1234, 1, 8000, 2, 16 } })
        cases.push_back ({ juce::String ("format ") + f.what + ".wav", wavFile (wavFormat (f.tag, f.channels, f.rate, f.blockAlign, f.bits), {}, data) });

    // Each format goes out twice: once as plain AIFF and once as AIFC, whose "COMM" adds the
    // compression id "NONE" and two zero bytes.
    for (const auto& [what, channels, bits] : { std::tuple<const char*, int, int> { "no channels", 0, 16 }, { "65535 channels", 65535, 16 },
                                                { "0 bits", 1, 0 }, { "30000 bits", 2, 30000 }, { "65535 bits", 1, 65535 }, { "43 channels 1 bit", 43, 1 } })
    {
        cases.push_back ({ juce::String ("common ") + what + ".aiff", aiffFile (aiffCommon (channels, samples, bits), {}, data) });
        cases.push_back ({ juce::String ("common ") + what + ".aifc", aiffFile (join ({ aiffCommon (channels, samples, bits), text ("NONE"), zeros (2) }), {}, data, -1, "AIFC") });
    }

    // Lengths of the format chunks and of the whole file that wrap round or run past the end.
    for (const auto length : hugeLengths)
    {
        const auto lengthText = juce::String (length);
        // The offsets follow from the fixed layout: 4 is the RIFF or FORM length, 16 is the length
        // of the first chunk ("fmt " or "COMM"), and 46 and 50 are the two fields that open the
        // "SSND" body.
        cases.push_back ({ "fmt length " + lengthText + ".wav", withByteAt (wav (samples), 16, le32 (length)) });
        cases.push_back ({ "riff length " + lengthText + ".wav", withByteAt (wav (samples), 4, le32 (length)) });
        cases.push_back ({ "comm length " + lengthText + ".aiff", withByteAt (aiff (samples), 16, be32 (length)) });
        cases.push_back ({ "form length " + lengthText + ".aiff", withByteAt (aiff (samples), 4, be32 (length)) });
        cases.push_back ({ "ssnd offset " + lengthText + ".aiff", withByteAt (aiff (samples), 46, be32 (length)) });
        cases.push_back ({ "ssnd block " + lengthText + ".aiff", withByteAt (aiff (samples), 50, be32 (length)) });
    }

    // A file with the chunks readers interpret, cut at every chunk boundary and beside it.
    const auto info = chunk ("LIST", join ({ text ("INFO"), chunk ("INAM", text ("Title")), chunk ("IART", text ("Artist")) }));
    const auto loops = chunk ("smpl", join ({ zeros (28), le32 (1), zeros (4), zeros (24) }));
    const auto cue = chunk ("cue ", join ({ le32 (1), zeros (24) }));
    addCutsAtEveryChunkBoundary (cases, "rich", ".wav", join ({ wav (samples, join ({ info, loops, cue, chunk ("bext", zeros (602)) })) }), false);
    // The odd-length "MARK" and "NAME" bodies are padded by chunk(), so the cuts also fall beside
    // pad bytes. Passing true makes chunkBoundaries read the lengths big-endian.
    addCutsAtEveryChunkBoundary (cases, "rich", ".aiff", aiff (samples, join ({ chunk ("MARK", join ({ be16 (1), be16 (1), be32 (0), bytesOf ({ 1, 'a' }) }), -1, true),
                                                                            chunk ("NAME", text ("Title"), -1, true) })), true);
    return cases;
}
