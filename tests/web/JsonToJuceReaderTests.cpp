/*
 * Checks JsonToJuceReader::parse, which fills a juce::ValueTree from JSON text and returns whether
 * the text was accepted. Each test builds its text, passes it through the helpers in the anonymous
 * namespace, and inspects the tree's properties and children. Scalars become typed properties,
 * containers become children, and object members arrive in reverse order. Refusals go through
 * expectRefusedAndUntouched, which proves that a failed parse adds nothing. The later tests probe
 * the public limits maxNesting and maxEntries, numbers the parser cannot read, surrogate escapes
 * and malformed UTF-8.
 */
#include "web/JsonToJuceReader.h"
#include "platform/Utf8Text.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Every call builds a fresh "response" tree, so no case sees another's results. When ok is
    // given it receives parse's result, and tests that only look at the tree can leave it out.
    juce::ValueTree convert (const juce::String& json, bool* ok = nullptr)
    {
        juce::ValueTree tree ("response");
        // Each call uses a new reader. Only aSecondTextAddsToWhatTheFirstLeft reuses one reader
        // and one tree.
        const auto parsed = JsonToJuceReader().parse (json, tree);

        if (ok != nullptr)
            *ok = parsed;

        return tree;
    }

    // Both counts matter because scalars land as properties and containers land as children. The
    // tree's type name is not checked.
    bool isEmptyTree (const juce::ValueTree& tree) { return tree.getNumProperties() == 0 && tree.getNumChildren() == 0; }

    // Reply bytes become text the way the web requests decode them ...
    juce::String fromBytes (const std::string& bytes) { return juce::String::createStringFromData (bytes.data(), (int) bytes.size()); }

    // ... or handed to the framework's text as they came, which puts U+FFFD for what is no UTF-8.
    juce::String rawText (const std::string& bytes)
    {
        // The text is bounded by the end pointer taken from the byte count, not by a terminator.
        return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
    }

    std::string fixtureText (const char* name)
    {
        const auto bytes = fixtureBytes (name);
        // Building the string from the pointer and the size keeps the fixture's exact length.
        return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
    }

    // With times at 0 or below the result is an empty string. The tests use this to build 50
    // 000-deep nestings and long flat lists.
    std::string repeated (const std::string& text, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += text;

        return result;
    }

    // Refused texts must leave a tree that already holds something exactly as it was.
    void expectRefusedAndUntouched (const juce::String& text, const std::string& label)
    {
        // The seeded "kept" property is what makes "untouched" checkable. If a parse wrote part of
        // its output before failing, extra properties or children would show up here.
        juce::ValueTree tree ("response");
        tree.setProperty ("kept", 1, nullptr);

        // The label is streamed into each failure message so that a failing case inside a loop can
        // be identified.
        EXPECT_FALSE (JsonToJuceReader().parse (text, tree)) << label;
        EXPECT_EQ (tree.getNumProperties(), 1) << label;
        EXPECT_EQ (tree.getNumChildren(), 0) << label;
    }

    // Raw bytes go through both routes to text, fromBytes and rawText, because the two turn bad
    // bytes into text differently. The suffix added to the label shows which route failed.
    void expectRefusedAndUntouched (const std::string& bytes, const std::string& label)
    {
        expectRefusedAndUntouched (fromBytes (bytes), label + " (decoded)");
        expectRefusedAndUntouched (rawText (bytes), label + " (raw)");
    }
} // namespace

TEST (JsonToJuceReader, emptyOrWhiteSpaceTextSucceedsAndAddsNothing)
{
    // Form feed and vertical tab count as white space too. Every one of these texts must succeed
    // and leave the tree empty.
    for (auto text : { "", "   ", " \t\r\n\f\v " })
    {
        bool ok = false;
        EXPECT_TRUE (isEmptyTree (convert (text, &ok)));
        EXPECT_TRUE (ok) << "text: '" << text << "'";
    }
}

