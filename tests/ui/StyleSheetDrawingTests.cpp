/*
 * Renders labels, buttons, editors and the sheet's own draw methods to images, then checks pixels
 * against the style sheet's colours and rules. Tests call styleSheet() for the sheet under test
 * and useScheme() to switch its scheme. The pixel-testing helpers turn a paint into an image and
 * compare images. Many checks render twice, once styled and once as a plain equivalent, and
 * require identical images. That way a rule is tested by what it changes, not by exact pixels.
 */
#include "ui/support/PixelTesting.h"
#include "ui/PaintFunctions.h"

namespace
{
    // Renders a label at 120 by 24 unless told otherwise. The name matters because, as the
    // password tests expect, masking keys on it.
    juce::Image renderLabel (const juce::String& name, const juce::String& text, int w = 120, int h = 24)
    {
        juce::Label label (name, text);
        label.setSize (w, h);
        return renderComponent (label);
    }

    // Renders a text button at the given size and toggle state, set without notification so no
    // listener runs.
    juce::Image renderTextButton (const juce::String& text, int w, int h, bool on = false)
    {
        juce::TextButton button (text);
        button.setSize (w, h);
        button.setToggleState (on, juce::dontSendNotification);
        return renderComponent (button);
    }
}

// Uses the StyleSheetTest fixture unchanged; the separate name only groups the drawing tests.
class StyleSheetDrawing : public StyleSheetTest
{
};

TEST_F (StyleSheetDrawing, PasswordLabelsAlwaysMaskTheirText)
{
    // Each case gives a label name, its text, and the text a plain label must show to give the
    // same image. A name containing password in any case masks one asterisk per character, so "my
    // password 1" becomes 13 asterisks. Empty text stays empty.
    const std::vector<std::tuple<juce::String, juce::String, juce::String>> cases {
        { "passwordField", "abc", "***" },
        { "Login PASSWORD", "abc", "***" },
        { "password", "password", "********" },
        { "password", "my password 1", "*************" },
        { "password", "", "" },
    };

    for (auto& [name, text, shown] : cases)
    {
        EXPECT_TRUE (sameImages (renderLabel (name, text), renderLabel ("plain", shown))) << name << " / " << text;
        // Non-empty text must also differ from the unmasked render. The && skips empty text, where
        // both renders would be blank.
        EXPECT_FALSE (text.isNotEmpty() && sameImages (renderLabel (name, text), renderLabel ("plain", text))) << name;
    }
}

TEST_F (StyleSheetDrawing, APasswordLabelShowsOnlyThePromptItsOwnerMarks)
{
    for (const auto* text : { "password", "password (confirm)", "abc" })
    {
        juce::Label prompt ("password", text);
        prompt.setSize (120, 24);
        // With showsPromptProperty true, even a password-named label shows its text as written.
        prompt.getProperties().set (StyleSheet::showsPromptProperty, true);
        EXPECT_TRUE (sameImages (renderComponent (prompt), renderLabel ("plain", text))) << text;

        // Set back to false on the same label, it masks to the text's length: "password (confirm)"
        // gives 18 asterisks.
        prompt.getProperties().set (StyleSheet::showsPromptProperty, false);
        EXPECT_TRUE (sameImages (renderComponent (prompt), renderLabel ("plain", juce::String::repeatedString ("*", prompt.getText().length())))) << text;
    }
}

TEST_F (StyleSheetDrawing, LabelBelowTenPixelsWidePaintsNothing)
{
    // Nine pixels wide is blank and ten is not, so the cut-off sits exactly at ten.
    EXPECT_TRUE (isBlank (renderLabel ("plain", "text", 9, 20)));
    EXPECT_FALSE (isBlank (renderLabel ("plain", "text", 10, 20)));
}

TEST_F (StyleSheetDrawing, LabelDrawsInTheSchemeTextColourAndFadesWhenDisabled)
{
    juce::Label label ("plain", "WWWW");
    label.setSize (80, 30);
    // A transparent background and a 24-point WWWW leave glyph pixels as the most opaque ones, so
    // mostOpaquePixel samples the text.
    label.setColour (juce::Label::backgroundColourId, juce::Colour());
    label.setFont (juce::Font (24.0f));

    const auto text = styleSheet().findColour (10006);
    EXPECT_TRUE (coloursClose (mostOpaquePixel (renderComponent (label)), text, 3));

    label.setEnabled (false);
    // Disabled text keeps a quarter of the enabled alpha, in integer division: an opaque 255 gives
    // about 63, within 3.
    EXPECT_NEAR (mostOpaquePixel (renderComponent (label)).getAlpha(), text.getAlpha() / 4, 3);
}

