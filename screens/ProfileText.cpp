#include "screens/ProfileText.h"
#include "platform/WholeNumber.h"

#include <cmath>

namespace
{
    bool isControl (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }
} // namespace

bool ProfileText::hasControlCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isControl (*p))
            return true;

    return false;
}

juce::String ProfileText::shown (const juce::var& value, const juce::String& fallback)
{
    if (! (value.isString() || value.isInt() || value.isInt64() || value.isDouble()))
        return fallback;

    const auto text = value.toString();
    juce::String result;
    result.preallocateBytes ((size_t) juce::jmin (text.getNumBytesAsUTF8(), (size_t) maxLength * 4) + 1);
    int count = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty() && count < maxLength; ++p)
    {
        if (! isControl (*p))
        {
            result += *p;
            ++count;
        }
    }

    return result;
}

std::optional<int> ProfileText::wholeAmount (const juce::var& value)
{
    // Cents are not shown: a number loses its fraction first, and must then be a whole number;
    // an amount below zero is no amount.
    return WholeNumber::read (value.isDouble() ? juce::var (std::trunc ((double) value)) : value, WholeNumber::refuse, 0);
}

juce::String ProfileText::entryProblem (const juce::String& text)
{
    if (text.length() > maxLength)
        return "That entry is too long: at most " + juce::String (maxLength) + " characters are kept.";

    if (hasControlCharacters (text))
        return "That entry holds characters that cannot be stored.";

    return {};
}
