/*
 * Shared drawing routines: each reads its colours from the component's StyleSheet colour ids and
 * shades them by brightness, saturation, alpha and hue before filling or stroking rounded boxes,
 * frames and paths. A small hue drift based on a component's position or size tints copies of one
 * widget slightly apart. Both button backgrounds pick their base colour from the component's state
 * and end in fillButtonBox. drawBevelEdges builds its four edge shapes with makePolyline, and
 * drawWaveCurve finishes with drawFrameOutline.
 */
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

namespace
{
    // Hues drift by a turn of the colour wheel per 14000 pixels, so equal widgets at different
    // places differ slightly in tint.
    constexpr float pixelsPerHueTurn = 14000.0f;

    float hueDrift (float pixels)
    {
        // For example, 700 pixels gives 0.05, a twentieth of a turn of the hue.
        return pixels / pixelsPerHueTurn;
    }

    juce::Colour colourOf (juce::Component& c, int colourId)
    {
        return c.findColour (colourId);
    }

    bool isHovered (juce::Component& c)
    {
        return c.isMouseOverOrDragging (true);
    }

    bool isFocused (juce::Component& c)
    {
        return c.hasKeyboardFocus (true);
    }

    juce::Rectangle<float> floatBounds (juce::Component& c)
    {
        return c.getLocalBounds().toFloat();
    }

    bool hasButtonSize (juce::Component& c)
    {
        // Anything under 10 pixels on either side gets no button background.
        return c.getWidth() >= 10 && c.getHeight() >= 10;
    }

    juce::Colour dimmedWhenDisabled (juce::Colour colour)
    {
        // Keeps a tenth of the saturation and 30% of the alpha, so a disabled control looks nearly
        // grey and faint.
        return colour.withMultipliedSaturation (0.1f).withMultipliedAlpha (0.3f);
    }

    /** The rounded box of every button, shaded from its base colour. */
    void fillButtonBox (juce::Graphics& g, juce::Component& c, juce::Colour base)
    {
        const auto w = c.getWidth();
        const auto h = c.getHeight();

        // The drift uses the position in the parent: x 100 and y 40 rotate the hue by 140 / 14000
        // = 0.01 of a turn.
        base = base.withRotatedHue (hueDrift ((float) (c.getX() + c.getY())));

        const juce::Rectangle<float> box (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
        // Integer division: a height of 25 gives a radius of 8, and the 10-pixel minimum gives at
        // least 3, leaving the rim radius positive.
        const auto corner = (float) (h / 3);

        // A radial gradient centred at the top-left, darkening to 70% brightness at the far
        // corner.
        juce::ColourGradient gradient (base, 0.0f, 0.0f, base.withMultipliedBrightness (0.7f), (float) w, (float) h, true);
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (box, corner);

        // The rim reuses the gradient with its outer stop (index 1) darkened to 30%, so the
        // outline is darker than the fill.
        gradient.setColour (1, base.withMultipliedBrightness (0.3f));
        g.setGradientFill (gradient);
        g.drawRoundedRectangle (box, corner - 2.0f, 1.0f);
    }
}

bool isLightTheme()
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    // Without a background colour set on the default look-and-feel, the theme counts as dark.
    auto background = lookAndFeel.isColourSpecified (StyleSheet::backgroundColourId)
                          ? lookAndFeel.findColour (StyleSheet::backgroundColourId)
                          : juce::Colours::black;
    return background.getBrightness() > 0.5f;
}

void drawPanelBackground (juce::Graphics& g, juce::Component& c)
{
    const auto w = c.getWidth();
    const auto h = c.getHeight();

    // Components under 8 pixels on either side get no frame.
    if (w < 8 || h < 8)
        return;

    auto control = colourOf (c, StyleSheet::controlColourId);
    auto inner = control.withMultipliedBrightness (0.5f);
    auto outer = control.withRotatedHue (hueDrift ((float) w));

    // Hover and focus each brighten once; with both, inner gets 1.2 x 1.2 = 1.44 and outer 1.25 x
    // 1.25, about 1.56.
    for (auto lit : { isHovered (c), isFocused (c) })
    {
        if (lit)
        {
            inner = inner.withMultipliedBrightness (1.2f);
            outer = outer.withMultipliedBrightness (1.25f);
        }
    }

    g.setColour (colourOf (c, StyleSheet::backgroundColourId));
    // A 2-pixel stroke in the background colour at the very edge, under the 1.5-pixel gradient
    // frame inset by one pixel.
    g.drawRect (floatBounds (c), 2.0f);

    // Radial from the top-left corner, reaching the outer colour at (w, 2h/3).
    g.setGradientFill (juce::ColourGradient (inner, 0.0f, 0.0f, outer, (float) w, (float) h * 2.0f / 3.0f, true));
    g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f), 1.5f);
}