TEST_F (StyleSheetDrawing, TextButtonsShowTextFromTwelvePixels)
{
    // A caption is drawn only when both sides reach 12 pixels. An 11-pixel height or width renders
    // exactly like an empty caption, while 12 by 12 differs.
    EXPECT_TRUE (sameImages (renderTextButton ("OK", 40, 11), renderTextButton ("", 40, 11)));
    EXPECT_TRUE (sameImages (renderTextButton ("OK", 11, 40), renderTextButton ("", 11, 40)));
    EXPECT_FALSE (sameImages (renderTextButton ("OK", 12, 12), renderTextButton ("", 12, 12)));
}

TEST_F (StyleSheetDrawing, ToggleButtonIsFramedInGoldWhenOn)
{
    juce::ToggleButton toggle ("Light");
    toggle.setSize (60, 20);

    toggle.setToggleState (true, juce::dontSendNotification);
    // Alpha is forced to 255 so only the frame's colour is judged against gold, within a tolerance
    // of 6.
    EXPECT_TRUE (coloursClose (mostOpaquePixel (renderComponent (toggle)).withAlpha ((juce::uint8) 255),
                               juce::Colour (0xffffd700), 6));

    toggle.setToggleState (false, juce::dontSendNotification);
    const auto off = mostOpaquePixel (renderComponent (toggle));
    // When off, the strongest pixel is faint, with alpha at most 84. It is also nearly grey: its
    // saturation stays below half that of colour 10006 plus 0.05.
    EXPECT_LE (off.getAlpha(), 84);
    EXPECT_LT (off.getSaturation(), styleSheet().findColour (10006).getSaturation() * 0.5f + 0.05f);
}

TEST_F (StyleSheetDrawing, AButtonsOwnColourForItsStateIsDrawnOtherwiseTheSheetsLook)
{
    const auto own = juce::Colour (0xffe03020);

    struct Case
    {
        const char* name;
        bool drawable, on, ownOffColour, ownOnColour, shown;
    };

    // Each case gives the button kind, toggle state, whether own off and own on colours are set,
    // and whether the own colour must show. It shows only when set for the button's current state.
    const Case cases[] {
        { "text button, own colour", false, false, true, false, true },
        { "text button on, own on-colour", false, true, false, true, true },
        { "text button on, own colour only for off", false, true, true, false, false },
        { "text button off, own colour only for on", false, false, false, true, false },
        { "drawable button on its background, own colour", true, false, true, false, true },
    };

    for (const auto& c : cases)
    {
        juce::TextButton text ("Go");
        juce::DrawableButton drawable ("Go", juce::DrawableButton::ImageOnButtonBackground);
        // The static_cast gives both branches of the conditional the common type juce::Button&.
        juce::Button& button = c.drawable ? static_cast<juce::Button&> (drawable) : text;
        // An unstyled text button in the same state is the reference for what the sheet draws
        // without an own colour.
        juce::TextButton plain ("Go");

        for (auto* b : { &button, static_cast<juce::Button*> (&plain) })
        {
            b->setSize (60, 24);
            b->setToggleState (c.on, juce::dontSendNotification);
        }

        if (c.ownOffColour)
            button.setColour (juce::TextButton::buttonColourId, own);
        if (c.ownOnColour)
            button.setColour (juce::TextButton::buttonOnColourId, own);

        const auto image = renderComponent (button);
        // Pixel (3, 12) lies on the face near the left edge at mid-height; tolerance 24 is
        // deliberately loose.
        EXPECT_EQ (coloursClose (image.getPixelAt (3, 12), own, 24), c.shown) << c.name;

        if (! c.shown)
        {
            // An own colour for the other state must change nothing: the whole image equals the
            // plain button's.
            EXPECT_TRUE (sameImages (image, renderComponent (plain))) << c.name;
            continue;
        }

        // Disabled, the colour fades as any button's does.
        button.setEnabled (false);
        EXPECT_LT (renderComponent (button).getPixelAt (3, 12).getAlpha(), 100) << c.name;
    }
}

TEST_F (StyleSheetDrawing, AButtonsOwnTextColourForItsStateIsDrawn)
{
    // Searches for the colour, within 40, in the image shrunk by 4 pixels on each side so the
    // border is left out.
    const auto captionHas = [] (const juce::Image& image, juce::Colour colour) {
        return showsColour (image, image.getBounds().reduced (4), colour, 40);
    };

    const auto red = juce::Colour (0xffff2020), green = juce::Colour (0xff20ff20);

    for (auto on : { false, true })
    {
        juce::TextButton button ("WWW");
        button.setSize (60, 24);
        button.setToggleState (on, juce::dontSendNotification);
        button.setColour (juce::TextButton::textColourOffId, red);
        button.setColour (juce::TextButton::textColourOnId, green);

        const auto image = renderComponent (button);
        // With both text colours set, each state shows only its own: red when off, green when on.
        EXPECT_EQ (captionHas (image, red), ! on) << (on ? "on" : "off");
        EXPECT_EQ (captionHas (image, green), on) << (on ? "on" : "off");
    }
}

