#include "platform/CheckedXml.h"
#include "platform/OutsideNames.h"
#include "platform/Utf8Text.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
    constexpr std::string_view utf8ByteOrderMark ("\xef\xbb\xbf");

    //==============================================================================
    /** JUCE's writer writes every control character as a reference ("&#1;"), which XML forbids
        and expat refuses. Before parsing, each such reference becomes a marker: a private-use
        character of the last plane, one for each forbidden character; the builder turns markers
        back. A marker the document holds itself (literally or as a reference) is
        written as the escape marker followed by itself, so no text changes meaning.

        The rewriting happens only where a reference is one: outside comments, CDATA sections
        and processing instructions (a document that puts "<" inside an attribute value, where
        the scan would take it for one of those, is refused by the parser anyway).
    */
    struct ControlReferences
    {
        static constexpr juce::uint32 firstMarker = 0x10ff00, escapeMarker = 0x10ff40;

        static bool isForbidden (juce::uint32 c)
        {
            return (c >= 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff;
        }

        static juce::uint32 markerFor (juce::uint32 c) { return firstMarker + (c < 0x20 ? c : c - 0xfffe + 0x3e); }

        static bool isMarker (juce::uint32 c) { return c >= firstMarker && c <= escapeMarker; }

        static juce::uint32 forbiddenFor (juce::uint32 marker)
        {
            const auto index = marker - firstMarker;
            return index < 0x20 ? index : 0xfffe + index - 0x3e;
        }

        /** A marker's UTF-8 form, in place of a reference: as the same character, and read by
            the parser in one run with the text around it. */
        static void appendMarker (std::string& out, juce::uint32 marker)
        {
            char bytes[4] {};
            auto end = juce::CharPointer_UTF8 (bytes);
            end.write ((juce::juce_wchar) marker);
            out.append (bytes, (size_t) (end.getAddress() - bytes));
        }

        /** The value of the reference at text[at] ("&#...;"), and where it ends; 0 when it is
            none or lies beyond Unicode, which the parser then refuses as it stands. XML allows
            any number of leading zeros, so the digits are read to their end, the value held
            once it is beyond Unicode. */
        static juce::uint32 referenceAt (std::string_view text, size_t at, size_t& end)
        {
            constexpr juce::uint32 beyondUnicode = 0x110000;
            auto i = at + 2;
            const auto hex = i < text.size() && text[i] == 'x';
            i += hex ? 1 : 0;
            juce::uint32 value = 0;
            const auto digitsStart = i;

            for (; i < text.size(); ++i)
            {
                const auto d = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[i]);

                if (d < 0 || (! hex && d > 9))
                    break;

                value = juce::jmin (beyondUnicode, value * (hex ? 16u : 10u) + (juce::uint32) d);
            }

            if (i == digitsStart || i >= text.size() || text[i] != ';' || value >= beyondUnicode)
                return 0;

            end = i + 1;
            return value;
        }

        /** The length of the marker whose UTF-8 form starts at text[at], or 0. */
        static size_t markerAt (std::string_view text, size_t at)
        {
            return at + 3 < text.size() && (unsigned char) text[at] == 0xf4 && (unsigned char) text[at + 1] == 0x8f
                           && ((unsigned char) text[at + 2] == 0xbc || ((unsigned char) text[at + 2] == 0xbd && (unsigned char) text[at + 3] == 0x80))
                       ? 4
                       : 0;
        }

        static std::string encode (std::string_view text)
        {
            std::string out;
            out.reserve (text.size() + text.size() / 8);
            size_t at = 0;

            const auto copyThrough = [&] (std::string_view end) {
                const auto found = text.find (end, at);
                const auto stop = found == std::string_view::npos ? text.size() : found + end.size();
                out.append (text.substr (at, stop - at));
                at = stop;
            };

            while (at < text.size())
            {
                const auto next = text.find_first_of ("<&\xf4", at);
                out.append (text.substr (at, next == std::string_view::npos ? std::string_view::npos : next - at));

                if (next == std::string_view::npos)
                    break;

                at = next;
                const auto rest = text.substr (at);

                if (rest.substr (0, 4) == "<!--")
                {
                    copyThrough ("-->");
                }
                else if (rest.substr (0, 9) == "<![CDATA[")
                {
                    copyThrough ("]]>");
                }
                else if (rest.substr (0, 2) == "<?")
                {
                    copyThrough ("?>");
                }
                else if (rest.substr (0, 2) == "&#")
                {
                    size_t end = 0;
                    const auto c = referenceAt (text, at, end);

                    if (isForbidden (c))
                    {
                        appendMarker (out, markerFor (c));
                    }
                    else if (isMarker (c))
                    {
                        appendMarker (out, escapeMarker);
                        out.append (text.substr (at, end - at));
                    }
                    else
                    {
                        out += "&#";
                        at += 2;
                        continue;
                    }

                    at = end;
                }
                else if (const auto length = markerAt (text, at); length > 0)
                {
                    appendMarker (out, escapeMarker);
                    out.append (rest.substr (0, length));
                    at += length;
                }
                else
                {
                    out += text[at++];
                }
            }

            return out;
        }

        /** The text a parsed text or attribute value stands for: markers become what they
            stand for, in the bytes of its UTF-8 form. */
        static juce::String decode (std::string_view text)
        {
            if (text.find ('\xf4') == std::string_view::npos)
                return juce::String::fromUTF8 (text.data(), (int) text.size());

            std::string out;
            out.reserve (text.size());

            for (size_t at = 0; at < text.size();)
            {
                const auto next = text.find ('\xf4', at);
                out.append (text.substr (at, next == std::string_view::npos ? std::string_view::npos : next - at));

                if (next == std::string_view::npos)
                    break;

                at = next;
                const auto length = markerAt (text, at);

                if (length == 0)
                {
                    out += text[at++];
                    continue;
                }

                const auto marker = juce::CharPointer_UTF8 (text.data() + at).operator*();
                at += length;

                // The escape marker comes before a marker that stands for itself.
                if (marker == escapeMarker)
                {
                    const auto escaped = markerAt (text, at);
                    out.append (text.substr (at, escaped));
                    at += escaped;
                    continue;
                }

                char bytes[4];
                auto end = juce::CharPointer_UTF8 (bytes);
                end.write ((juce::juce_wchar) forbiddenFor ((juce::uint32) marker));
                out.append (bytes, (size_t) (end.getAddress() - bytes));
            }

            return juce::String::fromUTF8 (out.data(), (int) out.size());
        }
    };

    // XML's white space: a vertical tab or a form feed is text.
    bool isXmlWhiteSpace (const juce::String& text)
    {
        return text.containsOnly (" \t\n\r");
    }

    //==============================================================================
    /** Builds the elements from expat's events. JUCE's appending walks the list of children, and
        only prepending takes constant time: so each finished child is prepended to a collector
        of its level (which holds them last first), and when the element ends they are moved
        from the collector's front onto the element's, which puts them back in order. */
    class Builder
    {
    public:
        explicit Builder (XML_Parser p) : parser (p)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characters);
            XML_SetCdataSectionHandler (parser, startSection, endSection);
            XML_SetStartDoctypeDeclHandler (parser, documentType);
            XML_SetProcessingInstructionHandler (parser, instruction);
        }

        std::unique_ptr<juce::XmlElement> takeRoot() { return refused ? nullptr : std::move (root); }

    private:

        XML_Parser parser;
        std::vector<std::unique_ptr<juce::XmlElement>> open, collectors;
        std::unique_ptr<juce::XmlElement> root;
        std::string text;
        int nodes = 0;
        bool refused = false;

        /** Counts nodes about to be made; false once there are too many. */
        bool mayAdd (int count)
        {
            nodes += count;
            return nodes <= CheckedXml::maxNodesPerDocument;
        }

        /** The builder, or none once it has refused: expat may still report the end of an
            element it has reported the start of. */
        static Builder* of (void* data)
        {
            auto* b = static_cast<Builder*> (data);
            return b->refused ? nullptr : b;
        }

        /** The builder at an element's start or end, with the text before it taken in; none once
            the document is refused. */
        static Builder* atMarkup (void* data)
        {
            auto* b = of (data);

            if (b != nullptr)
                b->flushText();

            return b != nullptr && ! b->refused ? b : nullptr;
        }

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        std::unordered_map<std::string, OutsideNames::Name> names;

        // Open elements left out with what they hold, from the outermost one left out.
        int leftOutLevels = 0;

        /** The name as the framework keeps it; left out when OutsideNames leaves it out, and
            refused when there are too many, the framework would not take it or OutsideNames
            refuses it. The document's own names are looked up without a lock. */
        OutsideNames::Name nameOf (const char* name)
        {
            if (const auto found = names.find (name); found != names.end())
                return found->second;

            const std::string_view bytes (name);

            if ((int) names.size() >= CheckedXml::maxNamesPerDocument || bytes.size() > (size_t) CheckedXml::maxNameBytes
                || ! juce::XmlElement::isValidXmlName (juce::String::fromUTF8 (bytes.data(), (int) bytes.size())))
                return { OutsideNames::Verdict::refused, {} };

            return names.emplace (name, OutsideNames::take (bytes)).first->second;
        }

        juce::XmlElement& collectorOfOpenElement() { return *collectors[open.size() - 1]; }

        void flushText()
        {
            if (leftOutLevels > 0)
                text.clear();

            if (text.empty() || open.empty())
                return;

            const auto decoded = ControlReferences::decode (text);
            text.clear();

            if (isXmlWhiteSpace (decoded))
                return;

            if (! mayAdd (1))
                return refuse();

            collectorOfOpenElement().prependChildElement (juce::XmlElement::createTextElement (decoded));
        }

        static void XMLCALL startElement (void* data, const XML_Char* name, const XML_Char** attributes)
        {
            auto* builder = atMarkup (data);

            if (builder == nullptr)
                return;

            auto& b = *builder;

            int count = 0;

            while (attributes[count] != nullptr)
                count += 2;

            // A left-out element's part of the document still costs its reading.
            if ((int) b.open.size() + b.leftOutLevels >= CheckedXml::maxDepth || count / 2 > CheckedXml::maxAttributesPerElement
                || ! b.mayAdd (1 + count / 2))
                return b.refuse();

            if (b.leftOutLevels > 0)
            {
                ++b.leftOutLevels;
                return;
            }

            const auto elementName = b.nameOf (name);

            if (elementName.verdict == OutsideNames::Verdict::refused || (elementName.verdict == OutsideNames::Verdict::leftOut && b.open.empty()))
                return b.refuse();

            if (elementName.verdict == OutsideNames::Verdict::leftOut)
            {
                b.leftOutLevels = 1;
                return;
            }

            auto element = std::make_unique<juce::XmlElement> (elementName.identifier);

            for (int i = 0; i < count; i += 2)
            {
                const auto attributeName = b.nameOf (attributes[i]);

                if (attributeName.verdict == OutsideNames::Verdict::refused)
                    return b.refuse();

                if (attributeName.verdict == OutsideNames::Verdict::taken)
                    element->setAttribute (attributeName.identifier, ControlReferences::decode (attributes[i + 1]));
            }

            b.open.push_back (std::move (element));

            if (b.collectors.size() < b.open.size())
                b.collectors.push_back (std::make_unique<juce::XmlElement> ("collector"));
        }

        static void XMLCALL endElement (void* data, const XML_Char*)
        {
            auto* builder = atMarkup (data);

            if (builder == nullptr)
                return;

            auto& b = *builder;

            if (b.leftOutLevels > 0)
            {
                --b.leftOutLevels;
                return;
            }

            auto& collector = b.collectorOfOpenElement();
            auto ended = std::move (b.open.back());
            b.open.pop_back();

            while (auto* child = collector.getFirstChildElement())
            {
                collector.removeChildElement (child, false);
                ended->prependChildElement (child);
            }

            if (b.open.empty())
                b.root = std::move (ended);
            else
                b.collectorOfOpenElement().prependChildElement (ended.release());
        }

        static void XMLCALL characters (void* data, const XML_Char* s, int length)
        {
            if (auto* b = of (data))
                b->text.append (s, (size_t) length);
        }

        static void XMLCALL startSection (void* data)
        {
            if (auto* b = of (data))
                b->flushText();
        }

        static void XMLCALL endSection (void* data)
        {
            auto* builder = of (data);

            if (builder == nullptr)
                return;

            auto& b = *builder;

            // A section's text is its own element, white space or not, and holds no markers.
            if (! b.mayAdd (1))
                return b.refuse();

            if (b.leftOutLevels > 0)
                return b.text.clear();

            if (! b.open.empty())
                b.collectorOfOpenElement().prependChildElement (juce::XmlElement::createTextElement (juce::String::fromUTF8 (b.text.data(), (int) b.text.size())));

            b.text.clear();
        }

        static void XMLCALL documentType (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            if (auto* b = of (data))
                b->refuse();
        }

        static void XMLCALL instruction (void* data, const XML_Char*, const XML_Char*)
        {
            if (auto* b = of (data))
                b->refuse();
        }
    };

    using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)>;

    // The document's own declaration of its encoding is overridden.
    Parser makeParser() { return Parser (XML_ParserCreate ("UTF-8"), XML_ParserFree); }

    /** JUCE's parser takes white space before the declaration, which XML forbids: hand-edited
        files may hold it. */
    std::string_view withoutByteOrderMarkAndLeadingSpace (std::string_view bytes)
    {
        if (bytes.substr (0, utf8ByteOrderMark.size()) == utf8ByteOrderMark)
            bytes.remove_prefix (utf8ByteOrderMark.size());

        const auto start = bytes.find_first_not_of (" \t\n\r");
        return start == std::string_view::npos ? std::string_view() : bytes.substr (start);
    }
} // namespace

