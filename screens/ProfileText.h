#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The rules for the texts and numbers of a person's card: what a service reply may show, and
    what a typed entry may store and send.

    Replies are outside input: a key may be missing, of another type, absurdly large, or carry
    control characters. Stateless; any thread.
*/
struct ProfileText
{
    /** Longest text shown from a reply, and longest entry a user may store. */
    static constexpr int maxLength = 256;

    /** A reply value as one line of at most maxLength characters, as shownCharacters shows
        outside text, but with the direction marks that an entry may hold; the fallback when the
        value is missing or no text or number (an object, a list, a flag). */
    static juce::String shown (const juce::var& value, const juce::String& fallback);

    /** A whole amount read toward zero (12.75 gives 12); nothing when the value is missing, is
        no number, lies below zero or beyond an int. */
    static std::optional<int> wholeAmount (const juce::var& value);

    /** Why a typed entry may not be stored (empty when it may): too long, or control characters
        other than direction marks. */
    static juce::String entryProblem (const juce::String& text);
};
