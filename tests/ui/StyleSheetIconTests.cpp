/*
 * Checks the style sheet's two icon tables, reached through getIcon and getDrawable. It covers
 * which slots hold a path and the stroke width, stroke colour and fill each used slot carries. It
 * also checks how the tables respond to a scheme change and to a rebuild with buildIcons. A last
 * test checks which typeface getTypefaceForFont returns for a font's style and family.
 */
#include "ui/support/PixelTesting.h"

class StyleSheetIcons : public StyleSheetTest
{
};

TEST_F (StyleSheetIcons, SlotsInUseCarryTheirColours)
{
    // A default-constructed juce::Colour is transparent black, the fill expected for outline-only
    // icons.
    const juce::Colour transparent, white (0xffffffff), grey (0xff808080), gold (0xffffd700),
        lightBlue (0xffadd8e6), green (0xff008000);

    struct Case
    {
        int slot;
        float stroke;
        juce::Colour strokeColour, fill;
    };

    const auto accent = styleSheet().findColour (10005);
    // Each row gives slot, stroke thickness, stroke colour and fill. Price and tick have zero
    // stroke and are filled only; many fills are the stroke colour at reduced alpha.
    const std::vector<Case> cases {
        { StyleSheet::previewPlayingIcon, 1.0f, white, lightBlue },
        { StyleSheet::downloadIcon, 1.0f, white, transparent },
        { StyleSheet::saveIcon, 1.5f, white, transparent },
        { StyleSheet::deleteIcon, 6.0f, styleSheet().findColour (10006), juce::Colours::black },
        { StyleSheet::listIcon, 4.0f, grey, transparent },
        { StyleSheet::listOnIcon, 4.0f, gold, transparent },
        { StyleSheet::menuIcon, 3.5f, lightBlue, transparent },
        { StyleSheet::packsIcon, 2.0f, grey, grey.withAlpha (0.33f) },
        { StyleSheet::packsOnIcon, 2.0f, juce::Colour (0xfffffacd), juce::Colour (0xfffffacd).withAlpha (0.5f) },
        { StyleSheet::localIcon, 2.0f, lightBlue, lightBlue.withAlpha (0.3f) },
        { StyleSheet::effectsIcon, 1.5f, lightBlue, lightBlue.withAlpha (0.3f) },
        { StyleSheet::addIcon, 2.0f, accent, accent.withAlpha (0.5f) },
        { StyleSheet::lockIcon, 2.0f, gold, gold.withAlpha (0.5f) },
        { StyleSheet::priceIcon, 0.0f, green, green },
        { StyleSheet::tickIcon, 0.0f, green, green },
        { StyleSheet::searchIcon, 1.0f, white, transparent },
        { StyleSheet::cloudIcon, 2.0f, white, juce::Colour (0xffd3d3d3).withAlpha (0.6f) },
    };

    for (auto& c : cases)
    {
        auto* icon = styleSheet().getIcon (c.slot);
        // ASSERT stops at the first missing slot, since the lines below dereference icon.
        ASSERT_NE (icon, nullptr);
        EXPECT_FALSE (icon->getPath().isEmpty()) << "slot " << c.slot;
        EXPECT_FLOAT_EQ (icon->getStrokeType().getStrokeThickness(), c.stroke) << "slot " << c.slot;
        EXPECT_EQ (icon->getStrokeFill().colour, c.strokeColour) << "slot " << c.slot;
        EXPECT_EQ (icon->getFill().colour, c.fill) << "slot " << c.slot;
    }
}

TEST_F (StyleSheetIcons, TheSmallerTableHoldsThePlaySymbolAndTheSampleIcon)
{
    // Indices -1 and 11 give null rather than an empty drawable.
    EXPECT_EQ (styleSheet().getDrawable (-1), nullptr);
    EXPECT_EQ (styleSheet().getDrawable (11), nullptr);

    for (int slot = 0; slot < StyleSheet::numDrawableSlots; ++slot)
    {
        const auto used = slot == StyleSheet::playDrawable || slot == StyleSheet::sampleDrawable;
        ASSERT_NE (styleSheet().getDrawable (slot), nullptr);
        // Every slot below numDrawableSlots exists, but only play and sample have a non-empty
        // path.
        EXPECT_EQ (styleSheet().getDrawable (slot)->getPath().isEmpty(), ! used) << "slot " << slot;
    }

    const auto& play = *styleSheet().getDrawable (StyleSheet::playDrawable);
    EXPECT_EQ (play.getStrokeFill().colour, juce::Colour (0xffffffff));
    EXPECT_EQ (play.getFill().colour, juce::Colour (0xff808080));
    // The sample drawable must be stroked at some thickness above zero.
    EXPECT_GT (styleSheet().getDrawable (StyleSheet::sampleDrawable)->getStrokeType().getStrokeThickness(), 0.0f);
}