TEST_F (StyleSheetDrawing, TextEditorBackgroundAndOutlineFollowItsState)
{
    juce::TextEditor editor;
    editor.setSize (100, 24);

    // In the 100 by 24 editor, (50, 12) is mid-fill and (0, 12) the left column where the outline
    // lies.
    auto enabled = renderComponent (editor);
    EXPECT_EQ (enabled.getPixelAt (50, 12), styleSheet().findColour (10000));
    EXPECT_EQ (enabled.getPixelAt (0, 12), styleSheet().findColour (10002));

    editor.setEnabled (false);
    auto disabled = renderComponent (editor);
    // When disabled, fill and outline both take colour 10001.
    EXPECT_EQ (disabled.getPixelAt (50, 12), styleSheet().findColour (10001));
    EXPECT_EQ (disabled.getPixelAt (0, 12), styleSheet().findColour (10001));
}

TEST_F (StyleSheetDrawing, ComboBoxFillsWithTheBackgroundAndShowsItsArrows)
{
    juce::ComboBox box;
    box.setSize (120, 24);
    auto image = renderComponent (box);

    // (60, 12) is the box centre, and (108, 8) lies at the right end in the upper half, where the
    // up arrow is expected.
    EXPECT_EQ (image.getPixelAt (60, 12), styleSheet().findColour (10000));
    EXPECT_TRUE (coloursClose (image.getPixelAt (108, 8), styleSheet().findColour (10006), 3)) << "up arrow";
}

TEST_F (StyleSheetDrawing, MenuSectionHeaderDriftsWithItsPosition)
{
    // The 400 by 500 canvas fits an area at y 400; sampling is 2 pixels inside the area's top-left
    // corner.
    auto header = [this] (juce::Rectangle<int> area) {
        return renderWith (400, 500, [&] (juce::Graphics& g) { styleSheet().drawPopupMenuSectionHeader (g, area, ""); })
            .getPixelAt (area.getX() + 2, area.getY() + 2);
    };

    const auto panel = styleSheet().findColour (10001);
    EXPECT_EQ (header ({ 0, 0, 100, 20 }), panel);
    // At the origin the panel colour is unchanged. At (200, 400) its hue turns by 300/14000, about
    // 0.0214 of a turn.
    EXPECT_EQ (header ({ 200, 400, 100, 20 }), panel.withRotatedHue (300.0f / 14000.0f));
}

TEST_F (StyleSheetDrawing, TreeMarkIsMidGreyAtEitherAlpha)
{
    // With the mouse over, alpha is 204 (0.8 of full); otherwise it is 128 (about 0.5).
    for (auto [mouseOver, alpha] : { std::pair<bool, int> { true, 204 }, std::pair<bool, int> { false, 128 } })
    {
        auto image = renderWith (40, 40, [&] (juce::Graphics& g) { styleSheet().drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 40.0f, 40.0f }, juce::Colours::white, false, mouseOver); });
        const auto pixel = image.getPixelAt (15, 20);
        EXPECT_NEAR (pixel.getAlpha(), alpha, 1);
        EXPECT_NEAR (pixel.getRed(), 128, 2);
        // Red near 128 and equal to blue means mid grey, even though white was passed in.
        EXPECT_EQ (pixel.getRed(), pixel.getBlue());
    }
}

TEST_F (StyleSheetDrawing, ResizableFrameWithAnEmptyBorderDrawsNothing)
{
    // A default BorderSize is zero on every side and must draw nothing; a 4-pixel border must
    // draw.
    EXPECT_TRUE (isBlank (renderWith (50, 50, [this] (juce::Graphics& g) { styleSheet().drawResizableFrame (g, 50, 50, {}); })));
    EXPECT_FALSE (isBlank (renderWith (50, 50, [this] (juce::Graphics& g) { styleSheet().drawResizableFrame (g, 50, 50, juce::BorderSize<int> (4)); })));
}

