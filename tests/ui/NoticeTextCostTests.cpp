#include "support/AllocationCounter.h"
#include "ui/DisplayWindow.h"

#include <gtest/gtest.h>

// A refusal's text of any length becomes a notice's short line with the same small number of
// allocations: its cost must not grow with the text (a character-by-character copy of a million
// characters allocated a million times and took minutes).
TEST (NoticeTextCost, AReplyTextOfAnyLengthBecomesANoticeWithBoundedWork)
{
    const std::vector<juce::String> texts {
        juce::String::repeatedString ("x", 300),
        juce::String::repeatedString ("a\tb\n", 5000),
        juce::String::repeatedString ("\x01", 20000) + "tail",
        juce::String::repeatedString ("y", 100000),
    };

    for (const auto& text : texts)
    {
        juce::String shown;
        size_t allocations = 0;
        {
            AllocationCounter counter;
            shown = DisplayWindow::shownText (text);
            allocations = counter.getCount();
        }

        EXPECT_LE (allocations, 16u) << text.length() << " characters";
        EXPECT_LE (shown.length(), DisplayWindow::maxShownCharacters + 3) << text.length() << " characters";
    }
}
