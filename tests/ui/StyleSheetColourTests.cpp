/*
 * Checks the colour table the style sheet builds through useScheme from a base colour, a light
 * flag and a contrast value. The tests cover exact ARGB values per scheme, a palette that ignores
 * the scheme, rebuilding the same table from the values the editor stores, out-of-range contrast,
 * the light-theme test, unassigned ids, and how framework widget colour ids map onto table
 * entries. allAssignedIds gives the ids that the round-trip test compares.
 */
#include "ui/support/PixelTesting.h"
#include "ui/PaintFunctions.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
    using Table = std::vector<std::pair<int, juce::uint32>>;

    // expected lists only the ids checked for that scheme, as id and ARGB pairs, not the whole
    // table.
    struct SchemeCase
    {
        const char* name;
        juce::Colour base;
        bool light;
        Table expected;
    };

    juce::Colour factoryBase()
    {
        // Mixes the first colour 80% of the way towards the second, then sets the result's
        // brightness to 0.1.
        return juce::Colour (0xff87ceeb).interpolatedWith (juce::Colour (0xff008080), 0.8f).withBrightness (0.1f);
    }

    // Ids 10000 to 10034, leaving out 10003, 10004, 10007, 10009 to 10016, 10018 and 10019: 35 ids
    // minus 13 gives 22.
    std::vector<int> allAssignedIds()
    {
        std::vector<int> ids;

        for (int id = 10000; id <= 10034; ++id)
            if (id != 10003 && id != 10004 && id != 10007 && (id < 10009 || id > 10016) && id != 10018 && id != 10019)
                ids.push_back (id);

        return ids;
    }
}

class StyleSheetColours : public StyleSheetTest
{
};

// These calls pass no contrast, so useScheme's default contrast is used. On failure the actual
// colour is printed with its alpha, to compare against the table.
TEST_F (StyleSheetColours, SchemesGiveTheDocumentedTable)
{
    const std::vector<SchemeCase> cases {
        { "default dark", juce::Colour (0xff87ceeb), false, { { 10021, 0xff497080 }, { 10000, 0xff070b0d }, { 10034, 0xff040506 }, { 10001, 0xff0f161a }, { 10008, 0xff0f161a }, { 10020, 0xff243740 }, { 10002, 0xff243740 }, { 10005, 0xffdfae36 }, { 10006, 0xffb8e6da }, { 10017, 0xff0a0f12 }, { 10023, 0xffaebbe8 }, { 10031, 0xff2d230b }, { 10032, 0xffeaca7b }, { 10022, 0xff87ceeb } } },
        { "default light", juce::Colour (0xff87ceeb), true, { { 10000, 0xff567480 }, { 10034, 0xff11171a }, { 10001, 0xff678b99 }, { 10020, 0xff77a2b2 }, { 10002, 0xff11171a }, { 10005, 0xffbf9c2a }, { 10006, 0xff0a0d0c } } },
        { "grey dark", juce::Colour (0xff808080), false, { { 10000, 0xff0d0d0d }, { 10006, 0xffe6e6e6 }, { 10005, 0xffdfcb5f } } },
        { "grey light", juce::Colour (0xff808080), true, { { 10000, 0xff807d7d } } },
        { "editor factory", factoryBase(), false, { { 10021, 0xff197680 } } },
    };

    for (auto& c : cases)
    {
        useScheme (c.base, c.light);

        for (auto& [id, argb] : c.expected)
            EXPECT_EQ (styleSheet().findColour (id), juce::Colour (argb))
                << c.name << ", id " << id << ": " << styleSheet().findColour (id).toDisplayString (true);
    }
}

TEST_F (StyleSheetColours, FixedPaletteIsTheSameInEveryScheme)
{
    const Table palette { { 10024, 0xffff0000 }, { 10025, 0xff008000 }, { 10026, 0xff0000ff }, { 10027, 0xff808080 }, { 10028, 0xffffff00 }, { 10029, 0xffadd8e6 }, { 10030, 0xffff4500 }, { 10033, 0xffffffff }, { 10022, 0xff87ceeb } };

    for (auto light : { false, true })
    {
        // Contrast 0.2 and an arbitrary base, in both dark and light: none of these ids may move.
        useScheme (juce::Colour (0xff336699), light, 0.2f);

        for (auto& [id, argb] : palette)
            EXPECT_EQ (styleSheet().findColour (id), juce::Colour (argb)) << "id " << id;
    }
}