TEST_F (StyleSheetDrawing, ScrollBarWithoutThumbShowsOnlyTheShadedSlot)
{
    auto paintBar = [this] (int thumbSize) {
        juce::ScrollBar bar (true);
        bar.setSize (10, 100);
        // Paints a vertical 10 by 100 bar with its thumb starting at 20.
        return renderWith (10, 100, [&] (juce::Graphics& g) { styleSheet().drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, thumbSize, false, false); });
    };

    const auto noThumb = paintBar (0);
    // With no thumb, x 3 stays fully transparent, while x 8 near the right edge carries shading.
    EXPECT_EQ (noThumb.getPixelAt (3, 40).getAlpha(), 0) << "the slot's own colour is transparent";
    EXPECT_GT (noThumb.getPixelAt (8, 40).getAlpha(), 0) << "the slot's shading shows";

    const auto withThumb = paintBar (50);
    // A 50-pixel thumb from 20 covers y 20 to 70, so (3, 40) must show colour 10020.
    EXPECT_TRUE (coloursClose (withThumb.getPixelAt (3, 40), styleSheet().findColour (10020), 8));
}

TEST_F (StyleSheetDrawing, TableHeaderCapitalisesAndShortensUserName)
{
    juce::TableHeaderComponent header;
    auto column = [&] (const juce::String& name, int flags) {
        return renderWith (100, 24, [&] (juce::Graphics& g) { styleSheet().drawTableHeaderColumn (g, header, name, 1, 100, 24, false, false, flags); });
    };

    // "user" draws as "User", and so does "User_Name". "user_name" must not match "User".
    EXPECT_TRUE (sameImages (column ("user", 0), column ("User", 0)));
    EXPECT_TRUE (sameImages (column ("User_Name", 0), column ("User", 0)));
    EXPECT_FALSE (sameImages (column ("user_name", 0), column ("User", 0)));

    const auto forwards = column ("User", juce::TableHeaderComponent::sortedForwards);
    const auto backwards = column ("User", juce::TableHeaderComponent::sortedBackwards);
    const auto accent = styleSheet().findColour (10005);
    // One column, x 82, sampled at two heights gives the direction: forward is filled at y 14 but
    // empty at 7, backward is filled at 9.
    EXPECT_TRUE (coloursClose (forwards.getPixelAt (82, 14), accent, 10)) << "the upward triangle is wide at the bottom";
    EXPECT_EQ (forwards.getPixelAt (82, 7).getAlpha(), 0);
    EXPECT_TRUE (coloursClose (backwards.getPixelAt (82, 9), accent, 10)) << "the downward triangle is wide at the top";
    // x 99 is the last column of the 100-wide header, where the separator lies.
    EXPECT_EQ (forwards.getPixelAt (99, 12), styleSheet().findColour (10001)) << "column separator";
}

TEST_F (StyleSheetDrawing, DrawableButtonRecoloursItsImageOnlyWhenOff)
{
    juce::DrawableButton button ("icon", juce::DrawableButton::ImageFitted);
    button.setSize (30, 30);
    button.setClickingTogglesState (true);
    // The stroke of the button's own normal image is read back after each render, so recolouring
    // is expected during painting.
    button.setImages (styleSheet().getIcon (StyleSheet::listOnIcon));

    auto* image = dynamic_cast<juce::DrawableShape*> (button.getNormalImage());
    ASSERT_NE (image, nullptr);

    button.setToggleState (true, juce::dontSendNotification);
    renderComponent (button);
    EXPECT_EQ (image->getStrokeFill().colour, juce::Colour (0xffffd700));

    button.setToggleState (false, juce::dontSendNotification);
    renderComponent (button);
    // When off, only brightness changes, to that of gold at 0.75.
    EXPECT_FLOAT_EQ (image->getStrokeFill().colour.getBrightness(), juce::Colour (0xffffd700).withBrightness (0.75f).getBrightness());

    useScheme (juce::Colour (StyleSheet::defaultBaseColour), true);
    renderComponent (button);
    // In the light scheme the off stroke drops to a brightness of about 0.2.
    EXPECT_NEAR (image->getStrokeFill().colour.getBrightness(), 0.2f, 0.003f);
}

TEST_F (StyleSheetDrawing, TabWidthStaysWithinTwoToEightDepthsPlusTwenty)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.addTab (" ", juce::Colours::grey, -1);
    bar.addTab (juce::String::repeatedString ("W", 80), juce::Colours::grey, -1);

    ASSERT_EQ (bar.getNumTabs(), 2);
    // With depth 20, width is held between 2 and 8 depths plus 20. The one-space tab gives 2 × 20
    // + 20 = 60; eighty Ws give 8 × 20 + 20 = 180.
    EXPECT_EQ (styleSheet().getTabButtonBestWidth (*bar.getTabButton (0), 20), 60);
    EXPECT_EQ (styleSheet().getTabButtonBestWidth (*bar.getTabButton (1), 20), 180);
}
