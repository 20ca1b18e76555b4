#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Copies a JSON reply of the web service into a juce::ValueTree.

    Object members become properties (scalars, keeping their type) or child trees named after the
    member (objects and arrays), visited from the last member to the first; array elements become
    children "object" and "array" or string properties named by their index, in order. The tree
    is only added to, never cleared.

    A reader lives on one thread's stack for one or more parses; the tree it fills must not be
    changed by another thread meanwhile.
*/
class JsonToJuceReader
{
public:
    JsonToJuceReader() = default;

    /** Parses the text and adds it to tree. An empty or all-white-space text adds nothing and
        succeeds; text that is not a JSON object or array (an HTML page, a bare number, a cut-off
        or absurdly deep reply) leaves the tree untouched and returns false. */
    bool parse (const juce::String& jsonText, juce::ValueTree tree);

    /** Deeper nesting than this is refused before parsing: the framework's parser recurses once
        per level, so a hostile reply could otherwise overflow the stack. */
    static constexpr int maxNesting = 256;

private:
    static bool isNestingAcceptable (const juce::String& jsonText);
    static void addValue (const juce::var& value, juce::ValueTree& tree);
    static void addChild (const juce::var& value, const juce::Identifier& type, juce::ValueTree& tree);
    static void addArray (const juce::Array<juce::var>& elements, juce::ValueTree& tree);

    juce::ValueTree target;
    juce::var parsed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JsonToJuceReader)
};
