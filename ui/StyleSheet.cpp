/*
 * A look-and-feel that derives a whole colour scheme from one base colour, a light-or-dark flag
 * and a contrast, and then draws framework widgets in that scheme. setColourScheme stores the
 * contrast and runs three steps in order: setCustomColours fills the sheet's own colour IDs,
 * buildIcons rebuilds the icon and drawable tables (some from the scheme's accent and text), and
 * applyStandardColours copies the sheet's colours onto the framework's widget IDs. The draw
 * overrides read colours back through tableColour or the component's findColour. Once loaded, the
 * two embedded faces stand in for every font.
 */
#include "ui/StyleSheet.h"
#include "ui/PaintFunctions.h"
#include "PadmiraAssets.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
    constexpr juce::uint32 gold = 0xffffd700;

    float clamp01 (float v)
    {
        return juce::jlimit (0.0f, 1.0f, v);
    }

    // Only lowers saturation: 0.5 with a limit of 0.2 becomes 0.2, while 0.1 stays 0.1.
    juce::Colour withSaturationAtMost (juce::Colour c, float limit)
    {
        return c.withSaturation (juce::jmin (c.getSaturation(), limit));
    }
}

StyleSheet::StyleSheet()
{
    // Every slot must hold a drawable before setColourScheme, because buildIcons dereferences each
    // slot by index.
    for (int i = 0; i < numIconSlots; ++i)
        icons.add (new juce::DrawablePath());

    for (int i = 0; i < numDrawableSlots; ++i)
        drawables.add (new juce::DrawablePath());

    // A zero contrast makes every rung of the saturation ladder equal to the base's own
    // saturation.
    setColourScheme (juce::Colour (defaultBaseColour), false, 0.0f);

    regularTypeface = juce::Typeface::createSystemTypefaceFor (PadmiraAssets::LatoSemibold_ttf,
                                                               (size_t) PadmiraAssets::LatoSemibold_ttfSize);
    italicTypeface = juce::Typeface::createSystemTypefaceFor (PadmiraAssets::LatoSemiboldItalic_ttf,
                                                              (size_t) PadmiraAssets::LatoSemiboldItalic_ttfSize);
}

StyleSheet::~StyleSheet()
{
    icons.clear();
    italicTypeface = nullptr;
    regularTypeface = nullptr;
}

// Null when the default look-and-feel is not a StyleSheet.
StyleSheet* StyleSheet::getDefault()
{
    return dynamic_cast<StyleSheet*> (&juce::LookAndFeel::getDefaultLookAndFeel());
}

juce::Colour StyleSheet::defaultColour (int colourId)
{
    // Asks the current default look-and-feel, not this sheet.
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (colourId);
}

juce::Colour StyleSheet::tableColour (int colourId) const
{
    // An ID this sheet never set gives black rather than the framework's default for it.
    return isColourSpecified (colourId) ? findColour (colourId) : juce::Colours::black;
}

const juce::DrawablePath* StyleSheet::getIcon (int slot) const
{
    // Out of range, the owned array gives null.
    return icons[slot];
}

const juce::DrawablePath* StyleSheet::getDrawable (int slot) const
{
    return drawables[slot];
}

//==============================================================================
void StyleSheet::setColourScheme (juce::Colour base, bool light, float newContrast)
{
    // The order matters: setCustomColours reads the stored contrast, and buildIcons and
    // applyStandardColours both read what setCustomColours put into the table.
    contrast = newContrast;
    setCustomColours (base, light);
    buildIcons();
    applyStandardColours();
}

