/*
 * Classifies control characters and turns outside text into what may be shown. Only direction
 * marks can be let through, and shownCharacters maps blanks to spaces or line breaks and drops
 * every other refused control.
 */
#include "core/ControlCharacter.h"

namespace
{
    bool isDirectionControl (juce::juce_wchar c)
    {
        return isDirectionMark (c) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    }

    bool isLineBreak (juce::juce_wchar c)
    {
        return c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029;
    }

    // Characters that separate words: they become a space rather than vanish.
    bool isBlank (juce::juce_wchar c)
    {
        return c == '\t' || c == '\v' || c == '\f' || c == '\r' || isLineBreak (c);
    }
} // namespace

bool isDirectionMark (juce::juce_wchar c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f;
}

bool isControlCharacter (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || isDirectionControl (c);
}

namespace
{
    bool isRefusedControl (juce::juce_wchar c, DirectionMarks marks)
    {
        // Allowing marks exempts only LRM, RLM and ALM; embeddings, overrides and isolates are
        // refused either way.
        return isControlCharacter (c) && ! (marks == DirectionMarks::allowed && isDirectionMark (c));
    }
} // namespace

bool hasControlCharacter (const juce::String& text, DirectionMarks marks)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isRefusedControl (*p, marks))
            return true;

    return false;
}

juce::String shownCharacters (const juce::String& text, int maxCharacters, bool keepLineBreaks, DirectionMarks marks)
{
    juce::String shown;
    auto p = text.getCharPointer();
    const auto start = p;

    // Bytes of the head only: the rest of the text is never walked.
    for (int i = 0; i < maxCharacters && ! p.isEmpty(); ++i)
        ++p;

    // The result is sized from the head's bytes, since no character kept or swapped in is longer
    // than the one it replaces.
    shown.preallocateBytes ((size_t) (p.getAddress() - start.getAddress()) + 4);

    for (auto q = start; q != p; ++q)
    {
        const auto c = *q;

        // With keepLineBreaks, x, CR, LF, y becomes x, space, line break, y: the CR is a blank
        // made a space and the LF stays a line break. Trim removes such spaces only at the ends.
        if (keepLineBreaks && isLineBreak (c))
            shown << '\n';
        else if (isBlank (c))
            shown << ' ';
        else if (! isRefusedControl (c, marks))
            shown << c;
    }

    return shown.trim();
}
