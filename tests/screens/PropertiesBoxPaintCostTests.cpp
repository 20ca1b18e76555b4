#include "screens/PropertiesBox.h"
#include "support/AllocationCounter.h"
#include "ui/StyleSheet.h"

#include <gtest/gtest.h>

namespace
{
    /** The heap allocations one paint of the box makes, as a measure of its work. */
    size_t allocationsOfAPaint (const juce::ValueTree& row)
    {
        PropertiesBox box (row);
        box.setSize (300, 400);
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (image);

        AllocationCounter counter;
        box.paint (g);
        return counter.getCount();
    }
} // namespace

// A reply's texts are what the details box paints on every repaint: their length must not add
// to its work (0.8 MB of tags took 420 ms a paint, an 8 MB description 7 s).
TEST (PaintCost, TheDetailsBoxPaintsAReplyTextOfAnyLengthWithTheSameWork)
{
    StyleSheet styleSheet;
    juce::LookAndFeel::setDefaultLookAndFeel (&styleSheet);

    struct Case
    {
        const char* field;
        const char* words;
        bool producer;
    };

    const Case cases[] {
        { "tags", "warm \"lo fi\" ", false },
        { "comments", "a long description of the preset ", false },
        { "preset_group", "words\nand lines ", false },
        { "preset_name", "Night Drive ", false },
        { "name", "Producer Item ", true },
        { "pack", "Pack Name ", true },
    };

    for (const auto& c : cases)
    {
        const auto rowWith = [&c] (int characters) {
            juce::ValueTree row ("row");
            row.setProperty ("userId", -1, nullptr);

            if (c.producer)
                row.setProperty ("producer_id", 3, nullptr).setProperty ("pack_id", 4, nullptr);

            const juce::String words (c.words);
            row.setProperty (c.field, juce::String::repeatedString (words, characters / words.length()), nullptr);
            return row;
        };

        const auto ordinary = allocationsOfAPaint (rowWith (5000));
        const auto huge = allocationsOfAPaint (rowWith (2000000));
        EXPECT_LE (huge, ordinary + 16) << c.field;
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