void drawFrameOutline (juce::Graphics& g, juce::Component& c)
{
    const auto w = (float) c.getWidth();
    const auto h = (float) c.getHeight();

    auto light = colourOf (c, StyleSheet::textColourId).interpolatedWith (juce::Colours::white, 0.5f);
    auto start = light.withAlpha (0.1f);
    auto end = light.withAlpha (0.0f);

    // An L-shaped band about 12 pixels wide: down the left side between x 6 and 18 and along the
    // top between y 6 and 18. Both ends of the curved inner corner lie a third of the way along,
    // at w/3 and h/3.
    juce::Path band;
    band.startNewSubPath (6.0f, h - 6.0f);
    band.lineTo (6.0f, 12.0f);
    band.quadraticTo (4.0f, 4.0f, 12.0f, 6.0f);
    band.lineTo (w - 6.0f, 6.0f);
    band.lineTo (w - 6.0f, 18.0f);
    band.lineTo (w / 3.0f, 18.0f);
    band.quadraticTo (12.0f, 12.0f, 18.0f, h / 3.0f);
    band.lineTo (18.0f, h - 6.0f);
    band.closeSubPath();

    // Filled twice, with one gradient fading by (6, 24) and the other by (24, 6), so the two
    // layers add up most at the top-left.
    g.setGradientFill (juce::ColourGradient (start, 0.0f, 0.0f, end, 6.0f, 24.0f, false));
    g.fillPath (band);
    g.setGradientFill (juce::ColourGradient (start, 0.0f, 0.0f, end, 24.0f, 6.0f, false));
    g.fillPath (band);
}

void drawTintedPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto aw = area.getWidth();
    const auto ah = area.getHeight();

    g.setColour (colour);
    // Width and height are held at zero or more, for areas smaller than the insets.
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (aw - 2.0f, 0.0f), juce::jmax (ah - 2.0f, 0.0f), 4.0f);

    // Each end of the rim drifts by its own x, so panels side by side get slightly different rims.
    auto bright = colour.withMultipliedBrightness (1.35f).withRotatedHue (hueDrift (x));
    auto dark = colour.withMultipliedBrightness (0.75f).withRotatedHue (hueDrift (x + aw));

    // The gradient's points deliberately ignore the area's offset.
    g.setGradientFill (juce::ColourGradient (bright, 0.2f * aw, 0.2f * ah, dark, 0.9f * aw, 0.9f * ah, true));
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (aw - 3.0f, 0.0f), juce::jmax (ah - 3.0f, 0.0f), 4.0f, 1.5f);
    g.drawRoundedRectangle (x + 0.75f, y + 0.75f, juce::jmax (aw - 1.5f, 0.0f), juce::jmax (ah - 1.5f, 0.0f), 4.0f, 1.5f);
}

