#include "platform/CheckedXml.h"
#include "platform/Utf8Text.h"

#include <optional>
#include <string_view>

namespace
{
    constexpr juce::uint8 byteOrderMark[] { 0xef, 0xbb, 0xbf };

    size_t byteOrderMarkBytes (const void* data, size_t size)
    {
        return size >= sizeof (byteOrderMark) && std::memcmp (data, byteOrderMark, sizeof (byteOrderMark)) == 0 ? sizeof (byteOrderMark) : 0;
    }

    bool startsWith (std::string_view text, std::string_view start)
    {
        return text.substr (0, start.size()) == start;
    }

    /** JUCE's parser skips a processing instruction as white space, then steps back to read the
        text behind it and meets the same instruction again, for ever; a document type's entities
        expand into markup, or into themselves until the stack overflows. So no "<?" may follow
        the declaration and no "<!" may open anything but a comment or a section, wherever it
        stands: a scan that tried to tell attribute values, comments and sections apart could
        disagree with the parser about where they end. JUCE writes neither.
    */
    bool holdsOnlyPlainMarkup (std::string_view text)
    {
        const auto start = text.find_first_not_of (" \t\n\v\f\r");

        if (start != std::string_view::npos && startsWith (text.substr (start), "<?xml"))
        {
            // The declaration ends where the parser ends it: at the first "?>".
            const auto end = text.find ("?>", start + 2);

            if (end == std::string_view::npos)
                return false;

            text.remove_prefix (end + 2);
        }

        for (auto at = text.find ('<'); at != std::string_view::npos; at = text.find ('<', at + 1))
        {
            const auto markup = text.substr (at + 1);

            if (startsWith (markup, "?"))
                return false;

            if (startsWith (markup, "!") && ! startsWith (markup, "!--") && ! startsWith (markup, "![CDATA["))
                return false;
        }

        return true;
    }

    /** The text of XML bytes, when they may be handed to the parser at all. */
    std::optional<juce::String> parsableText (const void* data, size_t size)
    {
        const auto skipped = byteOrderMarkBytes (data, size);
        const auto* text = static_cast<const char*> (data) + skipped;

        if (! holdsOnlyPlainMarkup ({ text, size - skipped }))
            return std::nullopt;

        return Utf8Text::decode (text, size - skipped);
    }
} // namespace

bool CheckedXml::mayBeParsed (const void* data, size_t size)
{
    return parsableText (data, size).has_value();
}

bool CheckedXml::mayBeParsed (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return mayBeParsed (raw, std::strlen (raw));
}

std::unique_ptr<juce::XmlElement> CheckedXml::parse (const void* data, size_t size)
{
    if (const auto text = parsableText (data, size))
        return juce::parseXML (*text);

    return nullptr;
}

std::unique_ptr<juce::XmlElement> CheckedXml::parse (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return parse (raw, std::strlen (raw));
}

std::unique_ptr<juce::XmlElement> CheckedXml::read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return nullptr;

    return parse (bytes.getData(), bytes.getSize());
}

bool CheckedXml::mayBeParsed (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.existsAsFile() && file.loadFileAsData (bytes) && mayBeParsed (bytes.getData(), bytes.getSize());
}
