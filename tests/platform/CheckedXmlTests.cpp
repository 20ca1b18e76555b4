/*
 * Tests CheckedXml, a bounded XML reader that returns null on refusal. Inputs beyond its limits on
 * depth, attributes, names and nodes are refused, as are bad character references, zero bytes,
 * UTF-16, foreign encodings, DTDs and documents without exactly one root. Documents within bounds
 * are read whole and in order. The reader agrees with juce::parseXML on ordinary markup and reads
 * back everything JUCE's writer emits, control characters included. File reads are capped by size,
 * and toTree turns a parsed element into a ValueTree.
 */
#include "platform/CheckedXml.h"
#include "support/OrdinaryFileSystemUser.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <string>

#include <sys/stat.h>

namespace
{
    std::string repeated (const std::string& piece, size_t times)
    {
        std::string text;
        // Reserving the full size up front avoids repeated reallocation for inputs of several
        // megabytes.
        text.reserve (piece.size() * times);

        for (size_t i = 0; i < times; ++i)
            text += piece;

        return text;
    }

    // Gives a chain of "b" elements exactly levels deep; for example, nested (2) is
    // "<b><b></b></b>".
    std::string nested (size_t levels)
    {
        return repeated ("<b>", levels) + repeated ("</b>", levels);
    }

    std::string utf16 (bool bigEndian, const std::string& ascii)
    {
        // A byte-order mark, then each ASCII character as two bytes; little-endian puts the
        // character first, so 'b' becomes 'b','\0'.
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";

        for (const auto c : ascii)
        {
            bytes += bigEndian ? '\0' : c;
            bytes += bigEndian ? c : '\0';
        }

        return bytes;
    }

    std::unique_ptr<juce::XmlElement> read (const std::string& bytes)
    {
        // Passing the pointer and the size keeps embedded zero bytes, which a C-string call would
        // cut off.
        return CheckedXml::parse (bytes.data(), bytes.size());
    }

    int depthOf (const juce::XmlElement& root)
    {
        // Counts only along first children, which is enough for the single chain that nested
        // builds.
        int depth = 1;

        for (auto* e = root.getFirstChildElement(); e != nullptr; e = e->getFirstChildElement())
            ++depth;

        return depth;
    }
} // namespace