TEST (JsonToJuceReader, textThatIsNotAJsonObjectOrArrayFailsAndLeavesTheTreeUntouched)
{
    // These are a root scalar, a root string, an HTML page, a cut-off object, a cut-off array, a
    // missing colon and binary bytes. Because each is a std::string, each runs through both
    // decodings.
    for (std::string text : { "42", "\"text\"", "true", "<!DOCTYPE html><html></html>", "{\"a\": ", "[1, 2", "{\"a\" 1}", "\x89PNG garbage" })
        expectRefusedAndUntouched (text, text);
}

TEST (JsonToJuceReader, objectMembersAreVisitedLastToFirstAndKeepTheirTypes)
{
    // The five members arrive reversed, so "count", which comes first in the text, ends up as
    // property 4.
    const auto tree = convert (R"({"count": 3, "name": "Pad", "ratio": 0.5, "flag": true, "nothing": null})");

    ASSERT_EQ (tree.getNumProperties(), 5);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "nothing");
    EXPECT_EQ (tree.getPropertyName (1).toString(), "flag");
    EXPECT_EQ (tree.getPropertyName (2).toString(), "ratio");
    EXPECT_EQ (tree.getPropertyName (3).toString(), "name");
    EXPECT_EQ (tree.getPropertyName (4).toString(), "count");

    EXPECT_TRUE (tree["count"].isInt());
    EXPECT_EQ ((int) tree["count"], 3);
    EXPECT_TRUE (tree["name"].isString());
    EXPECT_TRUE (tree["ratio"].isDouble());
    EXPECT_TRUE (tree["flag"].isBool());
    EXPECT_TRUE (tree["nothing"].isVoid());
    // 12345678901 is above 2 147 483 647, the largest int, so it is stored as int64 instead of
    // int.
    EXPECT_TRUE (convert (R"({"big": 12345678901})")["big"].isInt64());
}

TEST (JsonToJuceReader, nestedObjectsAndArraysBecomeChildrenInReverseMemberOrder)
{
    // Traced: "tags" is the last container in the text, so it becomes child 0 and "packs" becomes
    // child 1. The scalar "pages" stays a property.
    const auto tree = convert (R"({"pages": 3, "packs": [{"name": "A"}, {"name": "B"}], "tags": ["x", "y"]})");

    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto tags = tree.getChild (0);
    EXPECT_EQ (tags.getType().toString(), "tags");
    EXPECT_EQ (tags["0"].toString(), "x");
    EXPECT_EQ (tags["1"].toString(), "y");

    const auto packs = tree.getChild (1);
    EXPECT_EQ (packs.getType().toString(), "packs");
    ASSERT_EQ (packs.getNumChildren(), 2);
    // Array elements keep their order; only object members are reversed. An object inside an array
    // gets the type "object".
    EXPECT_EQ (packs.getChild (0).getType().toString(), "object");
    EXPECT_EQ (packs.getChild (0)["name"].toString(), "A");
    EXPECT_EQ (packs.getChild (1)["name"].toString(), "B");

    EXPECT_TRUE (tree["pages"].isInt());
    EXPECT_EQ ((int) tree["pages"], 3);

    // The inner object is found by name, so this check does not depend on member order.
    const auto user = convert (R"({"userData": {"id": 4, "Marvessa": {"balance": 2.5}}})").getChild (0);
    EXPECT_EQ (user.getType().toString(), "userData");
    EXPECT_EQ ((int) user["id"], 4);
    EXPECT_DOUBLE_EQ ((double) user.getChildWithName ("Marvessa")["balance"], 2.5);
}

TEST (JsonToJuceReader, anEmptyArrayMemberAddsAnEmptyChild)
{
    // An empty array still adds a child, and that child has no properties and no children.
    const auto tree = convert (R"({"presets": []})");
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "presets");
    EXPECT_TRUE (isEmptyTree (tree.getChild (0)));
}

