/*
 * Checks that CheckedXmlWriter::toString writes the same text as juce::XmlElement::toString for a
 * set of element shapes in four text formats, and that CheckedXml::parse reads that text back into
 * an element the writer writes identically. Further tests cover documents where an element follows
 * a text, converting a juce::ValueTree with CheckedXmlWriter::fromTree while counting what is left
 * out, and carriage returns that survive a write and a parse. The left-out count is an optional
 * out-parameter of toString and a required reference for fromTree.
 */
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"

#include <gtest/gtest.h>

namespace
{
    // Both formats put the whole output on one line; valueFormat also drops the XML declaration,
    // so its output starts at the element itself, which is how the expected strings in later tests
    // are written.
    const auto singleLine = juce::XmlElement::TextFormat().singleLine();
    const auto valueFormat = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    /** Elements of the shapes the program writes: wrapped attributes, children, text beside
        children, every character class the framework escapes. */
    std::vector<std::unique_ptr<juce::XmlElement>> writtenShapes()
    {
        // Five shapes are built in order: a Preset with attributes and nested children, an element
        // with escaped content, a six-level chain, an empty element and a bare text element.
        std::vector<std::unique_ptr<juce::XmlElement>> shapes;

        auto preset = std::make_unique<juce::XmlElement> ("Preset");

        // Seven attributes make the list long enough that a short lineWrapLength forces the writer
        // to break it over several lines.
        for (const auto* name : { "name", "preset_name", "product_name", "product_version", "dirty", "owned", "state" })
            preset->setAttribute (name, juce::String (name) + " value");

        preset->createNewChildElement ("asset")->setAttribute ("id", 7);
        // An 80-character value is far past the 20-column wrap set in the first test, so wrapping
        // also has to happen inside a grandchild, at a deeper indent.
        preset->createNewChildElement ("asset")->createNewChildElement ("inner")->setAttribute ("x", juce::String::repeatedString ("y", 80));
        shapes.push_back (std::move (preset));

        auto escaped = std::make_unique<juce::XmlElement> ("e");
        escaped->setAttribute ("a", juce::String (juce::CharPointer_UTF8 ("<&>\"' \t\r\n\x01\x1f\x7f caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf")));
        // (A text's carriage return is written as a reference, where the framework writes it as it
        // is and it reads back as a line end.)
        escaped->addTextElement (juce::String (juce::CharPointer_UTF8 ("<&>\"' \t\n\x01 caf\xc3\xa9 \xf0\x9f\x98\x80")));
        // The child after the text gives this element mixed content, so the writer's handling of
        // text next to children is compared as well.
        escaped->createNewChildElement ("c")->addTextElement ("inner");
        shapes.push_back (std::move (escaped));

        auto nested = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");
        // parent walks down the chain. Each round adds a PLUGIN child and an empty sibling beside
        // it, then descends into that PLUGIN, giving six levels with a sibling at each.
        auto* parent = nested.get();

        for (int i = 0; i < 6; ++i)
        {
            auto* child = parent->createNewChildElement ("PLUGIN");
            child->setAttribute ("name", "Plug-in " + juce::String (i));
            // A 75-character descriptive name makes every level's attribute list long, while the
            // indent grows with depth.
            child->setAttribute ("descriptiveName", juce::String::repeatedString ("long ", 15));
            parent->createNewChildElement ("sibling");
            parent = child;
        }

        shapes.push_back (std::move (nested));
        // An element with no attributes and no children checks the self-closing form.
        shapes.push_back (std::make_unique<juce::XmlElement> ("empty"));

        // A settings value's first child may be a text.
        shapes.emplace_back (juce::XmlElement::createTextElement (juce::String (juce::CharPointer_UTF8 ("t &amp; <u> caf\xc3\xa9"))));
        return shapes;
    }
} // namespace