TEST (CheckedXml, DocumentsBeyondItsBoundsOrOutsideUnicodeAreRefusedInTime)
{
    const std::string manyAttributes = [] {
        std::string text ("<b");

        // The loop runs from 0 up to the bound inclusive, giving one attribute more than the
        // bound.
        for (int i = 0; i <= CheckedXml::maxAttributesPerElement; ++i)
            text += " a" + std::to_string (i) + "=\"\"";

        return text + "/>";
    }();

    const std::string manyNames = [] {
        std::string text ("<b>");

        // One more distinct element name than the bound, with "b" on top of that.
        for (int i = 0; i <= CheckedXml::maxNamesPerDocument; ++i)
            text += "<e" + std::to_string (i) + "/>";

        return text + "</b>";
    }();

    const struct
    {
        const char* what;
        std::string bytes;
    } refused[] {
        { "a reference the text ends in", "<b>&#x" },
        { "a reference the text ends in, decimal", "<b>&#" },
        { "a reference in an attribute the text ends in", "<b a=\"&#x" },
        { "nesting one level beyond the bound", nested (CheckedXml::maxDepth + 1) },
        { "nesting at 200", nested (200) },
        { "nesting at 50,000", nested (50'000) },
        { "nesting at 200,000", nested (200'000) },
        { "400k ampersands without a semicolon", "<b>" + repeated ("&", 400'000) + "</b>" },
        { "400k ampersands in an attribute", "<b a=\"" + repeated ("&", 400'000) + "\"/>" },
        { "a reference beyond Unicode", "<b>&#x110000;</b>" },
        { "a decimal reference beyond Unicode", "<b>&#1114112;</b>" },
        { "a reference far beyond Unicode", "<b>&#x100000000000041;</b>" },
        { "a reference beyond Unicode in an attribute", "<b a=\"&#x110000;\"/>" },
        { "a lone surrogate reference", "<b>&#xD800;</b>" },
        { "a lone low surrogate reference in an attribute", "<b a=\"&#57343;\"/>" },
        { "a reference to the zero character", "<b>&#0;</b>" },
        { "a zero byte", std::string ("<b>a\0b</b>", 10) },
        { "a zero byte after the root", std::string ("<b/>\0", 5) },
        { "UTF-16 with a byte-order mark, little-endian", utf16 (false, "<b/>") },
        { "UTF-16 with a byte-order mark, big-endian", utf16 (true, "<b/>") },
        { "an encoding that is not UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><b a=\"\xe9\"/>" },
        { "an entity that is not defined", "<b>&e;</b>" },
        { "a document type", "<!DOCTYPE b><b/>" },
        { "more attributes than an element may carry", manyAttributes },
        { "more names than a document may use", manyNames },
        { "more elements than a document may hold", "<b>" + repeated ("<c/>", CheckedXml::maxNodesPerDocument) + "</b>" },
        { "more attributes than a document may hold", "<b>" + repeated ("<c a=\"\" b=\"\" c=\"\"/>", CheckedXml::maxNodesPerDocument / 4) + "</b>" },
        { "more texts than a document may hold", "<b>" + repeated ("t<c/>", CheckedXml::maxNodesPerDocument / 2) + "</b>" },
        { "more sections than a document may hold", "<b>" + repeated ("<![CDATA[]]>", CheckedXml::maxNodesPerDocument) + "</b>" },
        { "two roots", "<b/><b/>" },
        { "no root", "" },
    };

    // Each refused document must yield null; the label names the case that failed.
    for (const auto& c : refused)
        EXPECT_EQ (read (c.bytes), nullptr) << c.what;
}

TEST (CheckedXml, DocumentsWithinItsBoundsAreReadWhole)
{
    // Nesting exactly at maxDepth is accepted, one level under the refused case above.
    const auto deepest = read (nested (CheckedXml::maxDepth));
    ASSERT_NE (deepest, nullptr);
    EXPECT_EQ (depthOf (*deepest), CheckedXml::maxDepth);

    // maxNodesPerDocument - 1 children plus the root reach the node bound exactly.
    const auto siblings = read ("<b>" + repeated ("<c/>", CheckedXml::maxNodesPerDocument - 1) + "</b>");
    ASSERT_NE (siblings, nullptr);
    EXPECT_EQ (siblings->getNumChildElements(), CheckedXml::maxNodesPerDocument - 1);

    // In order, each as it was.
    const auto mixed = read ("<b>" + repeated ("t<c n=\"1\"/><![CDATA[s]]>", 50'000) + "</b>");
    ASSERT_NE (mixed, nullptr);
    ASSERT_EQ (mixed->getNumChildElements(), 150'000);

    int index = 0;

    for (const auto* child : mixed->getChildIterator())
    {
        const auto ok = index % 3 == 1 ? child->hasTagName ("c") && child->getIntAttribute ("n") == 1
                                       : child->isTextElement() && child->getText() == (index % 3 == 0 ? "t" : "s");
        if (! ok)
        {
            ADD_FAILURE() << "child " << index << " is " << child->toString();
            break;
        }

        ++index;
    }

    // toTree keeps every element child, maxNodesPerDocument - 1 of them here.
    const auto siblingsTree = CheckedXml::toTree (*siblings);
    EXPECT_EQ (siblingsTree.getNumChildren(), CheckedXml::maxNodesPerDocument - 1);
    EXPECT_EQ (CheckedXml::toTree (*deepest).getChild (0).getChild (0).getType().toString(), "b");

    // 100,000 references in the attribute and 200,000 in the text must all be decoded, not merely
    // accepted.
    const auto references = read ("<b a=\"" + repeated ("&amp;", 100'000) + "\">" + repeated ("&#233;&lt;", 100'000) + "</b>");
    ASSERT_NE (references, nullptr);
    EXPECT_EQ (references->getStringAttribute ("a"), juce::String::repeatedString ("&", 100'000));
    EXPECT_EQ (references->getAllSubText(), juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9<"), 100'000));

    std::string attributes ("<b");

    // Exactly maxAttributesPerElement attributes, each valued with its index, so any loss or
    // reordering shows.
    for (int i = 0; i < CheckedXml::maxAttributesPerElement; ++i)
        attributes += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";

    const auto widest = read (attributes + "/>");
    ASSERT_NE (widest, nullptr);
    ASSERT_EQ (widest->getNumAttributes(), CheckedXml::maxAttributesPerElement);

    for (int i = 0; i < CheckedXml::maxAttributesPerElement; ++i)
        EXPECT_EQ (widest->getIntAttribute ("a" + juce::String (i), -1), i);
}

TEST (CheckedXml, ReadsWhatTheFrameworksParserReadsFromTheMarkupItWritesAndHandEditsHold)
{
    const char* documents[] {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset name=\"A\"/>",
        "<a>  <b/>  <c x=\"1\"/>\n</a>",
        "<a> x <b/>y\r\nz </a>",
        "<a>x<!-- note -->y</a>",
        "<a>  <!-- note -->  <b/></a>",
        "<a><![CDATA[ <raw> & ]]></a>",
        "<a>t<![CDATA[]]>u</a>",
        "<a n=\"&lt;&gt;&amp;&quot;&apos;\">&lt;&gt;&amp;&quot;&apos;</a>",
        "<a n='single'>&#65;&#x42;&#233;&#x1F600;</a>",
        "<a>&#32;</a>",
        "<a xmlns:p=\"u\"><p:b p:c=\"1\"/></a>",
        "<a>\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80</a>",

        // Control characters as the writer writes them, beside the private-use characters the
        // reader stands in for them, written literally and as references.
        "<a b=\"\xf4\x8f\xbc\x81&#1;\xf4\x8f\xbd\x80&#x10FF40;\">\xf4\x8f\xbc\x81&#1;&#31;\xf4\x8f\xbd\x80&#1113920;&#65535;</a>",
        "<a><!-- &#1; --><![CDATA[&#1;\xf4\x8f\xbc\x81]]>&#2;</a>",
    };

    for (const auto* text : documents)
    {
        const auto ours = read (text);
        // JUCE's own parser reads the same UTF-8 text as the yardstick.
        const auto theirs = juce::parseXML (juce::String (juce::CharPointer_UTF8 (text)));
        ASSERT_NE (ours, nullptr) << text;
        ASSERT_NE (theirs, nullptr) << text;
        // Passing false to isEquivalentTo makes attribute order count as well.
        EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false)) << text << "\nours:   " << ours->toString() << "\ntheirs: " << theirs->toString();
    }
}

TEST (CheckedXml, ReadsBackEveryTextTheFrameworksWriterWrites)
{
    // Every class of code point the writer meets: it writes each character below a space and each
    // one beyond ASCII as a decimal reference, which XML forbids for most control characters and
    // for U+FFFE and U+FFFF. Each reads back as itself, and so do the private-use characters of
    // the last plane that the reader stands in for them while it parses.
    const juce::juce_wchar characters[] { 1, 2, 8, 9, 10, 11, 12, 13, 14, 27, 31, ' ', '&', '<', '>', '"', '\'', 0x7f, 0x80, 0x9f,
                                          0xa0, 0xe9, 0x7ff, 0x800, 0xd7ff, 0xe000, 0xfdd0, 0xfffd, 0xfffe, 0xffff, 0x10000,
                                          0x1f600, 0x10fefe, 0x10ff00, 0x10ff01, 0x10ff1f, 0x10ff3e, 0x10ff3f, 0x10ff40, 0x10ff41,
                                          0x10fffd, 0x10ffff };

    // Each character is followed by an "x", so a dropped or merged character changes the string.
    juce::String written;

    for (const auto c : characters)
        written += juce::String::charToString (c) + "x";

    const auto expected = written;

    juce::ValueTree tree ("Tree");
    tree.setProperty ("value", written, nullptr);
    juce::ValueTree child ("Child");
    child.setProperty ("value", written, nullptr);
    tree.appendChild (child, nullptr);

    // createXml writes the properties as attributes, and the extra "Text" element carries the same
    // string as text content.
    auto xml = tree.createXml();
    xml->createNewChildElement ("Text")->addTextElement (written);

    // Once with JUCE's default header and indentation, once as a single line with no header.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        const auto text = xml->toString (format);
        const auto back = CheckedXml::parse (text);
        ASSERT_NE (back, nullptr) << text;

        EXPECT_EQ (back->getStringAttribute ("value"), expected);
        EXPECT_EQ (back->getChildByName ("Child")->getStringAttribute ("value"), expected);
        // Text content is compared after CR and CRLF become LF, as XML's end-of-line handling
        // requires; attribute values compare unchanged.
        EXPECT_EQ (back->getChildByName ("Text")->getAllSubText(), expected.replace ("\r\n", "\n").replace ("\r", "\n"));

        // The tree leaves the text out, as it has no place for it.
        const auto backTree = CheckedXml::toTree (*back);
        EXPECT_EQ (backTree["value"].toString(), expected);
        EXPECT_EQ (backTree.getChildWithName ("Child")["value"].toString(), expected);
        // The two children are "Child" and the "Text" element; its text is not among them.
        EXPECT_EQ (backTree.getNumChildren(), 2);
    }
}

TEST (CheckedXml, AFileIsReadOnlyWithinItsSizeBound)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bounded", ".xml");
    const std::string text ("<Preset name=\"A\"/>");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    // The size bound is inclusive: a file of exactly the limit is read, and one byte less refuses
    // it.
    EXPECT_NE (CheckedXml::read (file, (juce::int64) text.size()), nullptr);
    EXPECT_EQ (CheckedXml::read (file, (juce::int64) text.size() - 1), nullptr);
    // A directory and an absent file are both refused with null, not with an error.
    EXPECT_EQ (CheckedXml::read (file.getParentDirectory(), 1 << 20), nullptr);
    EXPECT_EQ (CheckedXml::read (file.getSiblingFile ("absent.xml"), 1 << 20), nullptr);

    // One that this user may not open is refused as an absent one is.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    {
        const OrdinaryFileSystemUser user;
        EXPECT_EQ (CheckedXml::read (file, 1 << 20), nullptr);
    }

    // Removes the temporary file so that later runs start from a clean directory.
    file.deleteFile();
}

TEST (CheckedXml, ControlCharacterReferencesBecomeTheirCharactersOnlyWhereTheyAreReferences)
{
    const auto text = [] (const char* utf8) { return juce::String (juce::CharPointer_UTF8 (utf8)); };
    // Forty leading zeros check that long digit runs are decoded rather than refused as over-long.
    const auto padded = [] (const std::string& digits) { return std::string (40, '0') + digits; };

    const struct
    {
        const char* what;
        std::string element;
        juce::String attribute, content;
    } cases[] {
        { "references as the writer writes them", "<r a=\"&#1;x&#31;\">&#2;y&#65535;</r>", text ("\x01x\x1f"), text ("\x02y\xef\xbf\xbf") },
        { "hexadecimal references", "<r a=\"&#x1;&#x1F;\">&#xb;&#xFFFE;</r>", text ("\x01\x1f"), text ("\x0b\xef\xbf\xbe") },
        { "references with leading zeros", "<r a=\"&#" + padded ("1") + ";\">&#x" + padded ("1f") + ";</r>", text ("\x01"), text ("\x1f") },
        { "a reference to a stand-in with leading zeros", "<r a=\"&#x" + padded ("10FF01") + ";\">&#" + padded ("1113857") + ";</r>",
          text ("\xf4\x8f\xbc\x81"), text ("\xf4\x8f\xbc\x81") },
        { "the escape stand-in with leading zeros", "<r a=\"&#x" + padded ("10ff40") + ";&#1;\">&#" + padded ("1113920") + ";&#1;</r>",
          text ("\xf4\x8f\xbd\x80\x01"), text ("\xf4\x8f\xbd\x80\x01") },
        { "an escaped ampersand before what looks like a reference", "<r a=\"&amp;#1;\">&amp;#x1;</r>", "&#1;", "&#x1;" },
        { "a reference inside a section", "<r a=\"\"><![CDATA[&#1;&#x1F;]]></r>", "", "&#1;&#x1F;" },
        { "a reference inside a comment", "<r a=\"\"><!-- &#1; <![CDATA[ -->&#2;</r>", "", text ("\x02") },
        { "a section's end inside a comment and a comment's start inside a section",
          "<r a=\"\"><!-- ]]> --><![CDATA[<!-- &#1;]]>&#3;</r>", "", text ("<!-- &#1;\x03") },
        { "stand-ins written as they are", "<r a=\"\xf4\x8f\xbc\x81\xf4\x8f\xbd\x80\">\xf4\x8f\xbc\x9f</r>", text ("\xf4\x8f\xbc\x81\xf4\x8f\xbd\x80"),
          text ("\xf4\x8f\xbc\x9f") },
        { "characters of the last plane beside the stand-ins", "<r a=\"\xf4\x8f\xbb\xbf\">\xf4\x8f\xbd\x81&#1;</r>", text ("\xf4\x8f\xbb\xbf"),
          text ("\xf4\x8f\xbd\x81\x01") },
        { "allowed references left to the parser", "<r a=\"&#9;&#10;&#13;\">&#32;&#x7f;&#233;</r>", "\t\n\r", text (" \x7f\xc3\xa9") },
        // XML's white space is the space, tab, line feed and carriage return only.
        { "a text of vertical tabs and form feeds only", "<r a=\"\">&#11;&#12;&#xb;</r>", "", text ("\x0b\x0c\x0b") },
        { "vertical tabs and form feeds around a child", "<r a=\"\">&#11;<c/>&#12;</r>", "", text ("\x0b\x0c") },
    };

    for (const auto& c : cases)
    {
        const auto root = read (c.element);

        // A refused case is reported and skipped, so the remaining cases still run.
        if (root == nullptr)
        {
            ADD_FAILURE() << "refused: " << c.what;
            continue;
        }

        EXPECT_EQ (root->getStringAttribute ("a"), c.attribute) << c.what;
        // getAllSubText joins the text and CDATA children; comments are not part of it.
        EXPECT_EQ (root->getAllSubText(), c.content) << c.what;
    }
}
