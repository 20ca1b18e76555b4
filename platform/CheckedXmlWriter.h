#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The one writer of the program's XML (host states, preset files, the settings file and its
    values, the plug-in list): what it writes, CheckedXml reads back whole.

    The framework's writer writes bytes that are no UTF-8 as references to surrogates or to code
    points beyond Unicode, and names that no XML may hold, each of which makes the reader refuse
    the whole file; it recurses per level, and in its single-line form it reads a null pointer at
    an element that follows a text and has children or attributes past the wrap length. Here
    every text is written as Utf8Text::wellFormed makes it, an attribute or element whose name
    CheckedXml::isReadableName refuses is left out (an element with all it holds) and counted,
    nothing recurses, a text's carriage return is written as a reference (as it is, the reader
    takes it for a line feed), and the text is otherwise the framework's byte for byte: its
    declaration, line ends, indentation, attribute wrapping and references. A document type, which the reader
    refuses, is never written.

    Pure functions; any thread.
*/
struct CheckedXmlWriter
{
    /** Writes the element (or a text element's text) in the format, as XmlElement::writeTo
        does; returns the number of attributes and elements left out. Nothing is written when the
        element's own name is refused. */
    static int write (juce::OutputStream& out, const juce::XmlElement& element, const juce::XmlElement::TextFormat& format);

    /** The same as text; the number left out is added to leftOut when given. */
    static juce::String toString (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format, int* leftOut = nullptr);

    /** The element that ValueTree::createXml makes of the tree, without recursion, and with the
        properties and trees whose names the reader refuses left out (createXml asserts on them)
        and added to leftOut. None when the tree is invalid or its own name is refused. */
    static std::unique_ptr<juce::XmlElement> fromTree (const juce::ValueTree& tree, int& leftOut);
};