TEST (CheckedXmlWriter, WritesWhatTheFrameworksWriterWritesByteForByte)
{
    // This wrapped format keeps the default's header and indentation but wraps at 20 columns, ends
    // lines with a plain line feed and names its encoding in the declaration.
    juce::XmlElement::TextFormat wrapped;
    wrapped.lineWrapLength = 20;
    wrapped.newLineChars = "\n";
    wrapped.customEncoding = "utf-8";

    for (const auto& xml : writtenShapes())
    {
        for (const auto& format : { juce::XmlElement::TextFormat(), singleLine, valueFormat, wrapped })
        {
            int leftOut = 0;
            // None of these shapes has anything the writer must leave out, so the count has to
            // stay at zero in every format.
            const auto ours = CheckedXmlWriter::toString (*xml, format, &leftOut);
            EXPECT_EQ (ours, xml->toString (format));
            EXPECT_EQ (leftOut, 0);

            // A bare text element is only compared with the framework's output; the parse and
            // rewrite below apply to element shapes alone.
            if (xml->isTextElement())
                continue;

            const auto back = CheckedXml::parse (ours);
            ASSERT_NE (back, nullptr) << ours;
            // Writing the parsed element again must give the same bytes, so wrapping, escapes and
            // indentation all survive a round trip.
            EXPECT_EQ (CheckedXmlWriter::toString (*back, format), ours) << "read back as written";
        }
    }
}

TEST (CheckedXmlWriter, ElementsAfterATextAreWrittenOnOneLineAndReadBack)
{
    // The framework's single-line writer reads a null pointer at each of these.
    const juce::String longValue = juce::String::repeatedString ("x", 70);
    // Each document puts a text before an element. The last two carry a 70-character attribute, so
    // the line-based write below must choose where to wrap after the text.
    const juce::String documents[] {
        "<a>t<b><c/></b></a>",
        "<a>t<b x=\"" + longValue + "\" y=\"1\"/></a>",
        "<a>t<b><c>u<d><e x=\"" + longValue + "\" y=\"2\"/></d></c></b>v</a>",
    };

    for (const auto& document : documents)
    {
        const auto xml = CheckedXml::parse (document);
        ASSERT_NE (xml, nullptr) << document;

        const auto line = CheckedXmlWriter::toString (*xml, valueFormat);
        // The one-line write must reproduce the parsed input exactly, with nothing inserted
        // between a text and the element after it.
        EXPECT_EQ (line, document);

        // Written on lines, as the framework writes them: an element after a text starts at the
        // left, with what it holds indented below it.
        const auto lines = CheckedXmlWriter::toString (*xml, {});
        EXPECT_EQ (lines, xml->toString()) << lines;
        ASSERT_NE (CheckedXml::parse (lines), nullptr) << lines;
        // Passing true lets attribute order differ, but the line-based form must still read back
        // to the same structure and texts.
        EXPECT_TRUE (CheckedXml::parse (lines)->isEquivalentTo (xml.get(), true)) << lines;
    }
}

