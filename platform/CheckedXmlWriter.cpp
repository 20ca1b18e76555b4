/*
 * Writes an XmlElement as text the way the framework's own writer lays it out, and builds an
 * XmlElement from a ValueTree, both walking the tree with an explicit stack instead of recursion.
 * Any element or attribute whose name CheckedXml::isReadableName refuses is left out, an element
 * taking all it holds with it, and each one left out is counted. write returns that count,
 * toString adds it to the caller's counter and fromTree adds it to the one passed by reference.
 * Characters outside a small ASCII set are written as entities or decimal references.
 */
#include "platform/CheckedXmlWriter.h"
#include "platform/CheckedXml.h"
#include "platform/Utf8Text.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    /** The ASCII characters the framework's writer writes as they are; every other one is written
        as an entity or a reference. */
    const std::array<bool, 128> writtenAsTheyAre = [] {
        // Only ASCII letters, digits and these marks map to true; the quote, ampersand, angle
        // brackets, control characters and everything from 128 up stay false, so text() escapes
        // them.
        constexpr std::string_view punctuation (" .,;:-()_+=?!$#@[]/|*%~{}'\\");
        std::array<bool, 128> table {};

        for (size_t c = 0; c < table.size(); ++c)
            table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                       || punctuation.find ((char) c) != std::string_view::npos;

        return table;
    }();

    /** Writes elements as the framework's XmlElement::writeElementAsText does, with a stack of
        open elements in place of its recursion. indent is -1 on a single line. */
    class TextWriter
    {
    public:
        // A null newLineChars selects the single-line form. The string is appended to and never
        // cleared, so a header written before stays ahead of the elements.
        TextWriter (std::string& text, const char* newLineChars, int wrapLength)
            : out (text),
              newLine (newLineChars != nullptr ? newLineChars : ""),
              lineWrapLength (wrapLength)
        {
        }

        // An element left out counts once, however much it held.
        int leftOut = 0;

        // The back of open is the innermost open element, and its next is the child still to
        // write. When that runs out, the end tag is written and the element popped. An element
        // written as "/>" is never pushed.
        void element (const juce::XmlElement& root, int rootIndent)
        {
            std::vector<Open> open;

            if (start (root, rootIndent))
                open.push_back ({ &root, root.getFirstChildElement(), rootIndent, false });

            while (! open.empty())
            {
                auto& parent = open.back();
                const auto* child = parent.next;

                if (child == nullptr)
                {
                    end (parent);
                    open.pop_back();
                    continue;
                }

                // The parent is updated before anything is pushed, because push_back may move the
                // vector's storage and leave parent dangling.
                parent.next = child->getNextElement();

                if (child->isTextElement())
                {
                    text (child->getText(), false);
                    parent.lastWasText = true;
                    continue;
                }

                // Its descendants are reached only through it, so they are left out with it.
                if (! CheckedXml::isReadableName (child->getTagName()))
                {
                    ++leftOut;
                    continue;
                }

                // The framework's single-line form writes an element after a text as the first of
                // lines it has no line end for.
                const auto indent = parent.indent < 0 ? -1 : (parent.lastWasText ? 0 : parent.indent + 2);

                // With an indented format, a child of the root starts a new line two spaces in.
                // After a text sibling it follows the text directly, with indent 0.
                if (parent.indent >= 0 && ! parent.lastWasText)
                    out += newLine;

                parent.lastWasText = false;

                if (start (*child, indent))
                    open.push_back ({ child, child->getFirstChildElement(), indent, false });
            }
        }

        /** A text or an attribute's value, well-formed, with what the framework escapes escaped. */
        void text (const juce::String& value, bool inAttribute)
        {
            // Each character is then written as it is, as an entity or as a decimal reference: "é"
            // becomes &#233; and a tab &#9;.
            const auto written = Utf8Text::wellFormed (value);

            for (auto p = written.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = (juce::uint32) p.getAndAdvance();

                // Inside an attribute a line feed is written as &#10; too, since a literal one
                // would be read back as a space by attribute-value normalisation.
                if (c < writtenAsTheyAre.size() && writtenAsTheyAre[c])
                    out += (char) c;
                else if (c == '&')
                    out += "&amp;";
                else if (c == '"')
                    out += "&quot;";
                else if (c == '>')
                    out += "&gt;";
                else if (c == '<')
                    out += "&lt;";
                // A carriage return as it is reads back as a line feed.
                else if (c == '\n' && ! inAttribute)
                    out += (char) c;
                else
                    out += "&#" + std::to_string (c) + ";";
            }
        }

    private:
        // next is null once every child is written, and indent is -1 in the single-line form.
        // lastWasText decides whether the next child and the end tag start a new line.
        struct Open
        {
            const juce::XmlElement* element;
            const juce::XmlElement* next;
            int indent;
            bool lastWasText;
        };

        std::string& out;
        const std::string newLine;
        const int lineWrapLength;

        // The single-line indent of -1 writes no spaces.
        void spaces (int count) { out.append ((size_t) juce::jmax (0, count), ' '); }

        /** The element's start tag and attributes; true when it holds children, which it then
            opens for. */
        bool start (const juce::XmlElement& e, int indent)
        {
            const auto name = e.getTagName();
            spaces (indent);
            out += '<';
            out += name.toRawUTF8();

            // Continuation lines line up under the first attribute, one column past the "<" and
            // the name.
            const auto attributeIndent = indent + name.length() + 1;
            // This counts the bytes of attributes on the current line, not the tag. With
            // lineWrapLength 60, once a line's attributes total 61 bytes the next attribute starts
            // a new line. A wrap length of 0 or less puts each attribute after the first on its
            // own line. The single-line form never wraps.
            size_t lineLength = 0;

            for (int i = 0; i < e.getNumAttributes(); ++i)
            {
                const auto attributeName = e.getAttributeName (i);

                if (! CheckedXml::isReadableName (attributeName))
                {
                    ++leftOut;
                    continue;
                }

                if (lineLength > (size_t) juce::jmax (0, lineWrapLength) && indent >= 0)
                {
                    out += newLine;
                    spaces (attributeIndent);
                    lineLength = 0;
                }

                const auto startOfAttribute = out.size();
                out += ' ';
                out += attributeName.toRawUTF8();
                out += "=\"";
                text (e.getAttributeValue (i), true);
                out += '"';
                lineLength += out.size() - startOfAttribute;
            }

            // Any child, a text included, keeps it open, so an element whose children are all left
            // out still gets an end tag.
            if (e.getFirstChildElement() == nullptr)
            {
                out += "/>";
                return false;
            }

            out += '>';
            return true;
        }

        void end (const Open& o)
        {
            // The end tag follows a closing text directly; otherwise it goes on a line of its own
            // at the element's indent.
            if (o.indent >= 0 && ! o.lastWasText)
            {
                out += newLine;
                spaces (o.indent);
            }

            out += "</";
            out += o.element->getTagName().toRawUTF8();
            out += '>';
        }
    };
} // namespace

