#pragma once

#include <juce_core/juce_core.h>

/** The one way XML from outside (a preset file, the settings file and its values, a host's
    state) reaches JUCE's parser. JUCE's XmlDocument trusts its text: a zero byte or bytes that
    are no UTF-8 make it read past the text or loop for ever, and so does a processing
    instruction inside an element; a document type's entities can expand for ever. So the bytes
    are read first and refused unless they are well-formed UTF-8 without a zero byte (Utf8Text)
    and hold no "<?" after the leading XML declaration and no "<!" but a comment's or a CDATA
    section's, wherever they stand; a UTF-8 byte-order mark at the start is allowed. Only then is
    the text parsed.

    Pure functions; any thread.
*/
struct CheckedXml
{
    /** The document element of XML bytes, or none when they are refused or do not parse. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size);

    /** The same for a text, whose bytes may come from anywhere. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** The same for a file's bytes; none when it cannot be read. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    /** Whether a file's bytes would be parsed at all (a file that is not there is not). */
    static bool mayBeParsed (const juce::File& file);

    /** Whether XML bytes would be parsed at all. */
    static bool mayBeParsed (const void* data, size_t size);

    /** Whether a text would be parsed at all: JUCE parses text it is handed (a properties file's
        values, when it saves them) unchecked. */
    static bool mayBeParsed (const juce::String& text);
};
