#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>
#include <vector>

/** Copies a JSON reply of the web service into a juce::ValueTree.

    Object members become properties (scalars, keeping their type) or child trees named after the
    member (objects and arrays), visited from the last member to the first; array elements become
    children "object" and "array" or string properties named by their index, in order. The tree
    is only added to, never cleared.

    A reply is checked before the framework's parser sees it, because that parser and the tree
    have costs and failure modes that a hostile reply could exploit: the parser recurses once per
    nesting level and asserts or overflows on some malformed numbers, every new property or member
    name is found by a linear search, every new name is inserted into the global string pool
    (so every member name is taken through OutsideNames first, which refuses empty ones too, and
    past its bound leaves a new name out with the member it names, which the parser sees under
    one name of the reader's own, the DEL character, that no member of a reply is read by),
    and every change to the tree is told to each node above it. So the whole conversion stays
    linear in the reply's size. The parser also reads each "\uXXXX" escape as a character of its
    own: escaped UTF-16 surrogates are joined into the character they stand for first, and a half
    without its partner becomes U+FFFD.

    A reader lives on one thread's stack for one or more parses; the tree it fills must not be
    changed by another thread meanwhile.
*/
class JsonToJuceReader
{
public:
    JsonToJuceReader() = default;

    /** Parses the text and adds it to tree. An empty or all-white-space text adds nothing and
        succeeds; text that is not a JSON object or array (an HTML page, a bare number, a cut-off
        reply, malformed UTF-8, or one beyond the limits below) leaves the tree untouched and
        returns false. A number beyond maxIntegerDigits or maxExponentDigits is valid JSON but
        no value the parser can read: the nearest list entry that holds it is read as null (one
        row of a page goes, the page stays), or, in no list, the number itself. */
    bool parse (const juce::String& jsonText, juce::ValueTree tree);

    /** The types of the children an array's object and array elements become. */
    static inline const juce::Identifier objectType { "object" };
    static inline const juce::Identifier arrayType { "array" };

    /** Deepest nesting of arrays and objects. */
    static constexpr int maxNesting = 256;

    /** Most members of one object, and most elements of one array that become properties. */
    static constexpr int maxEntries = 1024;

    /** Most distinct member names in one reply; names new to the string pool also count
        against OutsideNames's bound for the process, past which they are left out. */
    static constexpr int maxNames = 4096;

    /** Longest integer part of a number: the parser adds digits up in 64 bits. */
    static constexpr int maxIntegerDigits = 18;

    /** The most digits of a number's exponent, leading zeros left out: any double's exponent
        has three. */
    static constexpr int maxExponentDigits = 4;

    /** What a reply may make the tree spend beyond reading it, counted in steps of searching a
        node's properties. A value tree finds a property by searching its node's properties one
        by one, tells every node above a change, and when released tells every node below each
        child again, so a property costs the properties set on its node before it plus its
        depth, and a child workPerChildLevel steps for each level above it. A reply may spend
        freeWork steps, what the widest node at the deepest level and the deepest chain cost
        together, and workPerValue more for each value it holds: no reply costs much more to
        convert than to read, whatever its shape within the limits above. */
    static constexpr std::uint64_t workPerChildLevel = 24;
    static constexpr std::uint64_t workPerValue = 32;
    static constexpr std::uint64_t freeWork = (std::uint64_t) maxEntries * (maxEntries - 1) / 2
                                              + (std::uint64_t) maxEntries * maxNesting
                                              + workPerChildLevel * maxNesting * (maxNesting - 1) / 2;

private:
    /** The text for the parser, or nothing when it is beyond the limits; names gets the
        identifiers of its member names, which OutsideNames took. */
    static std::optional<juce::String> checkedText (const juce::String& jsonText, std::vector<juce::Identifier>& names);
    void addValue (const juce::var& value, juce::ValueTree& tree);
    void addChild (const juce::var& value, const juce::Identifier& type, juce::ValueTree& tree);
    void addArray (const juce::Array<juce::var>& elements, juce::ValueTree& tree);

    juce::ValueTree target;
    juce::var parsed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JsonToJuceReader)
};