void StyleSheet::setCustomColours (juce::Colour base, bool light)
{
    const auto k = contrast;
    const auto half = base.withBrightness (0.5f);

    // Each rung of the saturation ladder climbs by the contrast or half of it.
    auto s0 = half.getSaturation();
    float a1, a2, a3, a4;

    if (light)
    {
        // Example, light, s0 = 0.2 and k = 0.1: a1 0.25, a2 0.3, a3 0.4, a4 0.5. Only the light
        // scheme clamps s0, to 0.02..0.33.
        s0 = juce::jlimit (0.02f, 0.33f, s0);
        a1 = clamp01 (s0 + k * 0.5f);
        a2 = clamp01 (a1 + k * 0.5f);
        a3 = clamp01 (a2 + k);
        a4 = clamp01 (a3 + k);
    }
    else
    {
        // Example, dark, s0 = 0.2 and k = 0.1: a1 0.3, a2 0.4, a3 0.45, and a4 repeats a3 because
        // the dark accent uses a3.
        a1 = clamp01 (s0 + k);
        a2 = clamp01 (a1 + k);
        a3 = clamp01 (a2 + k * 0.5f);
        a4 = a3;
    }

    // The light background sits at half brightness with the clamped saturation, the dark one at
    // 0.05. The deepest shade is 0.1 in light and half the background, 0.025, in dark.
    const auto background = light ? half.withBrightness (0.5f).withSaturation (s0)
                                  : half.withBrightness (0.05f);
    const auto deepest = light ? background.withBrightness (0.1f)
                               : background.withMultipliedBrightness (0.5f);
    // Panel, control and outline keep the background's hue and take a fixed brightness per scheme,
    // with saturation from successive rungs.
    const auto panel = background.withBrightness (light ? 0.6f : 0.1f).withSaturation (a1);
    const auto control = background.withBrightness (light ? 0.7f : 0.25f).withSaturation (a2);
    const auto outline = background.withBrightness (light ? 0.1f : 0.25f).withSaturation (a3);
    // The accent takes the opposite hue of control and is then mixed half-way with gold, so it
    // leans golden whatever the base.
    const auto accent = control.withRotatedHue (0.5f)
                            .withSaturation (light ? a4 : a3)
                            .withBrightness (light ? 0.5f : 0.75f)
                            .interpolatedWith (juce::Colour (gold), 0.5f);
    // Text is near black in light and near white in dark, its hue turned back a tenth of a turn,
    // with saturation capped at 0.2.
    const auto text = withSaturationAtMost (background.withBrightness (light ? 0.05f : 0.9f).withRotatedHue (-0.1f), 0.2f);

    // The base ID stores the base at half brightness, not the colour passed in; the default base
    // ID always holds the constant.
    setColour (baseColourId, half);
    setColour (defaultBaseColourId, juce::Colour (defaultBaseColour));
    setColour (backgroundColourId, background);
    setColour (panelColourId, panel);
    setColour (outlineColourId, outline);
    setColour (accentColourId, accent);
    setColour (textColourId, text);
    setColour (panelCopyColourId, panel);
    setColour (controlColourId, control);
    setColour (whiteColourId, juce::Colours::white);
    // A fixed pale blue moved 30% of the way towards the text colour.
    setColour (linkTextColourId, juce::Colour (0xffaaaaee).interpolatedWith (text, 0.3f));
    setColour (deepestBackgroundColourId, deepest);

    // These stay the same in every scheme.
    setColour (redColourId, juce::Colour (0xffff0000));
    setColour (greenColourId, juce::Colour (0xff008000));
    setColour (blueColourId, juce::Colour (0xff0000ff));
    setColour (greyColourId, juce::Colour (0xff808080));
    setColour (yellowColourId, juce::Colour (0xffffff00));
    setColour (lightBlueColourId, juce::Colour (0xffadd8e6));
    setColour (orangeRedColourId, juce::Colour (0xffff4500));

    // Set last, because they derive from the accent and panel computed above.
    setColour (darkAccentColourId, accent.withMultipliedBrightness (0.2f));
    setColour (lightAccentColourId, accent.interpolatedWith (juce::Colours::white, 0.35f));
    setColour (darkPanelColourId, panel.darker (0.4f));
}