std::unique_ptr<juce::XmlElement> CheckedXml::parse (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return nullptr;

    // Refuses a UTF-16 byte-order mark (no UTF-8) and a zero byte.
    if (! Utf8Text::isValid (data, size))
        return nullptr;

    const auto text = ControlReferences::encode (withoutByteOrderMarkAndLeadingSpace ({ static_cast<const char*> (data), size }));

    const auto parser = makeParser();

    if (parser == nullptr || text.size() > (size_t) std::numeric_limits<int>::max())
        return nullptr;

    Builder builder (parser.get());
    OutsideNames::letGoOfUnused();

    if (XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE) != XML_STATUS_OK)
        return nullptr;

    return builder.takeRoot();
}

std::unique_ptr<juce::XmlElement> CheckedXml::parse (const juce::String& text)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> CheckedXml::read (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile())
        return nullptr;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return nullptr;

    const auto size = in.getTotalLength();

    if (size <= 0 || size > maxBytes)
        return nullptr;

    juce::MemoryBlock bytes;

    // A file that grows meanwhile is read only to the size checked, and refused.
    if (in.readIntoMemoryBlock (bytes, (ssize_t) size) != (size_t) size || ! in.isExhausted())
        return nullptr;

    return parse (bytes.getData(), bytes.getSize());
}

