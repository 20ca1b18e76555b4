#pragma once

#include <juce_core/juce_core.h>

/** The tags of an audio file under the names the library reads: "TIT2" (title), "TPE1"
    (artist), "TALB" (album) and "genre".

    The library's reader gives a WAV file's INFO list ("INAM", "IART", "IPRD", "IGNR"), which
    is copied under those names; the ID3v2 tag that the framework skips (at the start of an MP3
    file, or in a WAV file's "id3 " chunk) is read here. A tag is read up to maxTagBytes, so a
    broken or hostile size field costs nothing. A text frame becomes text in one pass over its
    bytes, and a UTF-8 one only when its bytes are UTF-8 (Utf8Text): a sample folder's scan
    stays linear in the bytes it reads. Pure functions: any thread.
*/
struct AudioTagReader
{
    /** The reader's metadata with the tags added; a name already given by the reader stays. */
    static juce::StringPairArray read (const juce::File& file, const juce::StringPairArray& readerMetadata);

    /** The frames of an ID3v2 tag that starts at the stream's position (empty when none). */
    static juce::StringPairArray readId3 (juce::InputStream& in);

    static constexpr int maxTagBytes = 1 << 20;
};