void StyleSheet::applyStandardColours()
{
    using juce::Colour;

    // Every framework ID below is fed from the sheet's own IDs, so this must run after
    // setCustomColours; an unset source would come through as black.
    const auto background = tableColour (backgroundColourId);
    const auto deepest = tableColour (deepestBackgroundColourId);
    const auto control = tableColour (controlColourId);
    const auto panel = tableColour (panelColourId);
    const auto outline = tableColour (outlineColourId);
    const auto text = tableColour (textColourId);
    const auto accent = tableColour (accentColourId);
    // Fully transparent, for areas that the draw overrides below paint themselves, such as the
    // scroll bar's track and the popup menu's background.
    const auto transparent = Colour();
    // 217 of 255, about 85% opaque, for the slider's text box.
    constexpr juce::uint8 textBoxAlpha = 217;

    setColour (juce::TextButton::buttonColourId, control);
    setColour (juce::TextButton::buttonOnColourId, control);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, text);

    setColour (juce::TextEditor::backgroundColourId, background);
    setColour (juce::TextEditor::textColourId, text);
    // Selection is drawn inverted: text-coloured highlight behind background-coloured text.
    setColour (juce::TextEditor::highlightColourId, text);
    setColour (juce::TextEditor::highlightedTextColourId, background);
    setColour (juce::TextEditor::outlineColourId, outline);
    setColour (juce::TextEditor::focusedOutlineColourId, control);
    setColour (juce::CaretComponent::caretColourId, text);

    setColour (juce::Label::backgroundColourId, background);
    setColour (juce::Label::textColourId, text);
    setColour (juce::Label::outlineColourId, outline);

    setColour (juce::ScrollBar::backgroundColourId, transparent);
    setColour (juce::ScrollBar::thumbColourId, control);
    setColour (juce::ScrollBar::trackColourId, transparent);

    setColour (juce::TreeView::backgroundColourId, panel);
    setColour (juce::TreeView::selectedItemBackgroundColourId, control);
    // Odd and even rows differ by a hue shift of two hundredths of a turn either way.
    setColour (juce::TreeView::oddItemsColourId, panel.withRotatedHue (0.02f));
    setColour (juce::TreeView::evenItemsColourId, panel.withRotatedHue (-0.02f));

    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, panel);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, text.withBrightness (0.8f));

    setColour (juce::PopupMenu::backgroundColourId, transparent);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::headerTextColourId, text.brighter (0.4f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, outline);
    setColour (juce::PopupMenu::highlightedTextColourId, text.brighter (0.4f));

    setColour (juce::FileChooserDialogBox::titleTextColourId, text);

    setColour (juce::ComboBox::backgroundColourId, deepest);
    setColour (juce::ComboBox::textColourId, text.withBrightness (0.8f));
    setColour (juce::ComboBox::outlineColourId, outline);
    setColour (juce::ComboBox::buttonColourId, outline);
    setColour (juce::ComboBox::arrowColourId, control);

    setColour (juce::Slider::thumbColourId, background.withBrightness (0.8f));
    setColour (juce::Slider::trackColourId, background.withBrightness (0.66f));
    setColour (juce::Slider::rotarySliderFillColourId, panel.brighter (0.4f));
    setColour (juce::Slider::rotarySliderOutlineColourId, panel.brighter (0.4f));
    setColour (juce::Slider::textBoxTextColourId, text.darker (0.4f).withAlpha (textBoxAlpha));
    setColour (juce::Slider::textBoxBackgroundColourId, background.darker (0.4f).withAlpha (textBoxAlpha));
    setColour (juce::Slider::textBoxHighlightColourId, text.darker (0.4f).withAlpha (textBoxAlpha));
    setColour (juce::Slider::textBoxOutlineColourId, control.darker (0.4f).withAlpha (textBoxAlpha));

    setColour (juce::AlertWindow::backgroundColourId, background);
    setColour (juce::AlertWindow::textColourId, text);
    setColour (juce::AlertWindow::outlineColourId, control);

    setColour (juce::ProgressBar::backgroundColourId, background);
    setColour (juce::HyperlinkButton::textColourId, tableColour (linkTextColourId));

    setColour (juce::ListBox::backgroundColourId, deepest);
    setColour (juce::ListBox::outlineColourId, outline);
    setColour (juce::ListBox::textColourId, text);

    setColour (juce::FileSearchPathListComponent::backgroundColourId, control);

    setColour (juce::MidiKeyboardComponent::whiteNoteColourId, control.withBrightness (0.75f));
    setColour (juce::MidiKeyboardComponent::blackNoteColourId, control.withBrightness (0.1f));
    setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, deepest.withAlpha ((juce::uint8) 128));
    setColour (juce::MidiKeyboardComponent::shadowColourId, deepest.withAlpha ((juce::uint8) 128));
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, accent.withAlpha ((juce::uint8) 168));
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, accent);
    setColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, panel);
    setColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId, text);

    setColour (juce::ResizableWindow::backgroundColourId, control);
    setColour (juce::DocumentWindow::textColourId, text);

    setColour (juce::TabbedComponent::backgroundColourId, transparent);
    setColour (juce::TabbedComponent::outlineColourId, transparent);

    setColour (juce::TabbedButtonBar::tabOutlineColourId, panel);
    setColour (juce::TabbedButtonBar::tabTextColourId, text);
    setColour (juce::TabbedButtonBar::frontOutlineColourId, panel.withMultipliedBrightness (1.3f));
    setColour (juce::TabbedButtonBar::frontTextColourId, accent);
}

//==============================================================================
void StyleSheet::setIcon (int slot, const juce::Path& path, float strokeThickness,
                          juce::Colour strokeColour, juce::Colour fillColour)
{
    // The slot must be a valid icon index, since the drawable is dereferenced without a check.
    setDrawable (*icons[slot], path, strokeThickness, strokeColour, fillColour);
}

void StyleSheet::setDrawable (juce::DrawablePath& drawable, const juce::Path& path, float strokeThickness,
                              juce::Colour strokeColour, juce::Colour fillColour)
{
    drawable.setPath (path);
    drawable.setStrokeThickness (strokeThickness);
    // Each Colour becomes a solid fill.
    drawable.setStrokeFill (strokeColour);
    drawable.setFill (fillColour);
}