// With dark mode and contrast 0, ids 10020 and 10002 coincide; 0.1 is already enough to separate
// them.
TEST_F (StyleSheetColours, DarkSchemeWithoutContrastMakesControlAndOutlineEqual)
{
    useScheme (juce::Colour (0xffaa3377), false, 0.0f);
    EXPECT_EQ (styleSheet().findColour (10020), styleSheet().findColour (10002));

    useScheme (juce::Colour (0xffaa3377), false, 0.1f);
    EXPECT_NE (styleSheet().findColour (10020), styleSheet().findColour (10002));
}

TEST_F (StyleSheetColours, StoredBaseColourGivesTheSameTableBack)
{
    // What the editor stores ("UIcolor", "lightColorMode", "contrast") must reproduce the scheme.
    for (auto light : { false, true })
    {
        for (auto base : { juce::Colour (0xff87ceeb), factoryBase(), juce::Colour (0xff12c040) })
        {
            useScheme (base, light, 0.15f);

            std::map<int, juce::Colour> before;
            for (auto id : allAssignedIds())
                before[id] = styleSheet().findColour (id);

            // The base is recovered through a string round trip of colour 10021, as it would be
            // stored. Light mode is inferred from colour 10000's brightness being above 0.5.
            const auto storedColour = juce::Colour::fromString (styleSheet().findColour (10021).toString());
            const auto storedLight = styleSheet().findColour (10000).getBrightness() > 0.5f;
            EXPECT_EQ (storedLight, light);

            // Reusing the stored contrast, all 22 assigned ids must come back unchanged, for each
            // base in both modes.
            useScheme (storedColour, storedLight, styleSheet().getContrast());

            for (auto id : allAssignedIds())
                EXPECT_EQ (styleSheet().findColour (id), before[id]) << "id " << id;
        }
    }
}

TEST_F (StyleSheetColours, ContrastOutsideItsRangeSaturatesInsteadOfFailing)
{
    // A contrast of 5 must give colour 10001 full saturation, and -5 in light mode must give none,
    // with no failure in either case.
    useScheme (juce::Colour (0xff87ceeb), false, 5.0f);
    EXPECT_FLOAT_EQ (styleSheet().findColour (10001).getSaturation(), 1.0f);

    useScheme (juce::Colour (0xff87ceeb), true, -5.0f);
    EXPECT_FLOAT_EQ (styleSheet().findColour (10001).getSaturation(), 0.0f);
}

TEST_F (StyleSheetColours, LightThemeTestFollowsTheDefaultLookAndFeel)
{
    useScheme (juce::Colour (0xff87ceeb), true);
    // isLightTheme reads colour 10000 from the default look and feel. A grey of 0x80 counts as
    // light and 0x7f does not, so the light scheme's background must land on the 128 side.
    EXPECT_TRUE (isLightTheme()) << "the light scheme's background must round to 128, not 127";

    useScheme (juce::Colour (0xff87ceeb), false);
    EXPECT_FALSE (isLightTheme());

    juce::LookAndFeel_V4 plain;
    juce::LookAndFeel::setDefaultLookAndFeel (&plain);
    EXPECT_FALSE (isLightTheme()) << "an undefined colour 10000 counts as black";

    plain.setColour (10000, juce::Colour (0xff7f7f7f));
    EXPECT_FALSE (isLightTheme());

    plain.setColour (10000, juce::Colour (0xff808080));
    EXPECT_TRUE (isLightTheme());

    // plain is destroyed at the end of this scope, so the style sheet must be made the default
    // again before then, or later tests would read a dead look and feel.
    juce::LookAndFeel::setDefaultLookAndFeel (&styleSheet());
}

TEST_F (StyleSheetColours, UnassignedIdsAreBlack)
{
    // Only the ends of the 10009 to 10016 range are sampled here. Each id must report no specified
    // colour and black from tableColour.
    for (auto id : { 10003, 10004, 10007, 10009, 10016, 10018, 10019 })
    {
        EXPECT_FALSE (styleSheet().isColourSpecified (id));
        EXPECT_EQ (styleSheet().tableColour (id), juce::Colours::black);
    }
}

