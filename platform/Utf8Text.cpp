/*
 * Checks and repairs UTF-8 byte by byte, and turns UTF-16 units into text. sequenceLength judges
 * one multi-byte sequence. isValid walks the bytes with it, wellFormed rebuilds a text with each
 * bad sequence replaced, and decode makes a juce::String only once isValid passes. UTF-16 bytes
 * are read in pairs through fromUtf16, which joins surrogate pairs, and fromCodePoints makes the
 * string in one pass.
 */
#include "platform/Utf8Text.h"

#include <cstring>
#include <string>

int Utf8Text::sequenceLength (const juce::uint8* start, size_t available)
{
    const auto lead = start[0];
    juce::uint8 low = 0x80, high = 0xbf;
    size_t length = 0;

    // Leads 0x80 to 0xc1 are continuation bytes or the overlong two-byte leads, and leads of 0xf5
    // and above would start code points beyond U+10FFFF, so all of them give 0.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;

    if (length > available)
        return 0;

    // Only the second byte's range depends on the lead: 0xe0 refuses overlong three-byte forms,
    // 0xed refuses surrogates, 0xf0 refuses overlong four-byte forms and 0xf4 refuses anything
    // past U+10FFFF. For example, 0xed 0xa0 0x80 would be U+D800 and fails at the next check.
    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;

    if (start[1] < low || start[1] > high)
        return 0;

    // The bytes after the second need only the 10xxxxxx form.
    for (size_t i = 2; i < length; ++i)
        if ((start[i] & 0xc0) != 0x80)
            return 0;

    return (int) length;
}

bool Utf8Text::isValid (const void* data, size_t size)
{
    if (size > 0 && data == nullptr)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < size;)
    {
        // A zero byte fails even inside the counted size, since a text made from these bytes would
        // end there.
        if (bytes[i] == 0)
            return false;

        if (bytes[i] < 0x80)
        {
            ++i;
            continue;
        }

        const auto length = sequenceLength (bytes + i, size - i);

        if (length == 0)
            return false;

        i += (size_t) length;
    }

    return true;
}

bool Utf8Text::isValid (const juce::String& text)
{
    // Counted as bytes: JUCE's own count decodes the text, which on bad bytes reads past it.
    const auto* raw = text.toRawUTF8();
    return isValid (raw, std::strlen (raw));
}

bool Utf8Text::standsForIllFormedBytes (const juce::String& text)
{
    return text.containsChar ((juce::juce_wchar) 0xfffd);
}

juce::String Utf8Text::wellFormed (const juce::String& text)
{
    const auto* raw = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
    const auto size = std::strlen (text.toRawUTF8());

    // Text that is already well-formed is returned as the same string, without copying the bytes.
    if (isValid (raw, size))
        return text;

    std::string out;
    out.reserve (size + 8);

    for (size_t i = 0; i < size;)
    {
        if (raw[i] < 0x80)
        {
            out += (char) raw[i++];
            continue;
        }

        if (const auto length = (size_t) sequenceLength (raw + i, size - i); length > 0)
        {
            out.append (reinterpret_cast<const char*> (raw + i), length);
            i += length;
            continue;
        }

        // A bad lead or a broken sequence becomes one U+FFFD, and the continuation bytes right
        // after it go with it. For example, 0xe2 0x82 'A' gives U+FFFD then 'A'.
        out += "\xef\xbf\xbd";

        for (++i; i < size && (raw[i] & 0xc0) == 0x80; ++i)
        {
        }
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

std::optional<juce::String> Utf8Text::decode (const void* data, size_t size)
{
    // Sizes beyond an int are refused because fromUTF8 takes its count as an int.
    if (! isValid (data, size) || size > (size_t) std::numeric_limits<int>::max())
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
}

juce::juce_wchar Utf8Text::fromUtf16 (juce::uint32 unit, juce::uint32 next)
{
    const auto isHigh = unit >= 0xd800 && unit <= 0xdbff;
    const auto isLow = [] (juce::uint32 u) { return u >= 0xdc00 && u <= 0xdfff; };

    // For example, units 0xd83d then 0xde00 give 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
    if (isHigh && isLow (next))
        return (juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));

    return isHigh || isLow (unit) ? (juce::juce_wchar) 0xfffd : (juce::juce_wchar) unit;
}

juce::String Utf8Text::fromUtf16Bytes (const void* data, size_t size, bool bigEndianOrder)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    const auto unitAt = [&] (size_t i) {
        return bigEndianOrder ? (juce::uint32) ((bytes[i] << 8) | bytes[i + 1]) : (juce::uint32) ((bytes[i + 1] << 8) | bytes[i]);
    };

    std::vector<juce::juce_wchar> codePoints;
    codePoints.reserve (size / 2 + 1);

    for (size_t i = 0; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);

        if (unit == 0)
            break;

        // The next unit is read only when both of its bytes lie within size; otherwise 0 is
        // passed, so a high surrogate at the very end becomes U+FFFD.
        const auto c = fromUtf16 (unit, i + 3 < size ? unitAt (i + 2) : 0);
        codePoints.push_back (c);

        // A joined pair used both units, so the low surrogate is skipped rather than read again as
        // a lone one.
        if (c >= 0x10000)
            i += 2;
    }

    return fromCodePoints (codePoints);
}

juce::String Utf8Text::fromCodePoints (std::vector<juce::juce_wchar>& codePoints)
{
    // The zero lets the UTF-32 constructor find the end; the caller's vector keeps it afterwards.
    codePoints.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (codePoints.data()));
}