// Rebuilt on each scheme change because some icons take the scheme's text or accent colour, and
// the random wave is new each time.
void StyleSheet::buildIcons()
{
    const juce::Colour white (0xffffffff), grey (0xff808080), lightBlue (0xffadd8e6),
        green (0xff008000), goldColour (gold), transparent;
    const auto accent = tableColour (accentColourId);
    const auto text = tableColour (textColourId);
    const juce::Colour defaultColour = juce::Colours::black;

    // Slots that no component uses keep the drawable's defaults.
    for (auto& table : { &icons, &drawables })
        for (auto* drawable : *table)
            setDrawable (*drawable, {}, 0.0f, defaultColour, defaultColour);

    {
        // The preview symbols: a triangle that starts a preview, a square that shows it playing.
        setDrawable (*drawables[playDrawable], makePolyline ({ { 2, 2 }, { 20, 11 }, { 2, 20 } }, true), 1.0f, white, grey);

        juce::Path square;
        square.addRectangle (3.0f, 3.0f, 16.0f, 16.0f);
        setIcon (previewPlayingIcon, square, 1.0f, white, lightBlue);
    }

    {
        auto tray = makePolyline ({ { 2, 12 }, { 2, 21 }, { 22, 21 }, { 22, 12 } }, false);
        // An arrow down the middle, from y 2 to y 16, into the open tray.
        tray.addArrow ({ 12.0f, 2.0f, 12.0f, 16.0f }, 1.0f, 2.0f, 1.5f);
        setIcon (downloadIcon, tray, 1.0f, white, transparent);
    }

    {
        auto folder = makePolyline ({ { 2, 5 }, { 10, 5 }, { 12, 8 }, { 26, 8 }, { 26, 22 }, { 2, 22 } }, true);
        // The folder icon takes the path before the plus lines are added; the save icon is the
        // same folder with a plus at (14, 15).
        setIcon (folderIcon, folder, 1.5f, white, transparent);

        folder.addLineSegment ({ 14.0f, 11.0f, 14.0f, 19.0f }, 1.5f);
        folder.addLineSegment ({ 10.0f, 15.0f, 18.0f, 15.0f }, 1.5f);
        setIcon (saveIcon, folder, 1.5f, white, transparent);
    }

    {
        auto cross = makePolyline ({ { 0, 0 }, { 20, 20 } }, true);
        cross.addPath (makePolyline ({ { 20, 0 }, { 0, 20 } }, true));
        // Stroked in the scheme's text colour, so the cross follows the theme.
        setIcon (deleteIcon, cross, 6.0f, text, defaultColour);
    }

    {
        juce::Path list;

        // Three rows, 9 pixels apart, each a short dash and a long line.
        for (auto y : { 3.0f, 12.0f, 21.0f })
        {
            list.addLineSegment ({ 1.0f, y, 3.0f, y }, 2.0f);
            list.addLineSegment ({ 8.0f, y, 24.0f, y }, 2.0f);
        }

        setIcon (listIcon, list, 4.0f, grey, transparent);
        // The same path for both states; only the colour tells the selected state.
        setIcon (listOnIcon, list, 4.0f, goldColour, transparent);
    }

    {
        juce::Path bars;

        // Three bars 10 pixels apart.
        for (auto y : { 4.0f, 14.0f, 24.0f })
            bars.addLineSegment ({ 2.0f, y, 24.0f, y }, 4.0f);

        setIcon (menuIcon, bars, 3.5f, lightBlue, transparent);
    }

    {
        juce::Path boxes;
        boxes.addRectangle (8.0f, 8.0f, 14.0f, 14.0f);
        // A filled square with two open corners behind it, each offset 3 pixels up and left.
        boxes.addPath (makePolyline ({ { 5, 19 }, { 5, 5 }, { 19, 5 } }, false));
        boxes.addPath (makePolyline ({ { 2, 16 }, { 2, 2 }, { 16, 2 } }, false));

        const juce::Colour paleYellow (0xfffffacd);
        setIcon (packsIcon, boxes, 2.0f, grey, grey.withAlpha (0.33f));
        setIcon (packsOnIcon, boxes, 2.0f, paleYellow, paleYellow.withAlpha (0.5f));
    }

    {
        // Effects: a knob with its pointer.
        juce::Path knob;
        knob.addEllipse (3.0f, 3.0f, 18.0f, 18.0f);
        knob.addLineSegment ({ 12.0f, 12.0f, 17.0f, 6.0f }, 2.0f);
        setIcon (effectsIcon, knob, 1.5f, lightBlue, lightBlue.withAlpha (0.3f));
    }

    {
        // Samples: a short waveform.
        setDrawable (*drawables[sampleDrawable],
                     makePolyline ({ { 1, 12 }, { 5, 4 }, { 8, 19 }, { 11, 7 }, { 14, 17 }, { 17, 9 }, { 20, 14 }, { 23, 12 } }, false),
                     1.5f, white, transparent);
    }

    // A house outline: the roof peak at (12, 2), eaves at y 11, walls from x 5 to 19.
    setIcon (localIcon,
             makePolyline ({ { 2, 11 }, { 12, 2 }, { 22, 11 }, { 19, 11 }, { 19, 22 }, { 5, 22 }, { 5, 11 } }, true),
             2.0f, lightBlue, lightBlue.withAlpha (0.3f));

    {
        // The two empty sub-paths keep the plus centred in its 20 x 20 box when scaled.
        juce::Path plus;
        plus.startNewSubPath (0.0f, 0.0f);
        plus.startNewSubPath (20.0f, 20.0f);
        plus.addLineSegment ({ 10.0f, 4.0f, 10.0f, 16.0f }, 2.0f);
        plus.addLineSegment ({ 4.0f, 10.0f, 16.0f, 10.0f }, 2.0f);
        // The accent colour makes this icon follow the scheme.
        setIcon (addIcon, plus, 2.0f, accent, accent.withAlpha (0.5f));
    }

    {
        juce::Path lock;
        lock.addRectangle (4.0f, 11.0f, 16.0f, 12.0f);
        // Angles run clockwise from twelve o'clock, so -pi/2 to pi/2 draws the upper half: the
        // shackle above the body.
        lock.addCentredArc (12.0f, 11.0f, 5.0f, 6.0f, 0.0f,
                            -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
        setIcon (lockIcon, lock, 2.0f, goldColour, goldColour.withAlpha (0.5f));
    }

    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (25.0f), "$", 0.0f, 0.0f);
        juce::Path dollar;
        glyphs.createPath (dollar);
        // Zero stroke: only the glyph's filled outline shows.
        setIcon (priceIcon, dollar, 0.0f, green, green);
    }

    {
        juce::Path tick;
        tick.addLineSegment ({ 2.0f, 10.0f, 7.0f, 15.0f }, 2.0f);
        tick.addLineSegment ({ 7.0f, 15.0f, 18.0f, 3.0f }, 2.0f);
        setIcon (tickIcon, tick, 0.0f, green, green);
    }

    {
        juce::Path glass;
        glass.addEllipse (2.0f, 2.0f, 14.0f, 14.0f);
        // The handle starts on the lens's edge, at (14, 14), and runs down to the right.
        glass.addLineSegment ({ 14.0f, 14.0f, 22.0f, 22.0f }, 3.0f);
        setIcon (searchIcon, glass, 1.0f, white, transparent);
    }

    {
        juce::Path cloud;
        cloud.startNewSubPath (6.0f, 20.0f);
        // Three arcs, left bump, top and right, joined by straight lines because none starts a new
        // sub-path; closeSubPath returns to the start at (6, 20).
        cloud.addCentredArc (6.0f, 16.0f, 4.0f, 4.0f, 0.0f,
                             juce::MathConstants<float>::pi, juce::MathConstants<float>::twoPi, false);
        cloud.addCentredArc (13.0f, 12.0f, 6.0f, 6.0f, 0.0f, -1.2f, 1.2f, false);
        cloud.addCentredArc (20.0f, 16.0f, 4.0f, 4.0f, 0.0f, -0.5f, juce::MathConstants<float>::pi, false);
        cloud.closeSubPath();
        setIcon (cloudIcon, cloud, 2.0f, white, juce::Colour (0xffd3d3d3).withAlpha (0.6f));
    }

    {
        auto& random = juce::Random::getSystemRandom();
        juce::Path walk;
        walk.startNewSubPath (0.0f, 0.0f);

        // 40 points at x 0..39 with y in -100..100, then back to y 0, stretched to 200 x 100
        // without keeping proportions.
        for (int i = 0; i < 40; ++i)
            walk.lineTo ((float) i, random.nextFloat() * 200.0f - 100.0f);

        walk.lineTo (41.0f, 0.0f);
        walk.scaleToFit (0.0f, 0.0f, 200.0f, 100.0f, false);
        // Sets only the path, so its stroke and fill stay as the reset at the top of this method
        // left them.
        icons[randomWaveIcon]->setPath (walk);
    }
}

