#include "web/JsonToJuceReader.h"
#include "platform/OutsideNames.h"
#include "platform/Utf8Text.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
    // Index names "0", "1", ... are looked up in the string pool once, not once per element.
    juce::Identifier indexName (int index)
    {
        static const auto names = [] {
            std::vector<juce::Identifier> v;

            for (int i = 0; i < JsonToJuceReader::maxEntries; ++i)
                v.emplace_back (juce::String (i));

            return v;
        }();

        if (index < (int) names.size())
            return names[(size_t) index];

        return juce::String (index);
    }

    bool isSpace (unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    bool isDigit (unsigned char c) { return c >= '0' && c <= '9'; }

    bool isSurrogate (juce::uint32 unit) { return unit >= 0xd800 && unit <= 0xdfff; }

    // The UTF-16 unit of a "\uXXXX" escape at p, or 0. Reads no further than a zero byte.
    juce::uint32 escapedUnit (const unsigned char* p)
    {
        if (p[0] != '\\' || p[1] != 'u')
            return 0;

        juce::uint32 unit = 0;

        for (int i = 2; i < 6; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) p[i]);

            if (digit < 0)
                return 0;

            unit = (unit << 4) + (juce::uint32) digit;
        }

        return unit;
    }

    /** The text with every escaped UTF-16 surrogate rewritten, for a text in which ShapeCheck
        found one. The framework's parser makes each escape a character of its own, so the two
        escaped halves of a character beyond the basic plane would become two characters that no
        UTF-8 may hold: a pair becomes its one character, and a half without its partner
        becomes U+FFFD, as the replacement character is meant for. */
    juce::String withSurrogatesJoined (const unsigned char* p)
    {
        juce::MemoryOutputStream out;
        unsigned char quote = 0;

        while (*p != 0)
        {
            const auto c = *p;

            if (quote == 0 || c != '\\')
            {
                if (quote == 0 && (c == '"' || c == '\''))
                    quote = c;
                else if (c == quote)
                    quote = 0;

                out.writeByte ((char) c);
                ++p;
                continue;
            }

            const auto unit = escapedUnit (p);

            if (! isSurrogate (unit))
            {
                // Another escape is the parser's, whole: its second character is never a quote
                // that ends the string.
                out.writeByte ((char) c);

                if (p[1] != 0)
                    out.writeByte ((char) p[1]);

                p += p[1] != 0 ? 2 : 1;
                continue;
            }

            const auto character = Utf8Text::fromUtf16 (unit, escapedUnit (p + 6));
            out.appendUTF8Char (character);
            p += character >= 0x10000 ? 12 : 6;
        }

        return out.toUTF8();
    }

    /** The member name a quoted name's bytes stand for, as the parser reads it (its escapes, and
        escaped surrogates joined as withSurrogatesJoined joins them), or none when the parser
        would refuse it. */
    std::optional<std::string> memberName (const unsigned char* p, const unsigned char* end)
    {
        std::string name;

        while (p < end)
        {
            if (*p != '\\')
            {
                name += (char) *p++;
                continue;
            }

            // An escaped character beyond ASCII is that character.
            if (p + 1 < end && p[1] >= 0x80)
            {
                ++p;
                continue;
            }

            juce::juce_wchar c = p[1];
            auto length = 2;

            switch (c)
            {
                case 'a':
                    c = '\a';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'u':
                {
                    const auto unit = escapedUnit (p);
                    const auto next = p + 6 < end ? escapedUnit (p + 6) : 0;
                    c = isSurrogate (unit) ? Utf8Text::fromUtf16 (unit, next) : (juce::juce_wchar) unit;
                    length = c >= 0x10000 ? 12 : 6;
                    break;
                }
                default:
                    break;
            }

            // The parser ends a text at a zero character, and refuses a broken escape.
            if (c == 0 || p + length > end)
                return std::nullopt;

            char bytes[4];
            auto out = juce::CharPointer_UTF8 (bytes);
            out.write (c);
            name.append (bytes, (size_t) (out.getAddress() - bytes));
            p += length;
        }

        return name;
    }

    // The text ends with a zero byte, which ends any sequence before the text ends; each byte
    // below 0x80 that is left is a character of its own, just as the parser will decode it.
    constexpr size_t maxSequenceBytes = 4;

    // What the parser is given for a member name left out, quoted: one character, so that no
    // text grows, that no reply's member is named by (a member of that name is never read).
    constexpr std::string_view quotedLeftOutName ("\"\x7f\"");

    const juce::Identifier& leftOutName()
    {
        static const juce::Identifier name (juce::String::fromUTF8 (quotedLeftOutName.data() + 1, (int) quotedLeftOutName.size() - 2));
        return name;
    }

    // A stretch of the raw text, by byte offsets, that the parser is given another text for.
    struct Span
    {
        size_t start, end;
        std::string_view replacement;
    };

    // Reads the raw text once as the framework's parser will (strings in either quote, escapes,
    // numbers) and tells whether parsing and converting it stay within the reader's limits.
    class ShapeCheck
    {
    public:
        // Set by accepts when a string holds an escaped UTF-16 surrogate.
        bool foundSurrogate = false;

        // The identifiers of the member names, once accepts has taken them.
        std::vector<juce::Identifier> heldNames;

        // What the parser must not see, in order: each list entry that holds a number the parser
        // cannot read safely, or such a number itself where no list holds it (given as null), and
        // each member name OutsideNames left out, which the parser would make an identifier of
        // (given as quotedLeftOutName).
        std::vector<Span> replaced;

        bool accepts (const unsigned char* text)
        {
            textStart = text;
            auto* p = text;

            while (*p != 0)
            {
                const auto c = *p;

                if (isSpace (c))
                {
                    ++p;
                    continue;
                }

                const auto isKey = depth > 0 && ! levels[(size_t) depth].isArray && levels[(size_t) depth].expectingEntry;

                if (depth > 0 && levels[(size_t) depth].isArray && levels[(size_t) depth].expectingEntry && c != ']')
                {
                    levels[(size_t) depth].entryStart = offsetOf (p);
                    levels[(size_t) depth].entryUnreadable = false;
                }

                if (startsValue (c))
                    noteValue (c);

                if (! countEntry (c))
                    return false;

                if (c == '"' || c == '\'')
                {
                    auto* end = skipString (p);

                    if (end == nullptr || (isKey && ! noteName (p, end)))
                        return false;

                    p = end;
                }
                else if (c == '-' || isDigit (c))
                {
                    bool readable = true;
                    auto* end = skipNumber (p, readable);

                    if (end == nullptr)
                        return false;

                    if (! readable)
                        noteUnreadable (p, end);

                    p = end;
                }
                else if (c >= 0x80)
                {
                    const auto length = Utf8Text::sequenceLength (p, maxSequenceBytes);

                    if (length == 0)
                        return false;

                    p += length;
                }
                else
                {
                    if (c == '[' || c == '{')
                    {
                        if (depth == JsonToJuceReader::maxNesting)
                            return false;

                        levels[(size_t) ++depth] = { c == '[', true, 0 };
                    }
                    else if (c == ']' || c == '}')
                    {
                        endEntry (p);

                        // The parser reads nothing after the outermost value.
                        if (--depth <= 0)
                            return depth == 0 && work <= allowedWork();
                    }
                    else if (c == ',' && depth > 0)
                    {
                        endEntry (p);
                        levels[(size_t) depth].expectingEntry = true;
                    }
                    else if (c == ':' && depth > 0)
                    {
                        levels[(size_t) depth].expectingValue = true;
                    }

                    ++p;
                }
            }

            return depth == 0;
        }

    private:
        struct Level
        {
            bool isArray = false;
            bool expectingEntry = true;
            bool expectingValue = false;
            int entries = 0;
            int properties = 0;
            size_t entryStart = 0;        // a list's current entry
            bool entryUnreadable = false; // it holds a number the parser cannot read safely
        };

        size_t offsetOf (const unsigned char* p) const { return (size_t) (p - textStart); }

        // A number that cannot be read is no value: the nearest list entry that holds it goes
        // (a row of a page, not the page), or, in no list, the number alone.
        void noteUnreadable (const unsigned char* number, const unsigned char* end)
        {
            for (auto d = depth; d > 0; --d)
            {
                if (levels[(size_t) d].isArray)
                {
                    levels[(size_t) d].entryUnreadable = true;
                    return;
                }
            }

            addSpan ({ offsetOf (number), offsetOf (end), "null" });
        }

        // A list's entry ends at its "," or "]".
        void endEntry (const unsigned char* p)
        {
            auto& level = levels[(size_t) depth];

            if (depth > 0 && level.isArray && level.entryUnreadable)
            {
                addSpan ({ level.entryStart, offsetOf (p), "null" });
                level.entryUnreadable = false;
            }
        }

        // An entry's span takes the place of the spans inside it, which came before it.
        void addSpan (Span span)
        {
            while (! replaced.empty() && replaced.back().start >= span.start)
                replaced.pop_back();

            replaced.push_back (span);
        }

        bool startsValue (unsigned char c) const
        {
            if (depth == 0 || c == ']' || c == '}')
                return false;

            const auto& level = levels[(size_t) depth];
            return level.isArray ? level.expectingEntry : level.expectingValue;
        }

        // Counts what the tree will spend on this value beyond reading it (see freeWork).
        void noteValue (unsigned char c)
        {
            auto& level = levels[(size_t) depth];
            level.expectingValue = false;
            ++values;

            if (c == '[' || c == '{')
                work += JsonToJuceReader::workPerChildLevel * (std::uint64_t) depth;
            else
                work += (std::uint64_t) level.properties++ + (std::uint64_t) depth;
        }

        std::uint64_t allowedWork() const
        {
            return JsonToJuceReader::freeWork + JsonToJuceReader::workPerValue * values;
        }

        // Counts object members and the array elements that become properties (all but arrays
        // and objects) at their first character.
        bool countEntry (unsigned char c)
        {
            if (depth == 0)
                return true;

            auto& level = levels[(size_t) depth];

            if (! level.expectingEntry || c == ']' || c == '}')
                return true;

            level.expectingEntry = false;

            if (level.isArray && (c == '[' || c == '{'))
                return true;

            return ++level.entries <= JsonToJuceReader::maxEntries;
        }

        // Each distinct member name is taken through OutsideNames before the parser makes it an
        // identifier; the reply holds it until the parser has run. Where one is left out, the
        // parser gets quotedLeftOutName instead; in single quotes it refuses a name before it
        // makes an identifier of it.
        bool noteName (const unsigned char* quote, const unsigned char* end)
        {
            const std::string_view raw (reinterpret_cast<const char*> (quote + 1), (size_t) (end - quote - 2));
            const auto [found, isNew] = names.emplace (raw, false);

            if (isNew)
            {
                if (names.size() > (size_t) JsonToJuceReader::maxNames)
                    return false;

                const auto name = memberName (quote + 1, end - 1);

                if (! name.has_value())
                    return false;

                const auto taken = OutsideNames::take (*name);

                if (taken.verdict == OutsideNames::Verdict::refused)
                    return false;

                found->second = taken.verdict == OutsideNames::Verdict::leftOut;

                if (! found->second)
                    heldNames.push_back (taken.identifier);
            }

            if (found->second && *quote == '"')
                addSpan ({ offsetOf (quote), offsetOf (end), quotedLeftOutName });

            return true;
        }

        // Past the closing quote, or nullptr for a string that never ends or is not UTF-8.
        const unsigned char* skipString (const unsigned char* p)
        {
            const auto quote = *p++;

            for (;;)
            {
                auto c = *p;

                if (c == quote)
                    return p + 1;

                if (c == '\\')
                {
                    foundSurrogate = foundSurrogate || isSurrogate (escapedUnit (p));
                    c = *++p;
                }

                if (c == 0)
                    return nullptr;

                if (c < 0x80)
                {
                    ++p;
                    continue;
                }

                const auto length = Utf8Text::sequenceLength (p, maxSequenceBytes);

                if (length == 0)
                    return nullptr;

                p += length;
            }
        }

        // The parser asserts when no digit follows a minus sign, which is no JSON and refused
        // (nullptr). It adds up the integer part in 64 bits and the exponent in an int without
        // an overflow check: such a number is valid JSON that the parser must not see, so it is
        // marked unreadable. An exponent's leading zeros add nothing, so they are not counted.
        static const unsigned char* skipNumber (const unsigned char* p, bool& readable)
        {
            if (*p == '-')
                while (isSpace (*++p))
                {}

            const auto* digits = p;

            while (isDigit (*p))
                ++p;

            if (p == digits)
                return nullptr;

            readable = p - digits <= JsonToJuceReader::maxIntegerDigits;
            auto exponentDigits = -1; // none until an 'e'

            for (; isDigit (*p) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-'; ++p)
            {
                if (*p == 'e' || *p == 'E')
                    exponentDigits = 0;
                else if (exponentDigits >= 0 && isDigit (*p) && (exponentDigits > 0 || *p != '0')
                         && ++exponentDigits > JsonToJuceReader::maxExponentDigits)
                    readable = false;
            }

            return p;
        }

        std::array<Level, JsonToJuceReader::maxNesting + 1> levels;
        const unsigned char* textStart = nullptr;
        int depth = 0;
        std::uint64_t values = 0, work = 0;
        std::unordered_map<std::string_view, bool> names; // raw, and whether left out
    };
    // The text with each span given as its replacement, for a text in which ShapeCheck found
    // what the parser must not see.
    juce::String withSpansReplaced (const unsigned char* raw, const std::vector<Span>& spans)
    {
        juce::MemoryOutputStream out;
        size_t copied = 0;

        for (const auto& span : spans)
        {
            out.write (raw + copied, span.start - copied);
            out.write (span.replacement.data(), span.replacement.size());
            copied = span.end;
        }

        out.write (raw + copied, std::strlen (reinterpret_cast<const char*> (raw + copied)));
        return out.toUTF8();
    }
} // namespace

