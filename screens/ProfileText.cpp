#include "screens/ProfileText.h"
#include "core/StoredWholeNumber.h"

#include <cmath>

namespace
{
    bool isControl (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

    // Far beyond any credit, and well inside the range where a double still holds whole numbers.
    constexpr double largestAmount = 1.0e15;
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

std::optional<juce::int64> ProfileText::wholeAmount (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        const auto x = (double) value;

        if (! std::isfinite (x) || std::abs (x) > largestAmount)
            return {};

        return (juce::int64) std::trunc (x);
    }

    if (value.isString())
        if (const auto n = readStoredWholeNumber (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
            return *n;

    return {};
}

int ProfileText::personId (const juce::var& value)
{
    return readStoredWholeNumber (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()).value_or (-1);
}

juce::String ProfileText::entryProblem (const juce::String& text)
{
    if (text.length() > maxLength)
        return "That entry is too long: at most " + juce::String (maxLength) + " characters are kept.";

    if (hasControlCharacters (text))
        return "That entry holds characters that cannot be stored.";

    return {};
}