//==============================================================================
juce::Typeface::Ptr StyleSheet::getTypefaceForFont (const juce::Font& font)
{
    const auto style = font.getTypefaceStyle();
    // Style names are matched case-insensitively; a bold style still gets the regular semibold
    // face.
    const auto slanted = style.containsIgnoreCase ("Italic") || style.containsIgnoreCase ("Oblique");
    auto typeface = slanted ? italicTypeface : regularTypeface;

    // Before the embedded faces exist (while the constructor builds the icons) the framework's
    // own choice stands in.
    if (typeface == nullptr)
        return LookAndFeel_V4::getTypefaceForFont (font);

    // The font's family is not looked at: every font is drawn in one of the embedded faces.
    return typeface;
}

void StyleSheet::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                bool, bool)
{
    g.fillAll (bar.findColour (juce::ScrollBar::backgroundColourId));

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // The slot is inset 1 pixel, and its corner radius is half its thickness so the ends are fully
    // round: a bar 10 wide gives an 8 wide slot with radius 4.
    const juce::Rectangle<float> slot (fx + 1.0f, fy + 1.0f, fw - 2.0f, fh - 2.0f);
    const auto slotCorner = isScrollbarVertical ? (fw - 2.0f) / 2.0f : (fh - 2.0f) / 2.0f;

    juce::Path thumb;

    // A zero thumb size leaves the path empty, so no thumb is drawn or outlined.
    if (thumbSize > 0)
    {
        const auto start = (float) thumbStartPosition, size = (float) thumbSize;

        if (isScrollbarVertical)
            thumb.addRoundedRectangle (fx + 2.0f, start + 2.0f, fw - 4.0f, size - 4.0f, (fw - 4.0f) / 2.0f);
        else
            thumb.addRoundedRectangle (start + 2.0f, fy + 2.0f, size - 4.0f, fh - 4.0f, (fh - 4.0f) / 2.0f);
    }

    // The shading runs across the bar, from 60% of its thickness to the far edge.
    const auto from = isScrollbarVertical ? juce::Point<float> (fx + 0.6f * fw, 0.0f) : juce::Point<float> (0.0f, fy + 0.6f * fh);
    const auto to = isScrollbarVertical ? juce::Point<float> (fx + fw, 0.0f) : juce::Point<float> (0.0f, fy + fh);

    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillRoundedRectangle (slot, slotCorner);
    // The track darkens towards the far edge, from transparent to faint black.
    g.setGradientFill (juce::ColourGradient (juce::Colour(), from, juce::Colour (0x19000000), to, false));
    g.fillRoundedRectangle (slot, slotCorner);

    g.setColour (bar.findColour (juce::ScrollBar::thumbColourId));
    g.fillPath (thumb);

    {
        juce::Graphics::ScopedSaveState state (g);

        // Clipping keeps the thumb's shade to the far half of the bar.
        if (isScrollbarVertical)
            g.reduceClipRegion (x + width / 2, y, width, height);
        else
            g.reduceClipRegion (x, y + height / 2, width, height);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0x10000000), from, juce::Colour(), to, false));
        g.fillPath (thumb);
    }

    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