bool CheckedXml::readsBack (const void* data, size_t size, juce::int64 maxBytes)
{
    return size <= (size_t) juce::jmax ((juce::int64) 0, maxBytes) && parse (data, size) != nullptr;
}

bool CheckedXml::readsBack (const juce::String& text, juce::int64 maxBytes)
{
    return readsBack (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxBytes);
}

bool CheckedXml::isReadableName (const juce::String& name)
{
    const std::string_view bytes (name.toRawUTF8());

    if (bytes.empty() || bytes.size() > (size_t) maxNameBytes || ! Utf8Text::isValid (bytes.data(), bytes.size())
        || ! juce::XmlElement::isValidXmlName (name))
        return false;

    // Among ASCII characters, the parser's names are the framework's; beyond, its own tables decide.
    if (std::all_of (bytes.begin(), bytes.end(), [] (char c) { return (unsigned char) c < 0x80; }))
        return true;

    const auto element = "<" + std::string (bytes) + "/>";
    const auto parser = makeParser();
    return parser != nullptr && XML_Parse (parser.get(), element.data(), (int) element.size(), XML_TRUE) == XML_STATUS_OK;
}

juce::ValueTree CheckedXml::toTree (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return {};

    const auto treeOf = [] (const juce::XmlElement& e) {
        // As fromXml reads them: "base64:" values become binary data.
        juce::NamedValueSet properties;
        properties.setFromXmlAttributes (e);
        juce::ValueTree tree (e.getTagName());

        for (const auto& property : properties)
            tree.setProperty (property.name, property.value, nullptr);

        return tree;
    };

    struct Pending
    {
        const juce::XmlElement* element;
        juce::ValueTree tree;
    };

    auto top = treeOf (element);
    std::vector<Pending> pending { { &element, top } };

    while (! pending.empty())
    {
        auto [e, tree] = pending.back();
        pending.pop_back();

        for (auto* child : e->getChildIterator())
        {
            if (child->isTextElement())
                continue;

            auto childTree = treeOf (*child);
            tree.appendChild (childTree, nullptr);
            pending.push_back ({ child, childTree });
        }
    }

    return top;
}
