/*
 * Filters a name to identifier characters, returning a default Identifier rather than building one
 * from empty text.
 */
#include "core/LegalIdentifier.h"

juce::Identifier toLegalIdentifier (const juce::String& name)
{
    const auto legal = name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");

    if (legal.isEmpty())
        return {};

    return legal;
}