TEST_F (StyleSheetColours, FrameworkWidgetsFollowTheTable)
{
    useScheme (juce::Colour (0xff2288cc), true, 0.1f);
    auto& s = styleSheet();
    auto c = [&s] (int id) { return s.findColour (id); };
    // A default juce::Colour is transparent black.
    const juce::Colour transparent;

    // Each framework colour id must equal a table entry, sometimes adjusted: hue rotated by ±0.02,
    // brightness set or scaled, darkened by 0.4, or alpha set to 217, 128 or 168.
    const std::vector<std::tuple<const char*, int, juce::Colour>> cases {
        { "text button", juce::TextButton::buttonColourId, c (10020) },
        { "text button text", juce::TextButton::textColourOnId, c (10006) },
        { "editor background", juce::TextEditor::backgroundColourId, c (10000) },
        { "editor highlighted text", juce::TextEditor::highlightedTextColourId, c (10000) },
        { "editor focused outline", juce::TextEditor::focusedOutlineColourId, c (10020) },
        { "caret", juce::CaretComponent::caretColourId, c (10006) },
        { "label outline", juce::Label::outlineColourId, c (10002) },
        { "scroll bar track", juce::ScrollBar::trackColourId, transparent },
        { "scroll bar thumb", juce::ScrollBar::thumbColourId, c (10020) },
        { "tree odd rows", juce::TreeView::oddItemsColourId, c (10001).withRotatedHue (0.02f) },
        { "tree even rows", juce::TreeView::evenItemsColourId, c (10001).withRotatedHue (-0.02f) },
        { "file list text", juce::DirectoryContentsDisplayComponent::textColourId, c (10006).withBrightness (0.8f) },
        { "menu background", juce::PopupMenu::backgroundColourId, transparent },
        { "menu header", juce::PopupMenu::headerTextColourId, c (10006).brighter (0.4f) },
        { "menu highlight", juce::PopupMenu::highlightedBackgroundColourId, c (10002) },
        { "combo background", juce::ComboBox::backgroundColourId, c (10034) },
        { "combo arrow", juce::ComboBox::arrowColourId, c (10020) },
        { "slider thumb", juce::Slider::thumbColourId, c (10000).withBrightness (0.8f) },
        { "slider text box", juce::Slider::textBoxTextColourId, c (10006).darker (0.4f).withAlpha ((juce::uint8) 217) },
        { "slider text box outline", juce::Slider::textBoxOutlineColourId, c (10020).darker (0.4f).withAlpha ((juce::uint8) 217) },
        { "alert outline", juce::AlertWindow::outlineColourId, c (10020) },
        { "hyperlink", juce::HyperlinkButton::textColourId, c (10023) },
        { "list background", juce::ListBox::backgroundColourId, c (10034) },
        { "search path list", juce::FileSearchPathListComponent::backgroundColourId, c (10020) },
        { "keyboard separator", juce::MidiKeyboardComponent::keySeparatorLineColourId, c (10034).withAlpha ((juce::uint8) 128) },
        { "keyboard mouse over", juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, c (10005).withAlpha ((juce::uint8) 168) },
        { "window background", juce::ResizableWindow::backgroundColourId, c (10020) },
        { "tab front outline", juce::TabbedButtonBar::frontOutlineColourId, c (10001).withMultipliedBrightness (1.3f) },
        { "tab front text", juce::TabbedButtonBar::frontTextColourId, c (10005) },
        { "tabbed component outline", juce::TabbedComponent::outlineColourId, transparent },
    };

    for (auto& [name, id, expected] : cases)
        EXPECT_EQ (s.findColour (id), expected) << name;
}

TEST_F (StyleSheetColours, StandardColoursTakeUpCustomColoursSetDirectly)
{
    // Setting 10006 directly must not reach the label text colour on its own. The derived
    // framework colours follow only after applyStandardColours is called.
    styleSheet().setColour (10006, juce::Colour (0xff102030));
    EXPECT_NE (styleSheet().findColour (juce::Label::textColourId), juce::Colour (0xff102030));

    styleSheet().applyStandardColours();
    EXPECT_EQ (styleSheet().findColour (juce::Label::textColourId), juce::Colour (0xff102030));
}
