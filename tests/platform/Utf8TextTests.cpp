/*
 * Checks how the program tells UTF-8 text from other bytes, on three sides: Utf8Text's own checks
 * and conversions, the text JUCE itself makes of ill-formed bytes however they are handed to it,
 * and CheckedXml, which parses only bytes that are text and refuses the hostile markup HostileXml
 * builds. The tests share no state. Each one lays its cases out in a table, runs them in a loop,
 * and labels every failure with that case's description.
 */
#include "platform/CheckedXml.h"
#include "platform/Utf8Text.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

TEST (Utf8Text, OnlyWellFormedUtf8WithoutAZeroByteIsText)
{
    struct Case
    {
        const char* what;
        // Held as std::string, not a C string, so the zero-byte case keeps the byte after its zero
        // and passes a size of 3.
        std::string bytes;
        bool valid;
    };

    // Empty input counts as text. The highest-code-point case sits one step below the
    // beyond-U+10FFFF case, so the upper bound is checked from both sides.
    const std::vector<Case> cases {
        { "nothing", "", true },
        { "ASCII", "Preset One.fx", true },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true },
        { "the highest code point", "\xf4\x8f\xbf\xbf", true },
        { "a zero byte", std::string ("a\0b", 3), false },
        { "a continuation byte alone", "a\x80", false },
        { "a lead byte alone", "\xff\xfe.fx", false },
        { "cut at the end", "ab\xc3", false },
        { "cut by ASCII", "a\xe2\x82z", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong dot in three bytes", "\xe0\x80\xae", false },
        { "overlong in four bytes", "\xf0\x80\x80\xaf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a five-byte form", "\xf8\x88\x80\x80\x80", false },
    };

    for (const auto& c : cases)
    {
        // decode must hold a value exactly when isValid says yes, so neither accepts bytes the
        // other refuses.
        EXPECT_EQ (Utf8Text::isValid (c.bytes.data(), c.bytes.size()), c.valid) << c.what;
        EXPECT_EQ (Utf8Text::decode (c.bytes.data(), c.bytes.size()).has_value(), c.valid) << c.what;
    }

    // A juce::String made from bytes that are not UTF-8 holds well-formed text.
    for (const auto* bytes : { "\xff\xfe.fx", "ab\xc3", "\xed\xa0\x80", "\xf4\x90\x80\x80" })
        EXPECT_TRUE (Utf8Text::isValid (juce::String (juce::CharPointer_UTF8 (bytes)))) << bytes;

    // A juce::String built from well-formed bytes passes too.
    EXPECT_TRUE (Utf8Text::isValid (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9"))));

    // The decoded value compares equal to the text the framework makes of the same five bytes.
    EXPECT_EQ (Utf8Text::decode ("\xc3\xa9t\xc3\xa9", 5), juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
}

// wellFormed gives one replacement per ill-formed sequence. Judging by the expected bytes, a run
// of three stray continuation bytes makes one replacement, while each of two lead bytes that start
// nothing makes its own, and each half of a surrogate pair makes its own.
TEST (Utf8Text, EachIllFormedSequenceInATextToBeWrittenIsOneReplacementCharacter)
{
    const struct
    {
        const char* what;
        const char* bytes;
        // The expected bytes after wellFormed; well-formed input comes back unchanged.
        const char* written;
    } cases[] {
        { "well-formed text", "caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80" },
        { "a surrogate", "a\xed\xa0\x80z", "a\xef\xbf\xbdz" },
        { "two surrogates of a pair", "\xed\xa0\xbd\xed\xb8\x80", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "beyond U+10FFFF in four bytes", "\xf4\x90\x80\x80", "\xef\xbf\xbd" },
        { "a five-byte form", "a\xf8\x88\x80\x80\x80z", "a\xef\xbf\xbdz" },
        { "stray continuation bytes", "a\x80\x80\x80z", "a\xef\xbf\xbdz" },
        { "a lead byte cut short by ASCII", "a\xe2\x82z", "a\xef\xbf\xbdz" },
        { "a lead byte at the end", "ab\xc3", "ab\xef\xbf\xbd" },
        { "bytes that start nothing", "\xff\xfe.fx", "\xef\xbf\xbd\xef\xbf\xbd.fx" },
        { "ill-formed between well-formed", "\xc3\xa9\xed\xbf\xbf\xe2\x82\xac", "\xc3\xa9\xef\xbf\xbd\xe2\x82\xac" },
    };

    for (const auto& c : cases)
    {
        // The input is a juce::String built from the bytes, so each case checks what survives that
        // conversion and then wellFormed.
        const auto written = Utf8Text::wellFormed (juce::String (juce::CharPointer_UTF8 (c.bytes)));
        EXPECT_EQ (std::string (written.toRawUTF8()), std::string (c.written)) << c.what;
        // The output must itself pass isValid.
        EXPECT_TRUE (Utf8Text::isValid (written)) << c.what;
    }
}

// The framework's text of bytes from the system (a folder's file names, a link's target, the
// environment) is sized by what it holds: each ill-formed sequence is one U+FFFD, however the
// bytes are handed over, and a long tail after it is copied whole.
TEST (Utf8Text, TheFrameworksTextOfBytesThatAreNotUtf8HoldsOneReplacementCharacterForEachIllFormedSequence)
{
    const std::string tail (", and then a much longer tail, as an unzipped archive or an old disk leaves them, 1234567.fx");
    // The three bytes of U+FFFD, which every case expects in place of its bad bytes.
    const std::string replacement ("\xef\xbf\xbd");

    const struct
    {
        const char* what;
        std::string bad;
    } cases[] {
        { "a lone continuation byte", "\xbf" },
        { "a Windows-1252 byte", "\x80" },
        { "an overlong form", "\xc0\xaf" },
        { "an overlong form of a zero byte", "\xc0\x80" },
        { "a five-byte form", "\xf8\x88\x80\x80\x80" },
        { "a surrogate", "\xed\xa0\x80" },
        { "a lead byte cut short", "\xe2\x82" },
    };

    for (const auto& c : cases)
    {
        // Every case sits between the same prefix and tail, so its expected text differs from its
        // input only in the replaced sequence.
        const auto bytes = "Lax 10 " + c.bad + tail;
        const auto expected = "Lax 10 " + replacement + tail;
        // Every conversion below reads this same memory, which lives to the end of the iteration.
        const auto* raw = bytes.c_str();

        juce::String appended ("Lax");
        // raw + 3 skips the three bytes that the starting "Lax" already holds, so the append
        // builds the same whole text.
        appended += raw + 3;

        juce::MemoryOutputStream streamed;
        // Streaming the StringRef writes its bytes, and toUTF8 reads them back, which is one more
        // path through the framework's conversion.
        streamed << juce::StringRef (raw);

        // Nine ways of making a juce::String from the same bytes. The bound of 1000 exceeds the
        // byte count, so it never cuts.
        const std::pair<const char*, juce::String> made[] {
            { "a text pointer", juce::String (juce::CharPointer_UTF8 (raw)) },
            { "a text pointer with a bound", juce::String (juce::CharPointer_UTF8 (raw), (size_t) 1000) },
            { "a start and an end", juce::String (juce::CharPointer_UTF8 (raw), juce::CharPointer_UTF8 (raw + bytes.size())) },
            { "bytes and their size", juce::String::fromUTF8 (raw, (int) bytes.size()) },
            { "bytes ended by a zero", juce::String::fromUTF8 (raw) },
            { "a standard string", juce::String (bytes) },
            { "a reference", juce::String (juce::StringRef (raw)) },
            { "an append", appended },
            { "a stream", streamed.toUTF8() },
        };

        for (const auto& [how, text] : made)
        {
            EXPECT_EQ (std::string (text.toRawUTF8()), expected) << c.what << ", from " << how;
            // The prefix "Lax 10 " is 7 characters and the replacement 1, so a tail of n bytes
            // gives n + 8, whatever the bad sequence's byte count.
            EXPECT_EQ (text.length(), (int) tail.size() + 8) << c.what << ", from " << how;
        }

        // A bound on characters counts the replacement as one.
        EXPECT_EQ (std::string (juce::String (juce::CharPointer_UTF8 (raw), (size_t) 8).toRawUTF8()), "Lax 10 " + replacement)
            << c.what;
    }

    // Well-formed text is as it was.
    const char* wellFormed = "caf\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbd";
    // Each multi-byte sequence counts as one character, so the text's length is 8 though its bytes
    // are more.
    EXPECT_EQ (std::string (juce::String (juce::CharPointer_UTF8 (wellFormed)).toRawUTF8()), wellFormed);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (wellFormed)).length(), 8);
}

TEST (Utf8Text, Utf16PairsAreOneCharacterAndLoneHalvesTheReplacementCharacter)
{
    struct Case
    {
        const char* what;
        // unit is the code unit read and next the one after it; a next of 0 stands for the end of
        // the text.
        juce::uint32 unit, next;
        juce::juce_wchar expected;
    };

    // A high half takes the low half after it into one code point: 0xd800 with 0xdc00 gives
    // 0x10000, and 0xdbff with 0xdfff gives 0x10ffff. next matters only after a high half, so a
    // letter before a low half comes back as it is, while 0xd7ff and 0xe000 sit just outside the
    // halves.
    const Case cases[] {
        { "a pair", 0xd83d, 0xde00, 0x1f600 },
        { "the lowest pair", 0xd800, 0xdc00, 0x10000 },
        { "the highest pair", 0xdbff, 0xdfff, 0x10ffff },
        { "a high half before a letter", 0xd83d, 'A', 0xfffd },
        { "a high half at the end", 0xd83d, 0, 0xfffd },
        { "two high halves", 0xd83d, 0xd83d, 0xfffd },
        { "a low half first", 0xde00, 0xd83d, 0xfffd },
        { "a low half alone", 0xdfff, 0, 0xfffd },
        { "a letter before a low half", 'A', 0xde00, 'A' },
        { "the last unit below the halves", 0xd7ff, 0xdc00, 0xd7ff },
        { "the first unit above them", 0xe000, 0, 0xe000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Utf8Text::fromUtf16 (c.unit, c.next), c.expected) << c.what;
}

TEST (CheckedXml, OnlyTextIsParsedAndAByteOrderMarkIsAllowed)
{
    const std::string byteOrderMark ("\xef\xbb\xbf");
    const std::string document ("<Preset name=\"A\"/>");

    // A document with no declaration parses.
    EXPECT_NE (CheckedXml::parse (document.data(), document.size()), nullptr);
    // A leading byte order mark is passed over, not refused.
    EXPECT_NE (CheckedXml::parse ((byteOrderMark + document).data(), byteOrderMark.size() + document.size()), nullptr);
    // The size counts the trailing zero, so a zero byte lies inside what is parsed and the whole
    // is refused.
    EXPECT_EQ (CheckedXml::parse ((document + std::string (1, '\0')).data(), document.size() + 1), nullptr);
    // 18 is the literal's full byte count: 14 before the bad byte, the byte itself, and 3 after
    // it.
    EXPECT_EQ (CheckedXml::parse ("<Preset name=\"\xff\"/>", 18), nullptr);
    // The String overload receives text the framework has already made well-formed, so the
    // surrogate arrives as U+FFFD and the attribute holds it.
    EXPECT_EQ (CheckedXml::parse (juce::String (juce::CharPointer_UTF8 ("<Preset name=\"\xed\xa0\x80\"/>")))->getStringAttribute ("name"),
               juce::String::charToString ((juce::juce_wchar) 0xfffd));
    // A file that cannot be read gives null.
    EXPECT_EQ (CheckedXml::read (juce::File ("/nowhere/at/all.fx"), 1 << 20), nullptr);
}

TEST (CheckedXml, InstructionsAfterTheDeclarationAndDocumentTypesAreRefusedWhereverTheyStand)
{
    // Content must parse with both overloads and give the same text as juce::parseXML; anything
    // else must be refused by both.
    for (const auto& c : HostileXml::family ("Preset"))
    {
        const auto* bytes = c.text.toRawUTF8();
        EXPECT_EQ (CheckedXml::parse (bytes, std::strlen (bytes)) != nullptr, c.isContent) << c.what;

        if (c.isContent)
            EXPECT_EQ (CheckedXml::parse (c.text)->getAllSubText(), juce::parseXML (c.text)->getAllSubText()) << c.what;
        else
            EXPECT_EQ (CheckedXml::parse (c.text), nullptr) << c.what;
    }

    // What JUCE writes, and the markup a hand-edited file may hold around it, still parses.
    const char* parsed[] {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset name=\"A\"/>",
        " \n<?xml version=\"1.0\"?><Preset/>",
        "\xef\xbb\xbf<?xml version=\"1.0\"?><Preset/>",
        "<Preset name=\"&lt;??&gt;\">&lt;??&gt;i<!-- a note --><![CDATA[x]]>i<b/>i</Preset>",
        "<Preset name=\"a?>b\">?>!</Preset>",
    };

    // A declaration with blanks or a byte order mark before it, escaped markup, comments, CDATA,
    // and "?>" inside an attribute or text all still parse.
    for (const auto* text : parsed)
        EXPECT_NE (CheckedXml::parse (text, std::strlen (text)), nullptr) << text;
}