TEST_F (StyleSheetIcons, SixtyFourSlotsOfWhichUnusedOnesAreEmpty)
{
    // Slots 0 and 63 exist; 64 and -1 give null.
    EXPECT_NE (styleSheet().getIcon (0), nullptr);
    EXPECT_NE (styleSheet().getIcon (63), nullptr);
    EXPECT_EQ (styleSheet().getIcon (64), nullptr);
    EXPECT_EQ (styleSheet().getIcon (-1), nullptr);

    for (auto slot : { 1, 2, 7, 9, 10, 30, 44, 63 })
        EXPECT_TRUE (styleSheet().getIcon (slot)->getPath().isEmpty()) << "slot " << slot;
}

TEST_F (StyleSheetIcons, SaveIconIsTheFolderWithAPlusAdded)
{
    const auto folder = styleSheet().getIcon (StyleSheet::folderIcon)->getPath().getBounds();
    const auto save = styleSheet().getIcon (StyleSheet::saveIcon)->getPath().getBounds();
    // Equal bounds but a longer path string mean the save icon is the folder plus extra segments
    // inside the folder's outline.
    EXPECT_EQ (folder, save);
    EXPECT_GT (styleSheet().getIcon (StyleSheet::saveIcon)->getPath().toString().length(),
               styleSheet().getIcon (StyleSheet::folderIcon)->getPath().toString().length());
}

TEST_F (StyleSheetIcons, SchemeChangeReachesTheSlotButNotCopiesHandedOut)
{
    // The copy is taken before the scheme change and owned here, apart from the sheet.
    auto copy = styleSheet().getIcon (StyleSheet::addIcon)->createCopy();
    const auto darkAccent = styleSheet().findColour (10005);

    useScheme (juce::Colour (StyleSheet::defaultBaseColour), true);
    const auto lightAccent = styleSheet().findColour (10005);
    ASSERT_NE (darkAccent, lightAccent);

    EXPECT_EQ (styleSheet().getIcon (StyleSheet::addIcon)->getStrokeFill().colour, lightAccent);
    // The slot gets the light accent while the earlier copy keeps the dark one, so callers must
    // fetch icons again after a scheme change.
    EXPECT_EQ (dynamic_cast<juce::DrawablePath&> (*copy).getStrokeFill().colour, darkAccent);
}

TEST_F (StyleSheetIcons, RandomWaveIsRedrawnAtEveryRebuildWithinItsBox)
{
    // The first path is kept as a string; the reference taken after the rebuild points into the
    // current icon.
    const auto first = styleSheet().getIcon (StyleSheet::randomWaveIcon)->getPath().toString();
    styleSheet().buildIcons();
    const auto& second = styleSheet().getIcon (StyleSheet::randomWaveIcon)->getPath();

    // A rebuild must give a different random path that spans the full 200 by 100 box, with 0.01
    // slack.
    EXPECT_NE (first, second.toString());
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 100.0f).expanded (0.01f).contains (second.getBounds()));
    EXPECT_NEAR (second.getBounds().getWidth(), 200.0f, 0.01f);
    EXPECT_NEAR (second.getBounds().getHeight(), 100.0f, 0.01f);
}

TEST_F (StyleSheetIcons, AddIconIsCentredInItsTwentyPixelBox)
{
    // The path must span exactly 0 to 20 on both axes.
    EXPECT_EQ (styleSheet().getIcon (StyleSheet::addIcon)->getPath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 20.0f));
}

TEST_F (StyleSheetIcons, ItalicAndObliqueStylesGetTheItalicTypeface)
{
    auto typefaceFor = [this] (const juce::String& style) {
        // Only the style string varies; family and the 14-point size stay fixed.
        return styleSheet().getTypefaceForFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), style, 14.0f));
    };

    const auto regular = typefaceFor ("Regular");
    const auto italic = typefaceFor ("Italic");

    ASSERT_NE (regular, nullptr);
    ASSERT_NE (italic, nullptr);
    // EXPECT_EQ compares the returned pointers, so each style must map to one shared typeface
    // object.
    EXPECT_NE (regular, italic);
    EXPECT_EQ (regular->getName(), "Lato");
    EXPECT_TRUE (italic->getStyle().containsIgnoreCase ("Italic"));

    // Any style containing italic or oblique, in any case, gives the italic face. Bold, Regular,
    // an empty style and another family all give regular Lato.
    for (auto style : { "Bold Italic", "italic", "Oblique", "LIGHT OBLIQUE" })
        EXPECT_EQ (typefaceFor (style), italic) << style;

    for (auto style : { "Bold", "Regular", "" })
        EXPECT_EQ (typefaceFor (style), regular) << style;

    EXPECT_EQ (styleSheet().getTypefaceForFont (juce::Font ("Some Other Family", 30.0f, juce::Font::bold)), regular);
}