TEST (JsonToJuceReader, rootArrayElementsBecomeIndexedTextPropertiesOrChildren)
{
    // Root-array scalars become text properties keyed by index. The table below shows true stored
    // as "1", null as "", and 2.5 as "2.5".
    const auto scalars = convert ("[1, true, null, \"s\", 2.5]");
    EXPECT_EQ (scalars.getNumChildren(), 0);

    const std::pair<const char*, const char*> expected[] = { { "0", "1" }, { "1", "1" }, { "2", "" }, { "3", "s" }, { "4", "2.5" } };

    for (auto [name, text] : expected)
    {
        EXPECT_TRUE (scalars[name].isString()) << name;
        EXPECT_EQ (scalars[name].toString(), text) << name;
    }

    // An array nested inside an array becomes a child of type "array", with its own elements keyed
    // "0" and "1".
    const auto nested = convert ("[[1, 2]]");
    ASSERT_EQ (nested.getNumChildren(), 1);
    EXPECT_EQ (nested.getChild (0).getType().toString(), "array");
    EXPECT_EQ (nested.getChild (0)["0"].toString(), "1");
    EXPECT_EQ (nested.getChild (0)["1"].toString(), "2");

    const auto objects = convert (R"([{"id": 5}])");
    ASSERT_EQ (objects.getNumChildren(), 1);
    EXPECT_EQ (objects.getChild (0).getType().toString(), "object");
    EXPECT_TRUE (objects.getChild (0)["id"].isInt());
}

// Properties are overwritten by name, so "a" goes from 1 to 2 and "b" is added. The array "list"
// is not merged: each parse appends its own child, which gives two children.
TEST (JsonToJuceReader, aSecondTextAddsToWhatTheFirstLeft)
{
    juce::ValueTree tree ("response");
    JsonToJuceReader reader;

    EXPECT_TRUE (reader.parse (R"({"a": 1, "list": [1]})", tree));
    EXPECT_TRUE (reader.parse (R"({"a": 2, "b": 3, "list": [2]})", tree));

    EXPECT_EQ ((int) tree["a"], 2);
    EXPECT_EQ ((int) tree["b"], 3);
    EXPECT_EQ (tree.getNumChildren(), 2);
}

TEST (JsonToJuceReader, nestingTooDeepForTheParserIsRefusedHoweverItIsHidden)
{
    // Each would make the framework's parser recurse 50 000 times and overflow the stack.
    const auto open = repeated ("[", 50000), close = repeated ("]", 50000);
    // These overlong two-byte forms are the ones the "overlong brackets" case uses. Decoded either
    // way, they must not get past the depth check.
    const auto overlongOpen = repeated ("\xC1\x9B", 50000), overlongClose = repeated ("\xC1\x9D", 50000);
    const auto overlongQuote = std::string ("\xC0\xA2");

    // Most cases hide 50 000 levels behind single-quoted strings that hold a double quote, closing
    // brackets or an escaped single quote. A depth count that tracked only double quotes would be
    // fooled by these. The last case is exactly maxNesting + 1 levels.
    const std::pair<std::string, std::string> cases[] = {
        { "plain brackets", open + close },
        { "plain braces", repeated ("{\"a\":", 50000) + "1" + repeated ("}", 50000) },
        { "double quote in single quotes", "['\"', " + open + close + ", '\"']" },
        { "closing brackets in single quotes", "['" + close + "', " + open + close + "]" },
        { "double quote in single quotes, in an object", "{\"a\": '\"', \"b\": " + open + close + ", \"c\": '\"'}" },
        { "closing brackets in single quotes, in an object", "{\"a\": '" + close + "', \"b\": " + open + close + "}" },
        { "escaped single quote", "['\\'', " + open + close + "]" },
        { "overlong brackets", overlongOpen + overlongClose },
        { "one level past the limit", repeated ("[", JsonToJuceReader::maxNesting + 1) + repeated ("]", JsonToJuceReader::maxNesting + 1) },
    };

    for (const auto& [label, text] : cases)
        expectRefusedAndUntouched (text, label);

    // An overlong quote ends no string: its text is U+FFFD, and the brackets after it are text.
    bool ok = false;

    // An overlong quote does not open or close a string. The brackets therefore stay inside the
    // real string begun by the first quote, so parsing succeeds with no children, and element "0"
    // begins with U+FFFD.
    for (const auto& text : { fromBytes ("[\"" + overlongQuote + ", " + open + close + ", \"]"),
                              rawText ("[\"" + overlongQuote + ", " + open + close + ", \"]") })
    {
        const auto quoted = convert (text, &ok);
        EXPECT_TRUE (ok);
        EXPECT_EQ (quoted.getNumChildren(), 0);
        EXPECT_TRUE (quoted["0"].toString().startsWithChar ((juce::juce_wchar) 0xfffd));
    }

    // Brackets inside either kind of string do not count, and nesting up to the limit is fine.
    const auto brackets = "{\"text\": \"" + juce::String::repeatedString ("[{", 1000) + "\", \"other\": '" + juce::String::repeatedString ("]}", 1000) + "'}";
    // Each string holds 2000 bracket characters, 1000 pairs in each kind of quote. The
    // 2000-character lengths prove they stayed text and added no depth.
    const auto tree = convert (brackets, &ok);
    EXPECT_TRUE (ok);
    EXPECT_EQ (tree["text"].toString().length(), 2000);
    EXPECT_EQ (tree["other"].toString().length(), 2000);

    const auto limit = JsonToJuceReader::maxNesting;
    // Exactly maxNesting levels around a scalar are accepted, while maxNesting + 1 levels were
    // refused above, so the limit is inclusive.
    EXPECT_FALSE (isEmptyTree (convert (juce::String::repeatedString ("[", limit) + "1" + juce::String::repeatedString ("]", limit), &ok)));
    EXPECT_TRUE (ok);
}

