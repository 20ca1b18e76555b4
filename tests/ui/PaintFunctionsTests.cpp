/*
 * Pixel tests for the paint helpers. Each test renders a helper into an image with renderWith,
 * then checks chosen pixels, alpha values or whole-image blankness against colours looked up in
 * styleSheet(). paintBox supplies a throwaway component of a given size, because the helpers read
 * the component's size and enabled state. The last test is a plain test of capitalizeFirstLetter
 * and uses no fixture.
 */
#include "ui/support/PixelTesting.h"
#include "ui/PaintFunctions.h"

namespace
{
    // Only carries a size (and, where a test sets it, an enabled state or colour) for the helpers
    // to read.
    struct Box : public juce::Component
    {
        Box (int w, int h) { setSize (w, h); }
    };

    // The box lives only until this function returns, and the lambda captures it by reference.
    // renderWith must therefore call the paint callback before it returns the image.
    juce::Image paintBox (int w, int h, const std::function<void (juce::Graphics&, juce::Component&)>& paint)
    {
        Box box (w, h);
        return renderWith (w, h, [&] (juce::Graphics& g) { paint (g, box); });
    }
}

class PaintFunctions : public StyleSheetTest
{
};

// Each helper has a size below which it paints nothing. The cases sit just either side of that
// limit: the panel needs 8 in both directions, the toggle 10 in both, and the wave curve 20 in
// width.
TEST_F (PaintFunctions, SizeCutOffsDrawNothingBelowTheirLimit)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&, juce::Component&)> paint;
        int w, h;
        bool drawsSomething;
    };

    auto panel = [] (juce::Graphics& g, juce::Component& c) { drawPanelBackground (g, c); };
    auto toggle = [] (juce::Graphics& g, juce::Component& c) { drawToggleBackground (g, c, false, true); };
    // The curve is a diagonal across the whole box, so there is always a path to draw whatever
    // size is being tested.
    auto wave = [] (juce::Graphics& g, juce::Component& c) {
        juce::Path curve;
        curve.addLineSegment ({ 0.0f, 0.0f, (float) c.getWidth(), (float) c.getHeight() }, 1.0f);
        drawWaveCurve (g, c, curve);
    };

    const std::vector<Case> cases {
        { "panel 7 wide", panel, 7, 100, false },
        { "panel 100 x 7", panel, 100, 7, false },
        { "panel 8 x 8", panel, 8, 8, true },
        { "toggle 9 high", toggle, 50, 9, false },
        { "toggle 9 wide", toggle, 9, 50, false },
        { "toggle 10 x 10", toggle, 10, 10, true },
        { "wave 19 wide", wave, 19, 50, false },
        { "wave 20 wide", wave, 20, 50, true },
    };

    // The case name is streamed on failure, so one failing row doesn't hide which size broke.
    for (auto& c : cases)
        EXPECT_EQ (! isBlank (paintBox (c.w, c.h, c.paint)), c.drawsSomething) << c.name;
}

TEST_F (PaintFunctions, PanelBackgroundHasABackgroundColouredOuterFrame)
{
    auto image = paintBox (100, 60, [] (juce::Graphics& g, juce::Component& c) { drawPanelBackground (g, c); });

    // The midpoints of the top edge and of the left edge must be exactly colour 10000.
    EXPECT_EQ (image.getPixelAt (50, 0), styleSheet().findColour (10000));
    EXPECT_EQ (image.getPixelAt (0, 30), styleSheet().findColour (10000));
    EXPECT_EQ (image.getPixelAt (50, 30).getAlpha(), 0) << "the panel fills nothing";
}