std::optional<juce::String> JsonToJuceReader::checkedText (const juce::String& jsonText, std::vector<juce::Identifier>& names)
{
    const auto* raw = reinterpret_cast<const unsigned char*> (jsonText.toRawUTF8());
    ShapeCheck check;
    OutsideNames::letGoOfUnused();
    const auto accepted = check.accepts (raw);
    names = std::move (check.heldNames);

    if (! accepted)
        return {};

    auto text = check.replaced.empty() ? jsonText : withSpansReplaced (raw, check.replaced);
    return check.foundSurrogate ? withSurrogatesJoined (reinterpret_cast<const unsigned char*> (text.toRawUTF8())) : text;
}

bool JsonToJuceReader::parse (const juce::String& jsonText, juce::ValueTree tree)
{
    target = tree;
    std::vector<juce::Identifier> names;
    const auto text = checkedText (jsonText, names);

    if (! text.has_value())
        return false;

    juce::var result;

    if (juce::JSON::parse (*text, result).failed())
        return false;

    parsed = result;
    addValue (parsed, target);
    return true;
}

void JsonToJuceReader::addValue (const juce::var& value, juce::ValueTree& tree)
{
    if (auto* elements = value.getArray())
    {
        addArray (*elements, tree);
        return;
    }

    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return;

    const auto& members = object->getProperties();

    for (int i = members.size(); --i >= 0;)
    {
        const auto& name = members.getName (i);
        const auto& member = *members.getVarPointerAt (i);

        if (name == leftOutName())
            continue;

        if (member.isObject()) // arrays count as objects too
            addChild (member, name, tree);
        else
            tree.setProperty (name, member, nullptr);
    }
}

// A child is attached while still empty: attaching a filled one would make the tree walk the
// whole subtree again at every level above it.
void JsonToJuceReader::addChild (const juce::var& value, const juce::Identifier& type, juce::ValueTree& tree)
{
    juce::ValueTree child (type);
    tree.appendChild (child, nullptr);
    addValue (value, child);
}

void JsonToJuceReader::addArray (const juce::Array<juce::var>& elements, juce::ValueTree& tree)
{
    for (int i = 0; i < elements.size(); ++i)
    {
        const auto& element = elements.getReference (i);

        if (element.isArray())
            addChild (element, JsonToJuceReader::arrayType, tree);
        else if (element.isObject())
            addChild (element, JsonToJuceReader::objectType, tree);
        else
            tree.setProperty (indexName (i), element.toString(), nullptr);
    }
}