TEST (JsonToJuceReader, repliesAreReadAsUtf8AndMalformedUtf8IsRefused)
{
    bool ok = false;
    // Multi-byte UTF-8 passes through unchanged in a value and in a member name. The member is
    // looked up through an Identifier built from the same bytes.
    const auto tree = convert (fromBytes ("{\"name\": \"Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB9\", \"\xC3\xA9t\xC3\xA9\": 1}"), &ok);
    EXPECT_TRUE (ok);
    EXPECT_EQ (tree["name"].toString(), juce::String (juce::CharPointer_UTF8 ("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB9")));
    EXPECT_EQ ((int) tree[juce::Identifier (juce::String (juce::CharPointer_UTF8 ("\xC3\xA9t\xC3\xA9")))], 1);

    // Byte sequences that are no UTF-8 reach the reader as U+FFFD in their place (a reply's own
    // bytes are refused before they become text): a character like any other, outside strings none.
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    // Each sequence sits inside a string. Decoded raw, it must come out as exactly one U+FFFD, and
    // the parse succeeds.
    const std::pair<std::string, std::string> inStrings[] = {
        { "overlong slash", "{\"a\": \"\xC0\xAF\"}" },
        { "overlong three-byte", "{\"a\": \"\xE0\x80\xAF\"}" },
        { "overlong four-byte", "{\"a\": \"\xF0\x80\x80\xAF\"}" },
        { "surrogate", "{\"a\": \"\xED\xA0\x80\"}" },
        { "above U+10FFFF", "{\"a\": \"\xF4\x90\x80\x80\"}" },
    };

    for (const auto& [label, text] : inStrings)
    {
        EXPECT_EQ (convert (rawText (text), &ok)["a"].toString(), replacement) << label;
        EXPECT_TRUE (ok) << label;
    }

    // Outside a string the replacement character is not a JSON token, so the whole array is
    // refused.
    expectRefusedAndUntouched (rawText ("[1, \xC0\xAC 2]"), "overlong outside strings");
}

