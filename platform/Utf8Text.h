#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The one check of UTF-8 bytes that come from outside (a file, a tag, an archive entry's name, a
    reply) before they become a juce::String. JUCE's own check lets overlong forms, surrogates and
    a zero byte through, and its parser then reads past the text or loops: so only well-formed
    UTF-8 in the strict sense becomes text here. (The build's patched juce::String turns each
    ill-formed sequence of the bytes it is made from into U+FFFD.) Pure functions; any thread.
*/
struct Utf8Text
{
    /** The length (2 to 4) of the well-formed sequence that starts with a byte of 0x80 or above
        within the available bytes, or 0. Overlong forms, surrogates, code points above U+10FFFF
        and cut-off sequences are refused. In text that a zero byte ends, 4 bytes are always
        available: the zero byte ends any sequence before the text does. */
    static int sequenceLength (const juce::uint8* start, size_t available);

    /** True when the bytes are well-formed UTF-8 and hold no zero byte. */
    static bool isValid (const void* data, size_t size);

    /** True when the text's own bytes are well-formed UTF-8: a juce::String made from unchecked
        bytes may hold any. */
    static bool isValid (const juce::String& text);

    /** True when the text holds U+FFFD, which the framework's text puts for each ill-formed
        sequence of the bytes it is made from: a name from the system or from outside that holds
        it names no file by those bytes. */
    static bool standsForIllFormedBytes (const juce::String& text);

    /** The text as a file may hold it: each ill-formed sequence in its bytes (a surrogate, a
        code point beyond U+10FFFF, an overlong form, a byte that starts no sequence or one cut
        short, with the continuation bytes that follow it) becomes one U+FFFD. The one rule for
        text that reaches a writer: a juce::String made from unchecked bytes (a file's name on
        Linux, say) may hold any, which no reader takes back. Well-formed text comes back as it
        is. */
    static juce::String wellFormed (const juce::String& text);

    /** The text of the bytes, or nothing when they are not valid as isValid says. */
    static std::optional<juce::String> decode (const void* data, size_t size);

    /** The character that UTF-16 units stand for, from a unit and the one after it (0 when there
        is none): a high surrogate followed by a low one is one character beyond the basic plane,
        and uses both units (the result is then 0x10000 or above); any other surrogate is the
        replacement character U+FFFD, which no text turns into bytes that are not UTF-8. */
    static juce::juce_wchar fromUtf16 (juce::uint32 unit, juce::uint32 next);

    /** The text of UTF-16 units in the given byte order, as fromUtf16 reads each unit, up to the
        first zero unit; an odd last byte is left out. Reads only the given bytes. */
    static juce::String fromUtf16Bytes (const void* data, size_t size, bool bigEndianOrder);

    /** The text of code points already read, made in one pass (a reply or a tag may be
        megabytes long); the vector gains the terminating zero. */
    static juce::String fromCodePoints (std::vector<juce::juce_wchar>& codePoints);
};