void drawGradientBox (juce::Graphics& g, juce::Component& c)
{
    const auto w = (float) c.getWidth();
    const auto h = (float) c.getHeight();
    // The drift depends only on width, so boxes of equal width share their tint.
    const auto t = hueDrift (w);
    const juce::Rectangle<float> box (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    auto panel = colourOf (c, StyleSheet::panelColourId);
    g.setGradientFill (juce::ColourGradient (panel, 0.0f, 0.0f,
                                             panel.withMultipliedBrightness (0.75f).withRotatedHue (t), w, 0.0f, false));
    g.fillRoundedRectangle (box, 4.0f);

    auto outline = colourOf (c, StyleSheet::outlineColourId);
    g.setGradientFill (juce::ColourGradient (outline, 0.0f, 0.0f, outline.withRotatedHue (t), w, 0.0f, false));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}

void drawToggleBackground (juce::Graphics& g, juce::Component& c, bool highlighted, bool on)
{
    if (! hasButtonSize (c))
        return;

    auto control = colourOf (c, StyleSheet::controlColourId);
    // Brightness is set to 0.35 whatever the control colour's own brightness.
    auto base = control.withBrightness (0.35f);

    // A control colour with any alpha becomes 40% opaque; a fully transparent one stays
    // transparent.
    if (! control.isTransparent())
        base = base.withAlpha (0.4f);

    // Saturation is capped at 0.5 before the state changes below.
    base = base.withSaturation (juce::jmin (base.getSaturation(), 0.5f));

    // Disabled wins over on. An enabled button that is on gets brightness 0.5, doubled saturation
    // and tripled alpha.
    if (! c.isEnabled())
        base = dimmedWhenDisabled (base);
    else if (on)
        base = base.withBrightness (0.5f).withMultipliedSaturation (2.0f).withMultipliedAlpha (3.0f);

    // Hover lifts brightness by 15% after the state shading, also when disabled.
    if (highlighted)
        base = base.withMultipliedBrightness (1.15f);

    fillButtonBox (g, c, base);
}

void drawColouredButtonBackground (juce::Graphics& g, juce::Component& c, juce::Colour colour, bool highlighted, bool down)
{
    if (! hasButtonSize (c))
        return;

    // The sheet's lift in brightness does nothing to a colour already at full brightness, so a
    // button's own colour is shaded by contrast, as the framework shades its buttons.
    if (! c.isEnabled())
        colour = dimmedWhenDisabled (colour);
    else if (highlighted || down)
        colour = colour.contrasting (down ? 0.2f : 0.05f);

    fillButtonBox (g, c, colour);
}

void drawUpDownArrows (juce::Graphics& g, juce::Component& c)
{
    // s is the side of the square at the right end and d its left x: a 60 x 20 control gives s 20,
    // d 40, and the up triangle's tip at (50, 5).
    const auto s = (float) juce::jmin (c.getWidth(), c.getHeight());
    const auto d = (float) c.getWidth() - s;

    juce::Path arrows;
    arrows.addTriangle (d + 0.5f * s, 0.25f * s, d + 0.7f * s, 0.45f * s, d + 0.3f * s, 0.45f * s);
    // The down triangle mirrors the up one about the middle, with its tip at 0.75 s and a gap of
    // 0.1 s between the two bases.
    arrows.addTriangle (d + 0.5f * s, 0.75f * s, d + 0.7f * s, 0.55f * s, d + 0.3f * s, 0.55f * s);

    auto colour = colourOf (c, StyleSheet::textColourId);
    g.setColour (c.isEnabled() ? colour : colour.withMultipliedAlpha (0.3f));
    g.fillPath (arrows);
}

void drawBevelEdges (juce::Graphics& g, juce::Component& c, juce::Colour colour)
{
    // A default Colour is transparent black, the value that asks for the control colour.
    if (colour == juce::Colour())
        colour = colourOf (c, StyleSheet::controlColourId);

    const auto w = (float) c.getWidth();
    const auto h = (float) c.getHeight();

    // Depth is a twenty-second of the shorter side, held in 3..6: a 100 x 200 component gives min
    // (100/22, 200/22) = 4.
    auto depth = juce::jmin (c.getHeight() / 22, c.getWidth() / 22);
    depth = depth < 3 ? 3 : juce::jmin (depth, 6);
    const auto b = (float) depth;

    // Light falls from above the middle of the display that holds the component.
    const auto screenBounds = c.getScreenBounds();
    // The direction is taken from the component's centre to the display's horizontal middle at
    // screen y 0. dx is the horizontal offset and cy the centre's distance below the top of the
    // screen.
    const auto cx = screenBounds.getX() + screenBounds.getWidth() / 2;
    const auto cy = screenBounds.getY() + screenBounds.getHeight() / 2;
    auto mx = cx;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds))
        mx = display->userArea.getX() + display->userArea.getWidth() / 2;

    const auto dx = (float) (cx - mx);
    const auto r = std::sqrt (dx * dx + (float) cy * (float) cy);
    // Only when the centre sits exactly at x = mx and y = 0 is r zero; the fallback is then sine 0
    // and cosine 1.
    const auto sine = r > 0.0f ? dx / r : 0.0f;
    const auto cosine = r > 0.0f ? (float) -cy / r : 1.0f;

    // Each edge is a trapezoid between the border and the inset b, filled at full edge colour for
    // 60% of the way, then fading to transparent at the far gradient point.
    auto paintEdge = [&] (std::initializer_list<juce::Point<float>> corners,
                          juce::Point<float> from, juce::Point<float> to, float k) {
        const auto edge = makePolyline (corners, true);

        auto edgeColour = colour.withMultipliedBrightness (k);
        juce::ColourGradient gradient (edgeColour, from, colour.withAlpha (0.0f), to, false);
        gradient.addColour (0.6, edgeColour);
        g.setGradientFill (gradient);
        g.fillPath (edge);
    };

    // Opposite edges use 0.6 plus and minus 0.4 times one factor, so their brightnesses always sum
    // to 1.2. Top and bottom follow the cosine; right and left follow the sine.
    paintEdge ({ { 0, 0 }, { b, b }, { w - b, b }, { w, 0 } }, { 0, 0 }, { 0, b }, 0.6f + 0.4f * cosine);
    paintEdge ({ { 0, h }, { b, h - b }, { w - b, h - b }, { w, h } }, { 0, h }, { 0, h - b }, 0.6f - 0.4f * cosine);
    paintEdge ({ { w, 0 }, { w - b, b }, { w - b, h - b }, { w, h } }, { w, 0 }, { w - b, 0 }, 0.6f + 0.4f * sine);
    paintEdge ({ { 0, 0 }, { b, b }, { b, h - b }, { 0, h } }, { 0, 0 }, { b, 0 }, 0.6f - 0.4f * sine);
}

