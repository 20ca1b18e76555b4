/*
 * Each test feeds the editor stored width or colour-scheme values, both usable and broken, then
 * checks the size, colour scheme and notices the new editor ends up with. Each case clears the
 * stored tree and writes its one value. It then builds the editor in an inner scope, so the editor
 * is destroyed before the next case resets the data, and closes the notices afterwards.
 * saysWhatWasUnusable picks out the notice about one subject by its fixed opening text and a
 * subject word.
 */
#include "ui/support/EditorTesting.h"

#include <limits>

namespace
{
    // True only if some notice has both the fixed prefix and the word; an empty list gives false.
    bool saysWhatWasUnusable (const juce::StringArray& notices, const juce::String& what)
    {
        for (const auto& n : notices)
            if (n.startsWith ("Could not use the stored editor") && n.contains (what))
                return true;

        return false;
    }
}

// The user data file comes from outside: whatever it holds, the editor starts within its limits.
TEST_F (EditorTest, AbsurdStoredWidthGivesASaneSizeAndOneNotice)
{
    struct Case
    {
        const char* what;
        juce::var width; // void: nothing stored
        juce::Point<int> size;
        bool notice;
    };

    // Doubles a var can hold that still give no usable width.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Heights are the width divided by 600/430, truncated: 860 gives 616.33, so 616. A width of 12
    // is silently lifted to the minimum 400, giving 286. Unusable values fall back to the 600 by
    // 400 panel size with a notice; nothing stored falls back to it without one.
    const Case cases[] {
        { "nothing stored", juce::var(), { 600, 400 }, false },
        { "usable", 860, { 860, 616 }, false },
        { "usable as text", "860", { 860, 616 }, false },
        { "zero", 0, { 600, 400 }, true },
        { "negative", -5, { 600, 400 }, true },
        { "negative text", "-860", { 600, 400 }, true },
        { "below the minimum", 12, { 400, 286 }, false },
        { "huge whole number", 99999, { 1116, 799 }, false },
        { "beyond an int", (juce::int64) 1 << 40, { 600, 400 }, true },
        { "huge double", 1.0e300, { 600, 400 }, true },
        { "NaN", nan, { 600, 400 }, true },
        { "infinity", inf, { 600, 400 }, true },
        { "not a number", "wide", { 600, 400 }, true },
        { "number with garbage", "860px", { 600, 400 }, true },
        { "empty text", "", { 600, 400 }, true },
    };

    for (const auto& c : cases)
    {
        auto sizes = shared().getUserData().getOrCreateChildWithName (sizeChild, nullptr);
        // Clears the previous case's width, so the void case really stores nothing.
        sizes.removeAllProperties (nullptr);

        if (! c.width.isVoid())
            sizes.setProperty ("width", c.width, nullptr);

        {
            auto editor = makeEditor();
            EXPECT_EQ (editor->getWidth(), c.size.x) << c.what;
            EXPECT_EQ (editor->getHeight(), c.size.y) << c.what;
            EXPECT_EQ (saysWhatWasUnusable (noticesShown(), "size"), c.notice) << c.what;
            // Even an unusable value yields at most one notice per editor.
            EXPECT_LE (noticesShown().size(), 1) << c.what;
        }

        // Closing the notices lets the next case's count start from zero.
        closeNotices();
    }
}

TEST_F (EditorTest, GarbageColourSchemeKeepsTheCurrentSchemeAndSaysSoOnce)
{
    struct Case
    {
        const char* what;
        juce::Identifier key;
        juce::var value;
        bool keepsScheme, notice;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // An empty colour counts as nothing stored, so the scheme stays and no notice is shown. A
    // numeric colour is used, while prefixed or over-long text is refused.
    const Case cases[] {
        { "usable colour", "UIcolor", "ff40a060", false, false },
        { "colour without leading zeros", "UIcolor", "40a060", false, false },
        { "empty colour", "UIcolor", "", true, false },
        { "garbage colour", "UIcolor", "UIcolor garbage", true, true },
        { "colour too long", "UIcolor", "ff40a0601", true, true },
        { "colour with a prefix", "UIcolor", "#ff40a060", true, true },
        { "colour as a number", "UIcolor", 12345, false, false },
        { "NaN contrast", "contrast", nan, false, true },
        { "text contrast", "contrast", "high", false, true },
        { "huge contrast", "contrast", 1.0e300, false, true },
        { "light mode garbage", "lightColorMode", "maybe", false, true },
        { "light mode 2", "lightColorMode", 2, false, true },
        { "scheme index garbage", "schemeIndex", "first", false, true },
        { "scheme index NaN", "schemeIndex", nan, false, true },
    };

    prepare();

    for (const auto& c : cases)
    {
        auto settings = shared().getProductSettings();
        settings.removeAllProperties (nullptr);
        // A usable colour goes in first so that cases on other keys still have a scheme to load;
        // UIcolor cases overwrite it on the next line.
        settings.setProperty ("UIcolor", "ff40a060", nullptr);
        settings.setProperty (c.key, c.value, nullptr);

        // A known orange baseline, so keepsScheme can compare against a fixed base colour.
        styleSheet().setColourScheme (juce::Colours::orange, false, 0.0f);
        const auto before = styleSheet().tableColour (StyleSheet::baseColourId);

        {
            auto editor = makeEditor();
            const auto now = styleSheet().tableColour (StyleSheet::baseColourId);
            EXPECT_EQ (now == before, c.keepsScheme) << c.what;
            EXPECT_TRUE (std::isfinite (styleSheet().getContrast())) << c.what;
            EXPECT_EQ (saysWhatWasUnusable (noticesShown(), "colour scheme"), c.notice) << c.what;
            EXPECT_LE (noticesShown().size(), 1) << c.what;
        }

        // What the editor stores is sane again.
        EXPECT_TRUE (AP_Editor::isColourText (settings["UIcolor"].toString())) << c.what;
        EXPECT_TRUE (std::isfinite ((double) settings["contrast"])) << c.what;
        closeNotices();
    }
}

// Nothing stored at all is not unusable data, so no notice should appear.
TEST_F (EditorTest, MissingSettingsAreNoNews)
{
    prepare();
    shared().getProductSettings().removeAllProperties (nullptr);
    shared().getUserData().getOrCreateChildWithName (sizeChild, nullptr).removeAllProperties (nullptr);

    // The editor is discarded at once; building it alone decides the notices.
    makeEditor();
    EXPECT_TRUE (noticesShown().isEmpty());
}
