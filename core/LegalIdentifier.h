#pragma once

#include <juce_core/juce_core.h>

/** The identifier made of a name's ASCII letters, digits and "_" (every other character is
    dropped), as persisted settings key their children. A null identifier when nothing is left.
*/
juce::Identifier toLegalIdentifier (const juce::String& name);