int CheckedXmlWriter::write (juce::OutputStream& output, const juce::XmlElement& element, const juce::XmlElement::TextFormat& format)
{
    // A document element the reader would refuse is not written at all: nothing reaches output and
    // one is reported as left out.
    if (! element.isTextElement() && ! CheckedXml::isReadableName (element.getTagName()))
        return 1;

    const auto* newLine = format.newLineChars;
    // A header is followed by a blank line, or by a single space in the single-line form.
    const auto headerEnd = newLine == nullptr ? std::string (" ") : std::string (newLine) + newLine;
    std::string text;

    if (format.customHeader.isNotEmpty())
        text += format.customHeader.toRawUTF8() + headerEnd;
    else if (format.addDefaultHeader)
        text += "<?xml version=\"1.0\" encoding=\"" + (format.customEncoding.isNotEmpty() ? format.customEncoding : juce::String ("UTF-8")).toStdString()
                + "\"?>" + headerEnd;

    TextWriter writer (text, newLine, format.lineWrapLength);

    // A text element given as the document is written as its escaped text alone.
    if (element.isTextElement())
        writer.text (element.getText(), false);
    else
        writer.element (element, newLine == nullptr ? -1 : 0);

    if (newLine != nullptr)
        text += newLine;

    output.write (text.data(), text.size());
    return writer.leftOut;
}

juce::String CheckedXmlWriter::toString (const juce::XmlElement& element, const juce::XmlElement::TextFormat& format, int* leftOut)
{
    juce::MemoryOutputStream text;
    const auto count = write (text, element, format);

    // The count is added, not stored, so the caller starts the counter at zero.
    if (leftOut != nullptr)
        *leftOut += count;

    return text.toUTF8();
}

std::unique_ptr<juce::XmlElement> CheckedXmlWriter::fromTree (const juce::ValueTree& tree, int& leftOut)
{
    // An invalid tree gives no element and counts nothing as left out.
    if (! tree.isValid())
        return nullptr;

    // This builds one element with its properties but no children. A refused type yields null and
    // counts one, so that whole subtree is dropped.
    const auto elementOf = [&leftOut] (const juce::ValueTree& t) -> std::unique_ptr<juce::XmlElement> {
        if (! CheckedXml::isReadableName (t.getType().toString()))
        {
            ++leftOut;
            return nullptr;
        }

        auto e = std::make_unique<juce::XmlElement> (t.getType());

        // As NamedValueSet::copyToXmlAttributes writes them.
        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto name = t.getPropertyName (i);
            const auto& value = t[name];
            const auto* binary = value.getBinaryData();
            // Binary data is written base64-encoded under its name prefixed with "base64:". The
            // prefix lengthens the name, so a name near maxNameBytes may be refused only in this
            // form.
            const auto attributeName = binary != nullptr ? "base64:" + name.toString() : name.toString();

            if (! CheckedXml::isReadableName (attributeName))
                ++leftOut;
            else
                e->setAttribute (attributeName, binary != nullptr ? binary->toBase64Encoding() : value.toString());
        }

        return e;
    };

    // If the root's own name is refused, the loop never runs and null is returned with one
    // counted.
    auto root = elementOf (tree);

    struct Pending
    {
        juce::ValueTree tree;
        juce::XmlElement* element;
    };

    // Each element here is already owned by its parent or by root, so the raw pointers stay valid
    // until root is returned.
    std::vector<Pending> pending;

    if (root != nullptr)
        pending.push_back ({ tree, root.get() });

    while (! pending.empty())
    {
        // The entry is copied out before pop_back, which would leave a reference to it dangling.
        const auto [t, e] = pending.back();
        pending.pop_back();

        // Prepended from the last, as createXml does: appending walks the children each time.
        for (int i = t.getNumChildren(); --i >= 0;)
        {
            const auto child = t.getChild (i);

            // Children are taken last to first and each prepended, so for children a, b, c the
            // order of prepending is c, b, a and the result keeps the tree's order.
            if (auto childElement = elementOf (child))
            {
                pending.push_back ({ child, childElement.get() });
                // The pointer is pushed before release hands ownership to e; release leaves the
                // pointer itself unchanged.
                e->prependChildElement (childElement.release());
            }
        }
    }

    return root;
}
