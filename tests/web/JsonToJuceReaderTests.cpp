#include "web/JsonToJuceReader.h"

#include <gtest/gtest.h>

namespace
{
    juce::ValueTree convert (const juce::String& json, bool* ok = nullptr)
    {
        juce::ValueTree tree ("response");
        const auto parsed = JsonToJuceReader().parse (json, tree);

        if (ok != nullptr)
            *ok = parsed;

        return tree;
    }

    bool isEmptyTree (const juce::ValueTree& tree) { return tree.getNumProperties() == 0 && tree.getNumChildren() == 0; }
} // namespace

TEST (JsonToJuceReader, emptyOrWhiteSpaceTextSucceedsAndAddsNothing)
{
    for (auto text : { "", "   ", " \t\r\n\f\v " })
    {
        bool ok = false;
        EXPECT_TRUE (isEmptyTree (convert (text, &ok)));
        EXPECT_TRUE (ok) << "text: '" << text << "'";
    }
}

TEST (JsonToJuceReader, textThatIsNotAJsonObjectOrArrayFailsAndLeavesTheTreeUntouched)
{
    for (auto text : { "42", "\"text\"", "true", "<!DOCTYPE html><html></html>", "{\"a\": ", "[1, 2", "{\"a\" 1}", "\x89PNG garbage" })
    {
        juce::ValueTree tree ("response");
        tree.setProperty ("kept", 1, nullptr);

        EXPECT_FALSE (JsonToJuceReader().parse (text, tree)) << text;
        EXPECT_EQ (tree.getNumProperties(), 1) << text;
        EXPECT_EQ (tree.getNumChildren(), 0) << text;
    }
}

TEST (JsonToJuceReader, objectMembersAreVisitedLastToFirstAndKeepTheirTypes)
{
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
    EXPECT_TRUE (convert (R"({"big": 12345678901})")["big"].isInt64());
}

TEST (JsonToJuceReader, nestedObjectsAndArraysBecomeChildrenInReverseMemberOrder)
{
    const auto tree = convert (R"({"pages": 3, "packs": [{"name": "A"}, {"name": "B"}], "tags": ["x", "y"]})");

    ASSERT_EQ (tree.getNumChildren(), 2);

    const auto tags = tree.getChild (0);
    EXPECT_EQ (tags.getType().toString(), "tags");
    EXPECT_EQ (tags["0"].toString(), "x");
    EXPECT_EQ (tags["1"].toString(), "y");

    const auto packs = tree.getChild (1);
    EXPECT_EQ (packs.getType().toString(), "packs");
    ASSERT_EQ (packs.getNumChildren(), 2);
    EXPECT_EQ (packs.getChild (0).getType().toString(), "object");
    EXPECT_EQ (packs.getChild (0)["name"].toString(), "A");
    EXPECT_EQ (packs.getChild (1)["name"].toString(), "B");

    EXPECT_TRUE (tree["pages"].isInt());
    EXPECT_EQ ((int) tree["pages"], 3);

    const auto user = convert (R"({"userData": {"id": 4, "Marvessa": {"balance": 2.5}}})").getChild (0);
    EXPECT_EQ (user.getType().toString(), "userData");
    EXPECT_EQ ((int) user["id"], 4);
    EXPECT_DOUBLE_EQ ((double) user.getChildWithName ("Marvessa")["balance"], 2.5);
}

TEST (JsonToJuceReader, anEmptyArrayMemberAddsAnEmptyChild)
{
    const auto tree = convert (R"({"presets": []})");
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "presets");
    EXPECT_TRUE (isEmptyTree (tree.getChild (0)));
}

TEST (JsonToJuceReader, rootArrayElementsBecomeIndexedTextPropertiesOrChildren)
{
    const auto scalars = convert ("[1, true, null, \"s\", 2.5]");
    EXPECT_EQ (scalars.getNumChildren(), 0);

    const std::pair<const char*, const char*> expected[] = { { "0", "1" }, { "1", "1" }, { "2", "" }, { "3", "s" }, { "4", "2.5" } };

    for (auto [name, text] : expected)
    {
        EXPECT_TRUE (scalars[name].isString()) << name;
        EXPECT_EQ (scalars[name].toString(), text) << name;
    }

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

TEST (JsonToJuceReader, absurdlyDeepNestingIsRefusedInsteadOfOverflowingTheStack)
{
    const auto deep = juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000);
    bool ok = true;
    EXPECT_TRUE (isEmptyTree (convert (deep, &ok)));
    EXPECT_FALSE (ok);

    // Brackets inside strings do not count, and ordinary nesting is fine.
    const auto brackets = "{\"text\": \"" + juce::String::repeatedString ("[{", 1000) + "\", \"a\": [[[{\"b\": 1}]]]}";
    EXPECT_EQ (convert (brackets, &ok)["text"].toString().length(), 2000);
    EXPECT_TRUE (ok);
}