void StyleSheet::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto on = button.getToggleState();

    // The button passes the colour of its state; only one the button set itself is drawn.
    if (button.isColourSpecified (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId))
        drawColouredButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    else
        drawToggleBackground (g, button, shouldDrawButtonAsHighlighted, on);
}

void StyleSheet::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Buttons smaller than 12 pixels either way draw no text.
    if (button.getWidth() < 12 || button.getHeight() < 12)
        return;

    g.setFont (getTextButtonFont (button, button.getHeight()));

    auto t = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);

    // Only text left at the scheme's colour is retoned; a colour the button set itself passes as
    // it is.
    if (t == button.findColour (textColourId))
    {
        t = withSaturationAtMost (t, 0.33f);
        const auto on = button.getToggleState();

        if (isLightTheme())
            t = on ? t.withBrightness (0.07f).withMultipliedSaturation (1.2f) : t.withBrightness (0.25f);
        else
            t = t.withBrightness (on ? 0.9f : 0.7f);
    }

    // A faint hue drift by position: a button at (140, 0) turns by 0.01 of a turn, one at (700,
    // 700) by 0.1.
    t = t.withRotatedHue ((float) (button.getX() + button.getY()) / 14000.0f);

    // 84 of 255, about a third opaque, when disabled.
    if (! button.isEnabled())
        t = t.withAlpha ((juce::uint8) 84);

    g.setColour (t);
    g.drawFittedText (button.getButtonText(), 4, 4, button.getWidth() - 8, button.getHeight() - 8,
                      juce::Justification::centred, 2);
}