// With the button disabled, the on state changes nothing but highlighting still changes the image.
// With it enabled, the on state does change the image.
TEST_F (PaintFunctions, ToggleBackgroundOfADisabledButtonIgnoresTheOnStateButStillBrightens)
{
    // A new box is built for each call, so each render sees only its own enabled flag.
    auto paintButton = [] (bool enabled, bool highlighted, bool on) {
        Box box (60, 30);
        box.setEnabled (enabled);
        return renderWith (60, 30, [&] (juce::Graphics& g) { drawToggleBackground (g, box, highlighted, on); });
    };

    EXPECT_TRUE (sameImages (paintButton (false, true, true), paintButton (false, true, false)));
    EXPECT_FALSE (sameImages (paintButton (false, true, true), paintButton (false, false, true)));
    EXPECT_FALSE (sameImages (paintButton (true, false, true), paintButton (true, false, false)));

    // The disabled centre pixel must be less opaque, and no more saturated than the enabled one
    // apart from a 0.01 slack.
    const auto disabled = paintButton (false, false, false).getPixelAt (30, 15);
    const auto enabled = paintButton (true, false, false).getPixelAt (30, 15);
    EXPECT_LT (disabled.getAlpha(), enabled.getAlpha());
    EXPECT_LT (disabled.getSaturation(), enabled.getSaturation() + 0.01f);
}

TEST_F (PaintFunctions, ToggleBackgroundOfATransparentControlStaysInvisible)
{
    Box box (40, 20);
    // A default juce::Colour is transparent black, so even a highlighted toggle must leave every
    // pixel blank.
    box.setColour (StyleSheet::controlColourId, juce::Colour());
    EXPECT_TRUE (isBlank (renderWith (40, 20, [&] (juce::Graphics& g) { drawToggleBackground (g, box, true, false); })));
}

// In a 100 x 20 box the right-hand square spans x 80 to 100. Probes at x 90 expect arrow colour at
// y 7 and 13 and nothing at y 10. x 50 lies outside the square. When disabled, the text colour's
// alpha is multiplied by 0.3.
TEST_F (PaintFunctions, UpDownArrowsSitInTheRightHandSquare)
{
    for (auto enabled : { true, false })
    {
        Box box (100, 20);
        box.setEnabled (enabled);
        auto image = renderWith (100, 20, [&] (juce::Graphics& g) { drawUpDownArrows (g, box); });

        const auto text = styleSheet().findColour (10006);
        const auto expected = enabled ? text : text.withMultipliedAlpha (0.3f);
        EXPECT_TRUE (coloursClose (image.getPixelAt (90, 7), expected)) << "up arrow";
        EXPECT_TRUE (coloursClose (image.getPixelAt (90, 13), expected)) << "down arrow";
        EXPECT_EQ (image.getPixelAt (90, 10).getAlpha(), 0) << "gap between the arrows";
        EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0) << "left of the square";
    }
}

// For each size, row depth - 1 at column w / 2 must be painted and row depth + 1 empty; row depth
// itself is not checked. The middle row (h / 2) must stay empty. For example, 200 x 200 expects
// rows up to 5 painted and row 7 empty.
TEST_F (PaintFunctions, BevelDepthFollowsTheComponentSize)
{
    struct Case
    {
        int w, h, depth;
    };

    for (auto c : { Case { 60, 60, 3 }, Case { 200, 200, 6 }, Case { 110, 200, 5 }, Case { 30, 500, 3 } })
    {
        auto image = paintBox (c.w, c.h, [] (juce::Graphics& g, juce::Component& box) { drawBevelEdges (g, box, juce::Colours::red); });

        const auto x = c.w / 2;
        EXPECT_GT (image.getPixelAt (x, c.depth - 1).getAlpha(), 0) << c.w << " x " << c.h;
        EXPECT_EQ (image.getPixelAt (x, c.depth + 1).getAlpha(), 0) << c.w << " x " << c.h;
        EXPECT_EQ (image.getPixelAt (x, c.h / 2).getAlpha(), 0) << "the middle stays empty";
    }
}

TEST_F (PaintFunctions, BevelOfACentredComponentShadesLeftAndRightAlike)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // ASSERT stops the test here when no primary display is found, since the window is placed
    // relative to it.
    ASSERT_NE (display, nullptr);

    juce::Component window;
    // The window is centred horizontally in the user area and placed 300 below its top. Columns 1
    // and 198 are mirror images, so their pixels must match, while the top and bottom rows must
    // differ.
    window.setBounds (display->userArea.withSizeKeepingCentre (200, 100).withY (display->userArea.getY() + 300));
    auto image = renderWith (200, 100, [&] (juce::Graphics& g) { drawBevelEdges (g, window, juce::Colour (0xff4080c0)); });
    EXPECT_EQ (image.getPixelAt (1, 50), image.getPixelAt (198, 50));
    EXPECT_NE (image.getPixelAt (100, 1), image.getPixelAt (100, 98)) << "top and bottom are lit differently";
}

