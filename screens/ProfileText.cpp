#include "screens/ProfileText.h"
#include "core/ControlCharacter.h"
#include "platform/WholeNumber.h"

#include <cmath>

juce::String ProfileText::shown (const juce::var& value, const juce::String& fallback)
{
    if (! (value.isString() || value.isInt() || value.isInt64() || value.isDouble()))
        return fallback;

    // A typed entry may hold direction marks: shown without them, the next edit would drop them.
    return shownCharacters (value.toString(), maxLength, false, DirectionMarks::allowed);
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

    if (hasControlCharacter (text, DirectionMarks::allowed))
        return "That entry holds characters that cannot be stored.";

    return {};
}