void StyleSheet::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    // The font is three quarters of the height, at most 12; no tick box is drawn, only an outline
    // and the text.
    g.setFont (juce::jmin (0.75f * h, 12.0f));

    auto colour = juce::Colour (gold);

    if (! button.getToggleState())
    {
        auto text = button.findColour (textColourId);
        // Off, the outline and text use the text colour at about a third alpha and half its
        // saturation.
        colour = text.withAlpha ((juce::uint8) 84).withSaturation (text.getSaturation() * 0.5f);
    }

    g.setColour (colour);
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 5.0f, 0.7f);
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 10);
}

void StyleSheet::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    drawToggleBackground (g, button, button.isMouseOver (false), on);

    // A toggled-on button keeps its image's own colours.
    if (on)
        return;

    if (auto* image = dynamic_cast<juce::DrawableShape*> (button.getNormalImage()))
    {
        const auto brightness = isLightTheme() ? 0.2f : 0.75f;
        // Changes the image itself on each paint, so the fill and stroke keep this brightness
        // until something sets them again.
        image->setFill (image->getFill().colour.withBrightness (brightness));
        image->setStrokeFill (image->getStrokeFill().colour.withBrightness (brightness));
    }
}

void StyleSheet::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    g.fillAll (editor.findColour (editor.isEnabled() ? (int) juce::TextEditor::backgroundColourId
                                                     : (int) panelColourId));
}

void StyleSheet::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Disabled wins over focus; focus counts only for an editable editor, and focus held by a
    // child counts too.
    auto id = (int) outlineColourId;

    if (! editor.isEnabled())
        id = panelColourId;
    else if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
        id = controlColourId;

    g.setColour (editor.findColour (id));
    g.drawRect (0, 0, width, height, 1);
}

void StyleSheet::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                           juce::Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    juce::Path mark;

    // A unit triangle pointing down when open and right when closed.
    if (isOpen)
        mark.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        mark.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    // Scaled into the area less 2 pixels at each side and a quarter of its height top and bottom,
    // keeping its proportions.
    const auto target = area.reduced (2.0f, area.getHeight() / 4.0f);
    mark.applyTransform (mark.getTransformToScaleToFit (target, true));

    g.setColour (backgroundColour.contrasting().withAlpha (isMouseOver ? 0.8f : 0.5f).withBrightness (0.5f));
    g.fillPath (mark);
}

void StyleSheet::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width, h = (float) height;
    // The hue shift grows with the menu's size: 300 x 700 gives 1000 * 1.1 / 14000, about 0.079 of
    // a turn.
    const auto d = (w + h) * 1.1f / 14000.0f;

    // A radial gradient from the panel colour at the top-left corner to the darkened background at
    // the bottom-right.
    g.setGradientFill (juce::ColourGradient (tableColour (panelColourId), 0.0f, 0.0f,
                                             tableColour (backgroundColourId).darker (0.4f).withRotatedHue (d),
                                             w, h, true));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    const auto outline = tableColour (outlineColourId);
    g.setGradientFill (juce::ColourGradient (outline, 0.0f, 0.0f, outline.withRotatedHue (d), w, h, true));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
}

void StyleSheet::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             const juce::String& sectionName)
{
    // Integer halves: a header at (0, 40) turns by 20 / 14000 of a turn.
    const auto d = (float) (area.getX() / 2 + area.getY() / 2) / 14000.0f;

    g.setColour (tableColour (panelColourId).withRotatedHue (d));
    g.fillRect (area);

    g.setFont (getPopupMenuFont().boldened());
    g.setColour (tableColour (juce::PopupMenu::headerTextColourId).withRotatedHue (d));
    // Text starts 12 pixels in and sits at the bottom of the top 80% of the header.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void StyleSheet::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    // Filled with the sheet's background colour, not with the combo box's own background ID.
    g.fillAll (box.findColour (backgroundColourId));
    drawBevelEdges (g, box);
    drawUpDownArrows (g, box);
}