TEST_F (PaintFunctions, BevelTakesTheControlColourForTransparentBlack)
{
    // Called without a colour, the bevel must produce the same image as one drawn in colour 10020.
    auto withDefault = paintBox (80, 80, [] (juce::Graphics& g, juce::Component& c) { drawBevelEdges (g, c); });
    auto withControl = paintBox (80, 80, [this] (juce::Graphics& g, juce::Component& c) { drawBevelEdges (g, c, styleSheet().findColour (10020)); });
    EXPECT_TRUE (sameImages (withDefault, withControl));
}

TEST_F (PaintFunctions, WaveCurveFillsTheGraphWithTheDeepestBackground)
{
    // Even with an empty path, the graph area (sampled at 100, 50) must be exactly colour 10034.
    auto image = paintBox (120, 60, [] (juce::Graphics& g, juce::Component& c) { drawWaveCurve (g, c, juce::Path()); });
    EXPECT_EQ (image.getPixelAt (100, 50), styleSheet().findColour (10034));
}

// The same 120 x 80 panel is rendered twice: first off the desktop, then after addToDesktop. The
// pixel at 10, 10 must be brighter the second time. The panel is removed again before the
// assertion, so no window outlives the test.
TEST_F (PaintFunctions, HoverPanelBrightensAsAWindowOfItsOwn)
{
    juce::Component panel;
    panel.setBounds (100, 100, 120, 80);
    auto inside = renderWith (120, 80, [&] (juce::Graphics& g) { drawHoverPanel (g, panel); }).getPixelAt (10, 10);

    panel.addToDesktop (0);
    auto onDesktop = renderWith (120, 80, [&] (juce::Graphics& g) { drawHoverPanel (g, panel); }).getPixelAt (10, 10);
    panel.removeFromDesktop();

    EXPECT_GT (onDesktop.getBrightness(), inside.getBrightness());
}

TEST_F (PaintFunctions, TintedPanelFillsItsAreaInTheGivenColour)
{
    const juce::Colour colour (0xff336699);
    // The rectangle covers x 10 to 90 and y 10 to 50, so (50, 30) lies inside and (5, 5) outside.
    auto image = renderWith (100, 60, [&] (juce::Graphics& g) { drawTintedPanel (g, { 10.0f, 10.0f, 80.0f, 40.0f }, colour); });
    EXPECT_EQ (image.getPixelAt (50, 30), colour);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);

    EXPECT_TRUE (isBlank (renderWith (20, 20, [&] (juce::Graphics& g) { drawTintedPanel (g, { 5.0f, 5.0f, 0.0f, 0.0f }, colour); })))
        << "an empty area paints nothing and does not fail";
}

TEST_F (PaintFunctions, GradientBoxStartsWithThePanelColour)
{
    auto image = paintBox (200, 40, [] (juce::Graphics& g, juce::Component& c) { drawGradientBox (g, c); });
    // Near the left end (x 3) the box must be within 3 of colour 10001. The right end (x 196) may
    // be no brighter than that, apart from 0.001 slack.
    EXPECT_TRUE (coloursClose (image.getPixelAt (3, 20), styleSheet().findColour (10001), 3));
    EXPECT_LT (image.getPixelAt (196, 20).getBrightness(), image.getPixelAt (3, 20).getBrightness() + 0.001f);
}

TEST (CapitalizeFirstLetter, PutsOnlyTheFirstCharacterInUpperCase)
{
    // Empty input stays empty, a leading digit is left alone, and only the first character is
    // touched, e.g. "already Upper" becomes "Already Upper".
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "user", "User" },
        { "", "" },
        { "x", "X" },
        { "already Upper", "Already Upper" },
        { "1st", "1st" },
    };

    for (auto& [input, expected] : cases)
        EXPECT_EQ (capitalizeFirstLetter (input), expected) << input;
}