TEST (JsonToJuceReader, escapedSurrogatePairsBecomeOneCharacterAndLoneHalvesTheReplacementCharacter)
{
    const auto grin = juce::String::charToString ((juce::juce_wchar) 0x1f600);
    const auto clef = juce::String::charToString ((juce::juce_wchar) 0x1d11e);
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);

    struct Case
    {
        const char* what;
        std::string json;
        juce::String expected; // the member "name", or "0" of a root array
    };

    const Case cases[] {
        { "escaped pair", R"({"name": "\ud83d\ude00 smile"})", grin + " smile" },
        { "escaped pair in capitals", R"({"name": "\uD834\uDD1E"})", clef },
        { "raw UTF-8", "{\"name\": \"\xF0\x9F\x98\x80 smile\"}", grin + " smile" },
        { "two pairs in a row", R"({"name": "\ud83d\ude00\ud834\udd1e"})", grin + clef },
        { "lone high half", R"({"name": "a\ud83d b"})", "a" + replacement + " b" },
        { "lone high half at the end", R"({"name": "a\ud83d"})", "a" + replacement },
        { "lone low half", R"({"name": "\ude00x"})", replacement + "x" },
        { "halves in the wrong order", R"({"name": "\ude00\ud83d"})", replacement + replacement },
        { "high half before another escape", R"({"name": "\ud83d\u0041"})", replacement + "A" },
        { "high half twice then a low", R"({"name": "\ud83d\ud83d\ude00"})", replacement + grin },
        { "single-quoted value", R"(['\ud83d\ude00'])", grin },
        { "array element", R"(["\ud83d\ude00", 1])", grin },
        { "escaped backslash before u", R"({"name": "\\ud83d"})", "\\ud83d" },
        { "basic-plane escape untouched", R"({"name": "caf\u00e9 \u65e5"})", juce::String (juce::CharPointer_UTF8 ("caf\xC3\xA9 \xE6\x97\xA5")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bool ok = false;
        const auto tree = convert (fromBytes (c.json), &ok);
        ASSERT_TRUE (ok);

        // Object cases store their text in "name"; root-array cases store it in "0".
        const auto text = tree.hasProperty ("name") ? tree["name"].toString() : tree["0"].toString();
        EXPECT_EQ (text, c.expected);
        EXPECT_TRUE (Utf8Text::isValid (text)) << "the text's bytes are UTF-8";
    }

    // A member name gets the same treatment as a value.
    const auto tree = convert (R"({"\ud83d\ude00": 1, "\udfff": 2})");
    EXPECT_EQ ((int) tree[juce::Identifier (grin)], 1);
    EXPECT_EQ ((int) tree[juce::Identifier (replacement)], 2);

    // A broken escape stays a broken reply.
    expectRefusedAndUntouched (std::string (R"({"name": "\ud83d\ude0"})"), "cut-off escape after a half");
    expectRefusedAndUntouched (std::string (R"({"name": "\ud83"})"), "cut-off half");
}

TEST (JsonToJuceReader, aNumberWithoutDigitsIsRefused)
{
    // A minus sign must be followed by digits. A letter, a string or a closing bracket after it
    // makes the whole reply fail.
    const std::pair<std::string, std::string> cases[] = {
        { "minus without digits", "[-]" },
        { "minus before a letter", "{\"a\": -x}" },
        { "minus before a string", "[- \"1\"]" },
    };

    for (const auto& [label, text] : cases)
        expectRefusedAndUntouched (text, label);
}

TEST (JsonToJuceReader, aNumberTheParserCannotReadSafelyIsNoValueAndTheRestIsKept)
{
    // Valid JSON that the parser adds up in 64 bits (the integer part) or an int (the exponent)
    // without an overflow check. In a list the entry that holds it goes (null: no child), in an
    // object's member outside any list the number alone.
    struct Case
    {
        const char* what;
        std::string json;
        const char* kept; // the reply's other values as "name=value" in tree order, children in brackets
    };

    const Case cases[] = {
        { "twenty-digit integer in a list", "[12345678901234567890, 7]", "0=|1=7" },
        { "twenty-digit negative member", "{\"a\": -12345678901234567890, \"b\": 2}", "b=2|a=" },
        { "twenty-digit integer part of a fraction", "[12345678901234567890.5]", "0=" },
        { "a row of a page", "{\"rows\": [{\"id\": 1}, {\"id\": 123456789012345678901234567890, \"name\": \"x\"}, {\"id\": 3}]}",
          "rows[1=|object[id=1]|object[id=3]]" },
        { "a list inside a row", "[{\"id\": 1, \"tags\": [\"a\", 98765432109876543210987654321]}]", "object[id=1|tags[0=a|1=]]" },
        { "the fuzzed exponent", fixtureText ("hostile/json-exponent-overflow.json"), "0=" },
        { "exponent past an int", "[1e2147483648]", "0=" },
        { "exponent past an int with a sign", "{\"a\": 1E+99999999999}", "a=" },
        { "negative exponent past an int", "[-1.5e-99999999999, 2]", "0=|1=2" },
        { "exponent of a fraction past an int", "[0.5e4294967296]", "0=" },
        { "five-digit exponent", "[1e10000]", "0=" },
        { "second number's exponent", "[1, 2e123456789012]", "0=1|1=" },
        { "two in one entry", "[[1, 2], {\"a\": 1e99999, \"b\": 99999999999999999999}, 3]", "1=|2=3|array[0=1|1=2]" },
    };

    // describe is held in a std::function so the lambda can call itself for children. It lists
    // properties in tree order, then each child as type[...], all joined by "|". For example,
    // "rows[1=|object[id=1]|object[id=3]]" is a child "rows" whose element 1 has become an empty
    // property.
    const std::function<juce::String (const juce::ValueTree&)> describe = [&describe] (const juce::ValueTree& tree) {
        juce::StringArray parts;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            parts.add (tree.getPropertyName (i).toString() + "=" + tree[tree.getPropertyName (i)].toString());

        for (const auto& child : tree)
            parts.add (child.getType().toString() + "[" + describe (child) + "]");

        return parts.joinIntoString ("|");
    };

    for (const auto& c : cases)
    {
        bool ok = false;
        // Every case must still succeed. Only the entry that holds the bad number is lost, as in
        // the row case, where the whole second row, including its "name", collapses to "1=".
        const auto tree = convert (c.json, &ok);
        EXPECT_TRUE (ok) << c.what;
        EXPECT_EQ (describe (tree), c.kept) << c.what;
    }
}

TEST (JsonToJuceReader, numbersWithinTheParsersRangeAreRead)
{
    bool ok = false;
    // "- 5", with a space after the minus, still reads as -5. The 18-digit integer fits in int64,
    // and the 23-digit fraction is read as a double.
    const auto tree = convert ("{\"big\": -123456789012345678, \"neg\": - 5, \"fraction\": 0.12345678901234567890123, \"exp\": 1.5e-7}", &ok);
    ASSERT_TRUE (ok);
    EXPECT_EQ ((juce::int64) tree["big"], -123456789012345678LL);
    EXPECT_EQ ((int) tree["neg"], -5);
    EXPECT_NEAR ((double) tree["fraction"], 0.123456789, 1e-9);
    EXPECT_NEAR ((double) tree["exp"], 1.5e-7, 1e-12);

    // Exponents beyond a double's range but within the check's, and leading zeros, still read.
    const auto extremes = convert ("{\"huge\": 1e9999, \"tiny\": 1e-9999, \"zeros\": 2e0000000000000000000003, \"plain\": 1E+2}", &ok);
    ASSERT_TRUE (ok);
    EXPECT_TRUE (std::isinf ((double) extremes["huge"]));
    EXPECT_EQ ((double) extremes["tiny"], 0.0);
    EXPECT_EQ ((double) extremes["zeros"], 2000.0);
    EXPECT_EQ ((double) extremes["plain"], 100.0);
}

TEST (JsonToJuceReader, repliesWiderThanATreeCanHoldCheaplyAreRefused)
{
    const auto n = JsonToJuceReader::maxEntries;
    // count - 1 copies of "0," plus a final "0" give exactly count elements; numbers (3) is
    // "[0,0,0]".
    const auto numbers = [] (int count) { return "[" + repeated ("0,", count - 1) + "0]"; };
    // Keys are the prefix plus the index; members (2, "k") is {"k0":0,"k1":0}.
    const auto members = [] (int count, const std::string& prefix) {
        std::string text = "{";

        for (int i = 0; i < count; ++i)
            text += (i > 0 ? ",\"" : "\"") + prefix + std::to_string (i) + "\":0";

        return text + "}";
    };

    // The "numbers among objects" case puts n + 1 numbers among n + 1 containers and is refused.
    // The number count is therefore not reset by the children between the numbers.
    const std::pair<std::string, std::string> cases[] = {
        { "flat array of 100 000 numbers", numbers (100000) },
        { "one array too many numbers", numbers (n + 1) },
        { "one member too many", members (n + 1, "k") },
        { "numbers among objects", "[{}, " + repeated ("[], 1, ", n) + "1]" },
        { "more distinct names than the limit", "[" + members (n, "a") + "," + members (n, "b") + "," + members (n, "c") + "," + members (n, "d") + "," + members (n, "e") + "]" },
    };

    for (const auto& [label, text] : cases)
        expectRefusedAndUntouched (text, label);

    // Up to the limits, and any number of objects in an array, are fine.
    bool ok = false;
    // Exactly maxEntries numbers or members are accepted. Objects inside an array become children,
    // so 5001 of them pass.
    EXPECT_EQ (convert (fromBytes (numbers (n)), &ok).getNumProperties(), n);
    EXPECT_TRUE (ok);
    EXPECT_EQ (convert (fromBytes (members (n, "k")), &ok).getNumProperties(), n);
    EXPECT_TRUE (ok);
    EXPECT_EQ (convert (fromBytes ("[" + repeated ("{\"id\": 1},", 5000) + "{\"id\": 2}]"), &ok).getNumChildren(), 5001);
    EXPECT_TRUE (ok);
    EXPECT_EQ (convert (fromBytes ("[" + members (n, "a") + "," + members (n, "b") + "," + members (n, "a") + "]"), &ok).getNumChildren(), 3);
    EXPECT_TRUE (ok);
}

TEST (JsonToJuceReader, repliesThatWouldCostTheTreeFarMoreThanReadingAreRefused)
{
    // depth stays one below maxNesting so that wrapping the part in list's extra array still fits
    // inside the limit.
    const auto n = JsonToJuceReader::maxEntries, depth = JsonToJuceReader::maxNesting - 1;
    const auto widest = "[" + repeated ("0,", n - 1) + "0]";
    const auto deepest = repeated ("[", depth) + "1" + repeated ("]", depth);
    // list (part, copies) is an array of copies of part; list (p, 1) is just "[p]".
    const auto list = [] (const std::string& part, int copies) { return "[" + repeated (part + ",", copies - 1) + part + "]"; };

    std::string members = "{";

    for (int i = 0; i < n; ++i)
        members += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";

    members += "}";

    // A value tree searches a node's properties one by one and tells every node above a change
    // (and below, on release): each of these stays within every limit on its own.
    const std::pair<std::string, std::string> cases[] = {
        { "many of the widest arrays", list (widest, 100) },
        { "many of the deepest chains", list (deepest, 400) },
        { "many objects with the most members", list (members, 8) },
        { "wide arrays at the bottom of deep chains", list (repeated ("[", depth - 1) + widest + repeated ("]", depth - 1), 8) },
        { "a few deep chains among cheap values", "[" + repeated (deepest + ",", 3) + repeated ("[],", 2000) + "0]" },
        { "many small arrays at the deepest level", repeated ("[", depth - 1) + list ("[0,0,0,0,0,0,0,0]", 1000) + repeated ("]", depth - 1) },
    };

    for (const auto& [label, text] : cases)
        expectRefusedAndUntouched (text, label);

    // The deepest chain with the widest node at its bottom, and a large page of ordinary results
    // holding a few costly parts, are fine.
    bool ok = false;
    // Traced: 1 level from list, depth - 1 levels, and 1 from widest give depth + 1 = maxNesting.
    // So the deepest and widest shapes together are accepted once.
    auto tree = convert (fromBytes (list (repeated ("[", depth - 1) + widest + repeated ("]", depth - 1), 1)), &ok);
    EXPECT_TRUE (ok);
    EXPECT_EQ (tree.getNumChildren(), 1);

    std::string rows;

    for (int i = 0; i < 5000; ++i)
        rows += "{\"id\": " + std::to_string (i) + ", \"name\": \"Preset " + std::to_string (i)
              + "\", \"price\": 1.99, \"owned\": 1, \"tags\": [\"lead\", \"bright\", \"pad\"], \"comments\": \"A longer text.\"},";

    // The 5000 rows and the two widest arrays give "presets" 5002 children, next to one deepest
    // chain. A few costly parts inside an ordinary page are accepted.
    tree = convert (fromBytes ("{\"page\": 1, \"chain\": " + deepest + ", \"presets\": [" + rows + widest + "," + widest + "]}"), &ok);
    EXPECT_TRUE (ok);
    EXPECT_EQ (tree.getChildWithName ("presets").getNumChildren(), 5002);
}