TEST (CheckedXmlWriter, TextNoReaderTakesIsMendedAndNamesNoReaderTakesAreLeftOut)
{
    const auto fromBytes = [] (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); };

    juce::ValueTree tree ("Tree");
    // This text holds byte runs that are not well-formed UTF-8. It is mended rather than dropped,
    // and the read-back check below expects each bad run to come back replaced.
    tree.setProperty ("text", fromBytes ("a\xed\xa0\x80z\xf8\x88\x80\x80\x80"), nullptr);
    tree.setProperty ("1st", "a name may not start with a digit", nullptr);
    tree.setProperty (fromBytes ("n\xed\xa0\x80"), "a name holding a surrogate", nullptr);
    // One byte longer than CheckedXml::maxNameBytes, the longest name the parser reads.
    tree.setProperty (juce::String::repeatedString ("n", CheckedXml::maxNameBytes + 1), "a name longer than any read", nullptr);
    tree.setProperty (fromBytes ("\xf0\x9f\x98\x80"), "a character beyond the basic plane: the parser's names never hold one", nullptr);
    tree.setProperty (fromBytes ("caf\xc3\xa9"), "kept", nullptr);

    juce::MemoryBlock binary ("\x00\x01\xff", 3);
    // The binary property must come back byte for byte after the write and the parse.
    tree.setProperty ("blob", binary, nullptr);
    tree.appendChild (juce::ValueTree ("a b").setProperty ("lost", 1, nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("Kept").setProperty ("n", 2, nullptr), nullptr);

    int leftOut = 0;
    const auto xml = CheckedXmlWriter::fromTree (tree, leftOut);
    ASSERT_NE (xml, nullptr);
    // Five items are left out: the four property names no reader takes and the child type holding
    // a space. The mended text is not counted.
    EXPECT_EQ (leftOut, 5);

    const auto text = CheckedXmlWriter::toString (*xml, {}, &leftOut);
    // The count is unchanged after writing the element that fromTree made.
    EXPECT_EQ (leftOut, 5);
    const auto back = CheckedXml::parse (text);
    ASSERT_NE (back, nullptr) << text;

    const auto backTree = CheckedXml::toTree (*back);
    EXPECT_EQ (backTree["text"].toString(), fromBytes ("a\xef\xbf\xbdz\xef\xbf\xbd"));
    EXPECT_EQ (backTree[juce::Identifier (fromBytes ("caf\xc3\xa9"))].toString(), "kept");
    ASSERT_NE (backTree["blob"].getBinaryData(), nullptr);
    EXPECT_EQ (*backTree["blob"].getBinaryData(), binary);
    // Three properties remain: the mended text, the one whose value is kept, and blob.
    EXPECT_EQ (backTree.getNumProperties(), 3);
    ASSERT_EQ (backTree.getNumChildren(), 1);
    EXPECT_EQ (backTree.getChild (0)["n"], juce::var (2));

    // As the framework makes it where it can.
    juce::ValueTree plain ("Tree");
    plain.setProperty ("a", 1.5, nullptr).setProperty ("blob", binary, nullptr);
    plain.appendChild (juce::ValueTree ("First"), nullptr);
    plain.appendChild (juce::ValueTree ("Second").setProperty ("b", "x", nullptr), nullptr);
    int none = 0;
    // For a tree with nothing to leave out, fromTree followed by toString must match the
    // framework's createXml and toString, including how the binary property is encoded.
    EXPECT_EQ (CheckedXmlWriter::toString (*CheckedXmlWriter::fromTree (plain, none), {}), plain.createXml()->toString());
    EXPECT_EQ (none, 0);

    // A root no reader takes is no document at all.
    int rootLeftOut = 0;
    // When the root's type name fails the name rule, no element is produced at all, and the root
    // counts as one left-out item.
    EXPECT_EQ (CheckedXmlWriter::fromTree (juce::ValueTree ("1st"), rootLeftOut), nullptr);
    EXPECT_EQ (rootLeftOut, 1);
}

TEST (CheckedXmlWriter, LineEndsInATextReadBackAsTheyWere)
{
    // In each case a carriage return is written as a character reference, while a line feed stays
    // a literal byte. For example, x\r\ny becomes x&#13; followed by a real line feed and y.
    const struct
    {
        const char* text;
        const char* written;
    } cases[] {
        { "x\ry", "<a>x&#13;y</a>" },
        { "x\r\ny", "<a>x&#13;\ny</a>" },
        { "x\ny", "<a>x\ny</a>" },
        { "a\r\r\n\n\rb", "<a>a&#13;&#13;\n\n&#13;b</a>" },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement a ("a");
        a.addTextElement (c.text);
        const auto written = CheckedXmlWriter::toString (a, valueFormat);
        EXPECT_EQ (written, c.written);

        const auto back = CheckedXml::parse (written);
        ASSERT_NE (back, nullptr) << written;
        // Because a parser folds literal line-end pairs into line feeds, only the references bring
        // back each carriage return, so the original text must be read back unchanged.
        EXPECT_EQ (back->getAllSubText(), c.text) << written;
    }

    // In an attribute, as ever.
    juce::XmlElement a ("a");
    // The attribute mixes a CR LF pair with a lone CR, and the value must come back exactly after
    // one write and one parse.
    a.setAttribute ("v", "x\r\ny\rz");
    const auto back = CheckedXml::parse (CheckedXmlWriter::toString (a, valueFormat));
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getStringAttribute ("v"), "x\r\ny\rz");
}