void StyleSheet::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Overwrites the label's own editor text colour with the sheet's on every paint.
    label.setColour (juce::TextEditor::textColourId, tableColour (juce::TextEditor::textColourId));

    // The sheet's text ID, not the label's: the label's own text colour matters only for the
    // transparency test below.
    auto textColour = label.findColour (textColourId);
    const auto w = label.getWidth();
    const auto h = label.getHeight();

    // Under 10 pixels wide, not even the background is drawn.
    if (w < 10)
        return;

    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // A label whose own text colour is see-through is meant to be unseen: the alert window's
    // copy of its text for screen readers would otherwise be drawn over the alert's own text.
    if (label.isBeingEdited() || (label.isColourSpecified (juce::Label::textColourId) && label.findColour (juce::Label::textColourId).isTransparent()))
        return;

    if (! label.isEnabled())
        textColour = textColour.withMultipliedAlpha (0.25f);

    // A password label masks whatever the user typed; only the prompt that its owner marks as
    // showing stands as it is.
    auto text = label.getText();

    // A missing property reads as false: "abc" in a label named "Password" is drawn as "***".
    if (label.getName().containsIgnoreCase ("password") && ! (bool) label.getProperties()[showsPromptProperty])
        text = juce::String::repeatedString ("*", text.length());

    g.setColour (textColour);
    g.setFont (label.getFont());
    // Up to as many lines as the inner height in pixels, at least one.
    g.drawFittedText (text, juce::Rectangle<int> (3, 3, w - 6, h - 6), label.getJustificationType(),
                      juce::jmax (1, h - 6), label.getMinimumHorizontalScale());
}

void StyleSheet::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    g.setColour (tableColour (textColourId));
    // Two half-pixel lines meeting near the centre: at 16 x 16, a vertical one at x 8 from 0 to 6
    // and a horizontal one at y 8 from 0 to 6.
    g.drawLine ((float) (w / 2), 0.0f, (float) (w / 2), (float) (h / 2 - 2), 0.5f);
    g.drawLine (0.0f, (float) (h / 2), (float) (w / 2 - 2), (float) (h / 2), 0.5f);
}

void StyleSheet::drawResizableFrame (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border)
{
    if (border.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    // The inside is clipped away and the rectangle drawn one pixel outside it, so the line lands
    // on the inner edge of the border: width 100 with a 4-pixel border draws from (3, 3) at 94 x
    // 94.
    g.excludeClipRegion (border.subtractedFrom (juce::Rectangle<int> (0, 0, w, h)));
    g.setColour (tableColour (backgroundColourId));
    g.drawRect (border.getLeft() - 1, border.getTop() - 1,
                juce::jmax (0, w - border.getLeftAndRight() + 2),
                juce::jmax (0, h - border.getTopAndBottom() + 2), 1);
}

void StyleSheet::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int, int,
                                             int, int, const juce::Image*, bool)
{
    // Only the background: no title, icon or buttons are drawn here.
    g.fillAll (window.findColour (juce::ResizableWindow::backgroundColourId));
}

int StyleSheet::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    const auto textWidth = juce::Font ((float) tabDepth * 0.6f).getStringWidth (button.getButtonText().trim());
    const auto w = textWidth + getTabButtonOverlap (tabDepth) * 2;
    // Clamped to two to eight times the depth, then 20 more: at depth 30, text plus overlaps of 40
    // is raised to 60 and gives 80.
    return juce::jlimit (tabDepth * 2, tabDepth * 8, w) + 20;
}

void StyleSheet::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto h = (float) header.getHeight();

    g.setGradientFill (juce::ColourGradient (tableColour (panelColourId), 0.0f, 0.0f,
                                             tableColour (controlColourId), 0.0f, h, false));
    g.fillAll();

    g.setColour (tableColour (panelColourId));
    // A one-pixel line in the panel colour along the bottom edge.
    g.drawLine (0.0f, h, (float) header.getWidth(), h, 1.0f);
}

void StyleSheet::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                        int, int width, int height, bool, bool, int columnFlags)
{
    auto text = capitalizeFirstLetter (columnName);

    if (text == "User_Name")
        text = "User";

    // Through getTypefaceForFont, this italic style draws in the embedded italic face.
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 13.0f));
    g.setColour (tableColour (textColourId).withMultipliedAlpha (0.5f));
    g.drawText (text, 4, 4, width - 8, height - 8, juce::Justification::centredLeft, false);

    const auto forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const auto backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;

    if (forwards || backwards)
    {
        const auto w = (float) width, h = (float) height;
        // Forwards puts the base at 0.65 of the height and the apex above it, pointing up;
        // backwards flips it, pointing down. At height 20 the triangle spans x from w - 20 to w -
        // 10.
        const auto t = h * (forwards ? 0.35f : 0.65f);
        juce::Path triangle;
        triangle.addTriangle (w - h, h - t, w - h + h / 4.0f, t, w - h + h / 2.0f, h - t);
        g.setColour (tableColour (accentColourId));
        g.fillPath (triangle);
    }

    // A one-pixel separator at the right edge, inset 3 pixels top and bottom, only when the height
    // is over 6.
    if (height - 3 > 3)
    {
        g.setColour (tableColour (panelColourId));
        g.fillRect (width - 1, 3, 1, height - 6);
    }
}
