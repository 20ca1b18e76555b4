#include "screens/NewsItem.h"
#include "screens/ProfileText.h"
#include "ui/DisplayWindow.h"

#include <gtest/gtest.h>

namespace
{
    juce::String around (juce::juce_wchar c) { return "a" + juce::String::charToString (c) + "b"; }
} // namespace

// A notice, a news card and a profile show a reply's text by one rule: characters without a glyph
// of their own that reorder text or stand for a control (they showed as boxes, or turned a name
// around) are left out, and the ones that separate words become a space, or a line break where
// the lines are kept. A profile keeps the direction marks that a typed entry may hold, so that
// the next edit of the field keeps them too.
TEST (ShownReplyText, ControlAndDirectionCharactersAreShownByOneRuleEverywhere)
{
    struct Case
    {
        const char* what;
        juce::juce_wchar c;
        const char *oneLine, *lines;
        const char* profile = nullptr; // nullptr: as oneLine
    };

    const Case cases[] {
        { "right-to-left override", 0x202e, "ab", "ab" },
        { "left-to-right embedding", 0x202a, "ab", "ab" },
        { "pop directional formatting", 0x202c, "ab", "ab" },
        { "right-to-left isolate", 0x2067, "ab", "ab" },
        { "pop directional isolate", 0x2069, "ab", "ab" },
        { "right-to-left mark", 0x200f, "ab", "ab", "a\xe2\x80\x8f"
                                                    "b" },
        { "left-to-right mark", 0x200e, "ab", "ab", "a\xe2\x80\x8e"
                                                    "b" },
        { "Arabic letter mark", 0x061c, "ab", "ab", "a\xd8\x9c"
                                                    "b" },
        { "bell", 0x07, "ab", "ab" },
        { "escape", 0x1b, "ab", "ab" },
        { "delete", 0x7f, "ab", "ab" },
        { "first C1 control", 0x80, "ab", "ab" },
        { "last C1 control", 0x9f, "ab", "ab" },
        { "next line", 0x85, "a b", "a\nb" },
        { "line separator", 0x2028, "a b", "a\nb" },
        { "paragraph separator", 0x2029, "a b", "a\nb" },
        { "line feed", '\n', "a b", "a\nb" },
        { "carriage return", '\r', "a b", "a b" },
        { "tab", '\t', "a b", "a b" },
        { "no-break space stays", 0xa0, "a\xc2\xa0"
                                        "b",
          "a\xc2\xa0"
          "b" },
        { "a letter stays", 0xe9, "a\xc3\xa9"
                                  "b",
          "a\xc3\xa9"
          "b" },
    };

    const juce::Identifier body ("body");

    for (const auto& c : cases)
    {
        const auto text = around (c.c);
        const auto oneLine = juce::String (juce::CharPointer_UTF8 (c.oneLine));
        const auto lines = juce::String (juce::CharPointer_UTF8 (c.lines));

        EXPECT_EQ (DisplayWindow::shownText (text), oneLine) << c.what << " in a notice";
        const auto profile = c.profile != nullptr ? juce::String (juce::CharPointer_UTF8 (c.profile)) : oneLine;

        EXPECT_EQ (ProfileText::shown (text, {}), profile) << c.what << " in a profile";
        EXPECT_EQ (NewsItem::textOf (juce::ValueTree ("news").setProperty (body, text, nullptr), body), lines) << c.what << " in the news";
    }
}
