#pragma once

#include "platform/OutsideNames.h"

#include <juce_data_structures/juce_data_structures.h>

/** The one reader of XML from outside: preset files and the preset scan, host states, the
    settings file and its values. JUCE's XmlDocument recurses per
    level, rescans the text for every "&" and reads past a reference the text ends in, so none of
    that text ever reaches it: expat (a streaming parser without recursion, linear in its input)
    reads the bytes, and the elements are built here without recursion, each child linked in
    constant time.

    Refused: bytes that are not UTF-8 (a UTF-16 byte-order mark among them; a UTF-8 one is
    skipped) or hold a zero byte, anything the parser refuses (references beyond Unicode or to
    surrogates, undefined entities, a reference the text ends in), a document type, a processing
    instruction, nesting deeper than maxDepth, more attributes on one element than
    maxAttributesPerElement, more elements, attributes and texts in one document than
    maxNodesPerDocument, more different names than maxNamesPerDocument, and names longer than
    maxNameBytes or that the framework would not take. A name new to the framework's string pool
    past maxNamesPerProcess is left out, with what it names: an attribute, or an element with
    all it holds (a document element so named is refused).

    JUCE's writer writes control characters as references, which XML forbids: they are read back
    as the characters they stand for, as JUCE's own parser did. Text and CDATA sections become text
    elements, and text of white space only between elements is left out, as JUCE's parser does.

    Pure functions; any thread.
*/
struct CheckedXml
{
    /** Far above what the program writes: the settings file's plug-in list, the deepest, is four. */
    static constexpr int maxDepth = 128;

    /** Far above what the program writes (a preset's metadata holds a few dozen); setting an
        attribute is linear in those already set. */
    static constexpr int maxAttributesPerElement = 256;

    /** Elements, attributes and texts in one document: each is an allocation of its own, which
        the time to read a document at the preset files' size bound is made of. Far above the
        largest state, plug-in list or preset the program writes (thousands). */
    static constexpr int maxNodesPerDocument = 1 << 18;

    /** Different element and attribute names in one document. A state keeps the parts a newer
        version wrote, whose names are not known here, so the bound is far above the few dozen
        names the program writes. */
    static constexpr int maxNamesPerDocument = 4096;

    /** New element and attribute names that all outside text may have held at once in the
        framework's global string pool (OutsideNames, which web replies share). A name the
        program holds itself never counts, so its own files read however many names outside
        documents brought; past the bound, what a new name names is left out. */
    static constexpr int maxNamesPerProcess = OutsideNames::maxNewNames;

    /** The longest name read, in bytes: the program's longest is a few dozen. */
    static constexpr int maxNameBytes = OutsideNames::maxNameBytes;

    /** The document element of XML bytes, or none when they are refused. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size);

    /** The same for a text, whose bytes may come from anywhere. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** The same for a file's bytes; none when it is not a file, is larger than maxBytes (checked
        before anything is read) or cannot be read. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::int64 maxBytes);

    /** Whether parse takes the bytes whole and they are at most maxBytes: the check every writer
        makes of what it wrote before it replaces a file or hands a state over, so that nothing
        the program writes is refused by its reader. */
    static bool readsBack (const void* data, size_t size, juce::int64 maxBytes);

    /** The same for a text's bytes. */
    static bool readsBack (const juce::String& text, juce::int64 maxBytes);

    /** Whether a document's element or attribute of this name may be read (the bounds on the
        names a process takes aside): within maxNameBytes, well-formed UTF-8, and a name both
        the parser and the framework take. */
    static bool isReadableName (const juce::String& name);

    /** The tree of an element as ValueTree::fromXml makes it, without recursion, and with text
        elements left out (fromXml asserts on them). */
    static juce::ValueTree toTree (const juce::XmlElement& element);
};