void drawWaveCurve (juce::Graphics& g, juce::Component& graph, juce::Path curve)
{
    const auto w = (float) graph.getWidth();
    const auto h = (float) graph.getHeight();

    // Graphs narrower than 20 pixels are not painted at all, not even their background.
    if (graph.getWidth() < 20)
        return;

    auto background = colourOf (graph, StyleSheet::deepestBackgroundColourId);
    g.setColour (background);
    g.fillRect (graph.getLocalBounds());

    // A curve spanning a whole 100 x 50 graph is scaled to 92 x 42 and shifted by 4, ending up
    // within 4..96 by 4..46.
    curve.applyTransform (juce::AffineTransform::scale ((w - 8.0f) / w, (h - 8.0f) / h).translated (4.0f, 4.0f));

    auto k1 = background.withBrightness (0.7f);
    // A radial stroke colour: brightness 0.7 at the centre, 0.4 halfway, and 0.05 at the corner,
    // with the hue rotating outward.
    juce::ColourGradient gradient (k1, w / 2.0f, h / 2.0f,
                                   k1.withBrightness (0.05f).withRotatedHue (0.2f), 0.0f, 0.0f, true);
    gradient.addColour (0.5, k1.withBrightness (0.4f).withRotatedHue (0.1f));
    g.setGradientFill (gradient);
    g.strokePath (curve, juce::PathStrokeType (0.7f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The highlight band is drawn last, over the curve.
    drawFrameOutline (g, graph);
}

void drawHoverPanel (juce::Graphics& g, juce::Component& c)
{
    const auto w = (float) c.getWidth();
    const auto h = (float) c.getHeight();
    const auto t = hueDrift (w + h);

    auto fillStart = colourOf (c, StyleSheet::panelColourId);
    auto fillEnd = fillStart.withRotatedHue (t);
    auto rimStart = colourOf (c, StyleSheet::outlineColourId);
    auto rimEnd = rimStart.withRotatedHue (t);

    // Hover lifts the start colours by 1.3. A component that is its own window lifts them by a
    // further 1.5, and also the rim's end, so both together give 1.95.
    if (isHovered (c))
    {
        fillStart = fillStart.withMultipliedBrightness (1.3f);
        rimStart = rimStart.withMultipliedBrightness (1.3f);
    }

    if (c.isOnDesktop())
    {
        fillStart = fillStart.withMultipliedBrightness (1.5f);
        rimStart = rimStart.withMultipliedBrightness (1.5f);
        rimEnd = rimEnd.withMultipliedBrightness (1.5f);
    }

    const juce::Rectangle<float> box (2.0f, 2.0f, w - 4.0f, h - 4.0f);

    g.setGradientFill (juce::ColourGradient (fillStart, 0.0f, 0.0f, fillEnd, w, h, false));
    g.fillRoundedRectangle (box, 4.0f);

    g.setGradientFill (juce::ColourGradient (rimStart, 0.0f, 0.0f, rimEnd, w, h, false));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}

juce::Path makePolyline (std::initializer_list<juce::Point<float>> points, bool closed)
{
    juce::Path p;
    auto first = true;

    // The first point starts the subpath and each later one extends it with a straight line; an
    // empty list gives an empty path.
    for (auto& point : points)
    {
        if (first)
            p.startNewSubPath (point);
        else
            p.lineTo (point);

        first = false;
    }

    if (closed)
        p.closeSubPath();

    return p;
}

juce::String capitalizeFirstLetter (juce::String text)
{
    if (text.isEmpty())
        return text;

    // Only the first character changes: "hello world" gives "Hello world".
    return juce::String::charToString (juce::CharacterFunctions::toUpperCase (text[0])) + text.substring (1);
}
