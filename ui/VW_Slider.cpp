/*
 * Connects one MidiParam to a control that draws itself as a horizontal bar, a vertical bar or a
 * knob according to its aspect ratio. A mouse drag maps the pointer to a position, undoes the
 * value object's skew and writes a normalised value to the parameter. A ParameterAttachment, a
 * change listener on the parameter and a 50 ms timer while automated keep the drawing current. A
 * right click builds a menu for parameter linking, MIDI learn, beat or pitch quantisation and
 * inversion. followParameter recomputes glow, name and enabled state after each change, and a
 * NameAndValueLabel child shows the name and hosts the typed-value editor.
 */
#include "ui/VW_Slider.h"
#include "core/ObjectWithParamArray.h"
#include "core/ParameterAutomator.h"
#include "core/ParameterUnits.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"
#include "ui/VW_Button.h"

namespace
{
    // Position 0 draws at valueAngleStart and position 1 at valueAngleStart + valueAngleRange, in
    // radians as Path::addPieSegment takes them.
    constexpr float valueAngleRange = 4.712389f;
    constexpr float valueAngleStart = 3.9269907f;

    // Scales the brightness by k, capped at 1; a k below 1 darkens.
    juce::Colour timesBrightness (juce::Colour c, float k)
    {
        return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * k));
    }

    float angleOf (double position) { return (float) position * valueAngleRange + valueAngleStart; }

    void fillPie (juce::Graphics& g, float x, float y, float w, float h, float from, float to, float inner)
    {
        juce::Path pie;
        pie.addPieSegment (x, y, w, h, from, to, inner);

        // An empty path is skipped rather than filled.
        if (! pie.isEmpty())
            g.fillPath (pie);
    }

    // Shorthand for a radial gradient centred on (x1, y1) whose radius reaches (x2, y2).
    juce::ColourGradient radial (juce::Colour c1, float x1, float y1, juce::Colour c2, float x2, float y2)
    {
        return juce::ColourGradient (c1, x1, y1, c2, x2, y2, true);
    }

    struct PitchItem
    {
        int mask;
        const char* text;
    };

    // Each row's mask is both the value stored by setScaleMask and the offset of its menu id from
    // firstScaleItemId.
    constexpr PitchItem pitchItems[] = {
        { 1, "none" },
        { 4095, "semis" },
        { 2741, "major" },
        { 1453, "minor" },
        { 661, "maj pent" },
        { 1193, "min pent" },
        { 669, "maj blue" },
        { 1257, "min blue" },
        { 1459, "spanish" },
        { 2483, "gypsy" },
        { 1717, "mixolydian" },
        { 1709, "dorian" },
        { 1451, "phrygian" },
        { 2773, "locrian" },
        { 1365, "whole tone" },
        { 2925, "diminished" },
        { 1755, "half Dim" },
        { 2733, "Mel Minor Asc" }
    };

    struct BeatItem
    {
        int mode;
        const char* text;
    };

    // Mode 0 is the "none" entry, which buildQuantiseMenu ticks for any current mode at or below
    // 0.
    constexpr BeatItem beatItems[] = {
        { 0, "none" },
        { 2, "dotted" },
        { 3, "straight" },
        { 4, "triplets" },
        { 5, "common" },
        { 6, "all ints" }
    };

    // Only these units are switched to a time-based unit and range by the beat quantisation menu.
    bool isTimeUnit (const juce::String& unit)
    {
        return unit == "Hz" || unit == "meas" || unit == "ms" || unit == "sec";
    }
}

VW_Slider::VW_Slider (MidiParam* parameter)
    : param (parameter)
{
    // The glow starts with the member defaults and is replaced by followParameter at the end of
    // the constructor.
    glow.setGlowProperties (glowRadius, glowColour);

    // The parameter's name, limited to 10 characters, becomes the component's name and the label's
    // text.
    setName (param->getName (10));
    setRepaintsOnMouseActivity (true);
    setComponentEffect (&glow);
    setOpaque (false);

    // Change messages from the parameter land in changeListenerCallback, which refreshes glow,
    // name and enabled state.
    param->addChangeListener (this);
    setWantsKeyboardFocus (false);

    createNameLabel();

    // The attachment's callback only repaints. Values are written through setNormalisedValue, not
    // through the attachment.
    attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
    attachment->sendInitialUpdate();

    dragStart = 0.0;
    // Every 50 ms the timer checks whether an automator is enabled and repaints if so, so the
    // automation overlay keeps moving.
    startTimer (50);

    // Applies the learning or automation glow and the enabled state before the first paint.
    followParameter();
}

VW_Slider::~VW_Slider()
{
    // Unregisters from the parameter, which outlives the slider, before dropping the label and
    // attachment and stopping the timer.
    param->removeChangeListener (this);
    nameLabel.reset();
    attachment.reset();
    stopTimer();
}

VW_Slider::Shape VW_Slider::dragShape (int width, int height)
{
    // Wider than 1.5× the height is a horizontal bar; taller by the same factor is a vertical bar;
    // anything else is a knob. So 60×20 is a bar, 20×20 a knob and 20×30 a vertical bar.
    if ((float) width >= 1.5f * (float) height)
        return Shape::horizontalBar;

    return (float) height >= 1.5f * (float) width ? Shape::verticalBar : Shape::knob;
}

VW_Slider::Shape VW_Slider::paintShape (float width, float height)
{
    if (width >= 1.5f * height)
        return Shape::horizontalBar;

    // Same rule as dragShape, except that a height of exactly 1.5× the width still paints as a
    // knob.
    return height > 1.5f * width ? Shape::verticalBar : Shape::knob;
}

double VW_Slider::dragPosition (int width, int height, juce::Point<float> position, juce::Point<int> offset, double start)
{
    double d = 0.0;

    // Bars use the absolute pointer position, while the knob moves relative to the position when
    // the drag began.
    switch (dragShape (width, height))
    {
        case Shape::horizontalBar:
            d = (double) position.x / (double) width;
            break;
        case Shape::verticalBar:
            // Measured from the bottom, so the top edge gives 1.
            d = ((double) height - (double) position.y) / (double) height;
            break;
        case Shape::knob:
            // Moving right and moving up both raise the value, with 300 px covering the full
            // range. From 0.2, a drag 90 px right and 60 px up gives 0.2 + 150/300 = 0.7.
            d = (double) (offset.x - offset.y) / 300.0 + start;
            break;
    }

    // The result is clamped, so dragging past either end pins at 0 or 1.
    return juce::jlimit (0.0, 1.0, d);
}

// Turns a displayed, skewed position back into the normalised value to write, by raising it to the
// power 1/skew.
double VW_Slider::removeSkewForWrite (double d, double skew, bool inverted)
{
    if (skew == 1.0)
        return d;

    // With skew 2 and d 0.25, 0.25^(1/2) gives 0.5; a d of 0 is returned unchanged.
    if (! inverted)
        return d == 0.0 ? 0.0 : juce::jlimit (0.0, 1.0, std::pow (d, 1.0 / skew));

    // When inverted, the curve is mirrored around the top. d 0.75 leaves rest 0.25, which becomes
    // 0.5, giving 1 − 0.5 = 0.5; a full d of 1 returns 1.
    const auto rest = 1.0 - d;

    if (rest == 0.0)
        return 1.0;

    return 1.0 - juce::jlimit (0.0, 1.0, std::pow (rest, 1.0 / skew));
}

std::optional<float> VW_Slider::parseTypedValue (const juce::String& text)
{
    // Only digits and dots are accepted, so signs, exponents and units reject the text. For
    // example, "1.5" gives 1.5 and "-3" gives nothing.
    if (! text.containsOnly ("0123456789."))
        return std::nullopt;

    return (float) text.getDoubleValue();
}

void VW_Slider::createNameLabel()
{
    // The label is made once; later calls only re-apply its font, layout, name and text.
    if (nameLabel == nullptr)
    {
        nameLabel = std::make_unique<NameAndValueLabel> (*this, "SliderName-nameLabel", getName());
        nameLabel->addListener (this);
        addAndMakeVisible (*nameLabel);
    }

    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setFont (juce::Font (12.0f, juce::Font::plain));
    nameLabel->setVisible (true);
    nameLabel->setWantsKeyboardFocus (false);
    nameLabel->setName (getName());

    // While the label's timer runs, its current text is left as it is.
    if (! nameLabel->isTimerRunning())
        nameLabel->setText (getName(), juce::dontSendNotification);

    // Colours and bounds follow the slider each time, so a rename also re-lays the label.
    copyAllExplicitColoursTo (*nameLabel);
    resized();
}

void VW_Slider::setTextAndRefresh (const juce::String& newName)
{
    // Renaming goes through createNameLabel so that the label's name and text follow.
    setName (newName);
    createNameLabel();
}

double VW_Slider::getParameterValue() const
{
    auto* object = param->getValueObject();
    // Reads the plain value, or reports 0 when there is no value object.
    return object != nullptr ? (double) object->getValue() : 0.0;
}

void VW_Slider::setPlainValue (const juce::var& plainValue)
{
    auto* object = param->getValueObject();

    if (object == nullptr)
        return;

    // A zero-width range cannot be normalised, so nothing is written.
    const auto span = object->getMaximum() - object->getMinimum();

    if (span == 0.0)
        return;

    // Plain to normalised, clamped: with range 0–10, a plain 2.5 gives 0.25, or 0.75 written while
    // inverted.
    const auto normalised = juce::jlimit (0.0, 1.0, ((double) plainValue - object->getMinimum()) / span);

    // The parameter mirrors what it is given while inverted; the plain value is meant as is.
    param->setNormalisedValue (param->isOrientationInverted() ? 1.0 - normalised : normalised, 0.0);
}

//==============================================================================
void VW_Slider::mouseDown (const juce::MouseEvent& e)
{
    auto* object = param->getValueObject();

    if (object == nullptr || ! isEnabled())
        return;

    // Ctrl-click puts the current plain value into the label and opens its editor; the typed
    // result comes back through editorHidden.
    if (e.mods.isCtrlDown())
    {
        nameLabel->setText (juce::String (getParameterValue()), juce::dontSendNotification);
        nameLabel->showEditor();
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        showMenu();
        return;
    }

    // While the parameter is learning, a click calls startLearning and moves nothing.
    if (param->isLearning())
    {
        param->startLearning();
        return;
    }

    // The start position is stored skewed, the same space dragPosition works in, so a knob drag
    // continues from where the knob is drawn.
    dragStart = object->applySkew (object->getNormalisedValue());
    dragTo (e);
}

void VW_Slider::mouseDrag (const juce::MouseEvent& e)
{
    // Same guards as mouseDown, since dragTo uses the value object without checking it.
    if (param->getValueObject() != nullptr && isEnabled())
        dragTo (e);
}

void VW_Slider::dragTo (const juce::MouseEvent& e)
{
    auto* object = param->getValueObject();
    const auto offset = e.getOffsetFromDragStart();
    const auto d = dragPosition (getWidth(), getHeight(), e.position, offset, dragStart);

    // The mapped position is unskewed with the object's own skew and the parameter's inversion
    // before it reaches the parameter.
    param->setNormalisedValue (removeSkewForWrite (d, object->getSkew(), param->isOrientationInverted()), 0.0);
    repaint();
}

void VW_Slider::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* object = param->getValueObject();

    if (object == nullptr || ! isEnabled())
        return;

    const auto minimum = object->getMinimum(), maximum = object->getMaximum();
    // The default in plain units: with range 20–220 and a stored default of 0.5, this gives 120.
    const auto plainDefault = (float) (minimum + object->defaultNormalised.load() * (maximum - minimum));

    object->setValue ((double) plainDefault);
    // Sets the value object, then writes that value through setPlainValue, so the parameter, with
    // its inversion, follows too.
    setPlainValue (object->getValue());
    repaint();
}

void VW_Slider::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    const auto typed = parseTypedValue (editor.getText());

    // Rejected text leaves the value unchanged.
    if (! typed.has_value())
        return;

    // The value object's own range: the menu's unit and scale choices change it, not the host's.
    setPlainValue ((double) *typed);
}

//==============================================================================
juce::PopupMenu VW_Slider::buildQuantiseMenu (int current, bool pitch)
{
    juce::PopupMenu menu;

    // Menu ids carry the value: firstScaleItemId + mask for scales and firstBeatItemId + mode for
    // rhythms, which handleMenuResult subtracts again.
    if (pitch)
    {
        for (const auto& item : pitchItems)
            menu.addItem (firstScaleItemId + item.mask, item.text, true, current == item.mask);
    }
    else
    {
        for (const auto& item : beatItems)
            menu.addItem (firstBeatItemId + item.mode, item.text, true,
                          item.mode == 0 ? current <= 0 : current == item.mode);
    }

    return menu;
}

juce::PopupMenu VW_Slider::buildMenu()
{
    juce::PopupMenu menu, links;
    // The Parameter submenu lists linkSource's parameters and is greyed out when it has no
    // entries.
    ObjectWithParamArray::getParameterMenu (linkSource, links, param);
    menu.addSubMenu ("Parameter", links, links.getNumItems() > 0);
    menu.addSubMenu ("Midi Learn", param->getLearnMenu());

    if (auto* object = param->getValueObject())
    {
        const auto beat = buildQuantiseMenu (object->getQuantiseMode(), false);
        const auto pitch = buildQuantiseMenu (object->getScaleMask(), true);

        // The value object decides which quantisation submenus appear; any other setting adds
        // none.
        switch (object->getQuantiseMenus())
        {
            case ParameterUnits::rhythmMenu:
                menu.addSubMenu ("Quantization", beat);
                break;
            case ParameterUnits::scaleMenu:
                menu.addSubMenu ("Quantization", pitch);
                break;
            case ParameterUnits::bothMenus:
                menu.addSubMenu ("Beat Quantization", beat);
                menu.addSubMenu ("Pitch Quantization", pitch);
                break;
            default:
                break;
        }
    }

    // A slider named Crossfade, in any letter case, gets a different label for the same item.
    const auto invertText = getName().equalsIgnoreCase ("Crossfade") ? "Hamster Style (inverted)" : "invert";
    menu.addItem (invertItemId, invertText, true, param->isOrientationInverted());
    return menu;
}

void VW_Slider::showMenu()
{
    juce::Component::SafePointer<VW_Slider> safeThis (this);
    // A result of 0 (a dismissed menu) is dropped, as is any result arriving after the slider has
    // been deleted.
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safeThis] (int result) {
        if (result > 0 && safeThis != nullptr)
            safeThis->handleMenuResult (result);
    });
}

void VW_Slider::handleMenuResult (int result)
{
    auto* object = param->getValueObject();

    if (object == nullptr)
        return;

    // Ids are tested in order: the learner items first, then the parameter-link, scale and beat
    // ranges, then invert.
    if (result == MidiLearner::addTriggerItemId)
    {
        param->startLearning();
    }
    else if (result == MidiLearner::clearShortcutsItemId)
    {
        param->clearMappings();
    }
    else if (result >= ObjectWithParamArray::firstParameterItemId && result < firstScaleItemId)
    {
        // Link ids mean nothing without a source. The parameter index is the id minus
        // firstParameterItemId.
        if (linkSource == nullptr)
            return;

        auto* other = linkSource->getOrCreateParam (result - ObjectWithParamArray::firstParameterItemId);
        // The second argument is false only for parameters whose 10-character name starts with
        // "Mod".
        param->linkTo (other, ! param->getName (10).startsWith ("Mod"));
        // Calling the listener directly refreshes glow, name and enabled state right away.
        changeListenerCallback (nullptr);
    }
    else if (result >= firstScaleItemId && result < firstBeatItemId)
    {
        object->setScaleMask (result - firstScaleItemId);
        changeListenerCallback (nullptr);
    }
    else if (result >= firstBeatItemId && result < firstBeatItemId + 10000)
    {
        // The mode is the id's offset, matching the beatItems table.
        const auto mode = result - firstBeatItemId;
        auto unit = object->getUnits();
        auto minimum = object->getMinimum(), maximum = object->getMaximum();

        // For time units the beat choice also switches the unit (Hz for none, meas otherwise) and
        // sets the range to 0.015625–2. Other units keep their unit and range.
        if (isTimeUnit (unit))
        {
            unit = mode == 0 ? "Hz" : "meas";
            minimum = 0.015625;
            maximum = 2.0;
        }

        object->setQuantiseAndUnits (mode, unit, (float) minimum, (float) maximum);
        changeListenerCallback (nullptr);
    }
    else if (result == invertItemId)
    {
        // Toggles the parameter's orientation. The tick comes from isOrientationInverted the next
        // time the menu is built.
        param->setInverted (! param->isOrientationInverted());
        repaint();
    }
}

//==============================================================================
void VW_Slider::setGlow (float radius, juce::Colour colour)
{
    // The radius and colour are stored for the getters and reapplied to the component effect.
    glowRadius = radius;
    glowColour = colour;
    glow.setGlowProperties (radius, colour);
    setComponentEffect (&glow);
}

void VW_Slider::followParameter()
{
    auto* object = param->getValueObject();

    if (object == nullptr)
        return;

    // Learning takes precedence over automation. While learning, the glow is
    // learningWithMappingsGlow when mappings exist and learningGlow otherwise. When automated, the
    // outline colour is blended halfway towards automatedGlowMix. Otherwise the radius drops to 0.
    if (param->isLearning())
        setGlow (3.0f, juce::Colour (param->getNumMappings() > 0 ? VW_Button::learningWithMappingsGlow : VW_Button::learningGlow));
    else if (object->isAutomatorEnabled())
        setGlow (3.0f, findColour (StyleSheet::outlineColourId).interpolatedWith (juce::Colour (VW_Button::automatedGlowMix), 0.5f));
    else
        setGlow (0.0f, juce::Colour (VW_Button::automatedGlowMix));

    // With a link source set, the name is re-read from the parameter on every refresh.
    if (linkSource != nullptr)
        setTextAndRefresh (param->getName (10));

    // Enablement follows the value object's enabled flag.
    setEnabled (object->enabled.load());
    repaint();
}

void VW_Slider::changeListenerCallback (juce::ChangeBroadcaster*)
{
    followParameter();
}

void VW_Slider::timerCallback()
{
    // Nothing is redrawn on a tick unless an automator is enabled.
    if (auto* object = param->getValueObject(); object != nullptr && object->isAutomatorEnabled())
        repaint();
}

void VW_Slider::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);

    // Showing rebuilds or refreshes the label, while hiding only hides it.
    if (shouldBeVisible)
        createNameLabel();
    else if (nameLabel != nullptr)
        nameLabel->setVisible (false);
}

void VW_Slider::colourChanged()
{
    for (auto* child : getChildren())
        copyAllExplicitColoursTo (*child);
}

void VW_Slider::resized()
{
    // Heights below minimumHeight are raised, and setSize calls resized again with the new height.
    if (getHeight() < minimumHeight)
        setSize (getWidth(), minimumHeight);

    const auto w = getWidth(), h = getHeight();

    if (nameLabel != nullptr)
    {
        if (dragShape (w, h) == Shape::knob)
        {
            // For a knob, the 12 px label sits just above the ring. With w 60 and h 80, the radius
            // is min(32, 30) − 2 = 28 around centre y 47.5, so y = 47.5 − 28 − 12 = 7 after
            // truncation.
            const auto y = (int) (((float) h * 0.5f + 7.5f) - (float) (juce::jmin ((h - 15) / 2, w / 2) - 2) - 12.0f);
            nameLabel->setBounds (0, y, w, 12);
        }
        else
        {
            // On bars the label covers the whole control.
            nameLabel->setBounds (0, 0, w, h);
        }
    }

    // Colours are pushed to the children after every layout.
    colourChanged();
}

//==============================================================================
void VW_Slider::paint (juce::Graphics& g)
{
    // Colours are copied at each paint so the label tracks any later colour change.
    if (nameLabel != nullptr)
        copyAllExplicitColoursTo (*nameLabel);

    const auto w = (float) getWidth(), h = (float) getHeight();

    if (w < 5.0f || h < 5.0f)
        return;

    // The three colours are members, recomputed on each paint and read by the paint helpers.
    // Hovering raises them 1.3×, a disabled slider blends them 60% towards the background, and
    // learning tints them 30%.
    textColour = findColour (StyleSheet::textColourId);
    faceColour = timesBrightness (findColour (StyleSheet::controlColourId), 1.3f);
    trackColour = findColour (StyleSheet::panelColourId);

    if (isMouseOverOrDragging (true) && isEnabled())
    {
        faceColour = timesBrightness (faceColour, 1.3f);
        trackColour = timesBrightness (trackColour, 1.3f);
        textColour = timesBrightness (textColour, 1.3f);
    }

    if (! isEnabled())
    {
        const auto background = findColour (StyleSheet::backgroundColourId);
        faceColour = faceColour.interpolatedWith (background, 0.6f);
        trackColour = trackColour.interpolatedWith (background, 0.6f);
        textColour = textColour.interpolatedWith (background, 0.6f);
    }

    auto* object = param->getValueObject();

    if (object == nullptr)
        return;

    if (param->isLearning())
    {
        const juce::Colour tint (param->getNumMappings() > 0 ? VW_Button::learningWithMappingsGlow : VW_Button::learningGlow);
        faceColour = faceColour.interpolatedWith (tint, 0.3f);
        trackColour = trackColour.interpolatedWith (tint, 0.3f);
        textColour = textColour.interpolatedWith (tint, 0.3f);
    }

    // p is the skewed normalised position as drawn, a is the display value for the automation
    // overlay, and t is the glide target, compared against MidiParam::noGlide.
    const auto p = object->applySkew (object->getNormalisedValue());
    const auto automated = object->isAutomatorEnabled();
    const auto a = object->getDisplayValue();
    const auto t = (double) param->getGlideTarget();

    switch (paintShape (w, h))
    {
        case Shape::horizontalBar:
            paintHorizontalBar (g, w, h, p, a, t, automated);
            break;
        case Shape::verticalBar:
            paintVerticalBar (g, w, h, p, a, t, automated);
            break;
        case Shape::knob:
            paintKnob (g, w, h, p, a, t, automated);
            break;
    }
}

void VW_Slider::paintHorizontalBar (juce::Graphics& g, float w, float h, double p, double a, double t, bool automated)
{
    auto background = findColour (StyleSheet::panelColourId);

    // Light themes get a background fixed at brightness 0.44.
    if (isLightTheme())
        background = background.withBrightness (0.44f);

    g.setColour (background);
    g.fillRect (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    // A NaN position draws only the background.
    if (std::isnan (p))
        return;

    // The gradient centre follows the value but stops at two thirds of the width.
    const auto x0 = (float) (int) juce::jmin (2.0f * w / 3.0f, (w - 4.0f) * (float) p);
    auto gradient = radial (timesBrightness (faceColour, 0.9f), x0, h * 0.5f, faceColour, 0.0f, 0.0f);

    // Clamped to at least 0.01, so a zero value still draws a sliver.
    const auto v = juce::jlimit (0.01, 1.0, p);
    const juce::Rectangle<float> bar (3.0f, 3.0f, (w - 6.0f) * (float) v, h - 6.0f);
    g.setGradientFill (gradient);
    g.fillRect (bar);

    auto overlay = [&] (juce::uint32 argb, double target) {
        // Each overlay covers the span between the bar's end and its target, brighter as the
        // target rises (0.2 + 0.8 × target), at alpha 102. With w 106, v 0.25 and target 0.75, it
        // spans x 28 to 78.
        g.setColour (juce::Colour (argb).withBrightness ((float) (0.2 + 0.8 * target)).withAlpha ((juce::uint8) 102));
        const auto from = (w - 6.0f) * (float) juce::jmin (v, target) + 3.0f;
        const auto to = (w - 6.0f) * (float) juce::jmax (v, target) + 3.0f;
        g.fillRect (from, 3.0f, to - from, h - 6.0f);
    };

    if (t != (double) MidiParam::noGlide)
        overlay (0xff008000, t);

    // The automation overlay is drawn after the glide overlay, on top of it.
    if (automated)
        overlay (0xff0000ff, a);

    drawBarEdge (g, gradient, bar, 1.0f);
}

void VW_Slider::paintVerticalBar (juce::Graphics& g, float w, float h, double p, double a, double t, bool automated)
{
    auto background = findColour (StyleSheet::panelColourId);

    if (isLightTheme())
        background = background.withBrightness (0.44f);

    g.setColour (background);
    g.fillRect (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    const auto v = juce::jlimit (0.01, 1.0, p);
    // Vertical bars grow from the bottom: with h 106 and v 0.25, the bar runs from y 78 to 103.
    const auto y1 = (float) (int) ((h - 4.0f) * (float) (1.0 - v));
    auto gradient = radial (timesBrightness (faceColour, 0.9f), w * 0.5f, y1, faceColour, w * 0.5f, h);

    const auto y0 = (h - 6.0f) * (float) (1.0 - v) + 3.0f;
    const juce::Rectangle<float> bar (3.0f, y0, w - 6.0f, (h - 6.0f) * (float) v);
    g.setGradientFill (gradient);
    g.fillRect (bar);

    auto overlay = [&] (juce::uint32 argb, double target) {
        // Spans are computed in top-down coordinates (1 − value), so the brightness uses 1 −
        // target.
        const auto low = juce::jmin (1.0 - v, 1.0 - target), high = juce::jmax (1.0 - v, 1.0 - target);
        g.setColour (juce::Colour (argb).withBrightness ((float) (0.2 + 0.8 * (1.0 - target))).withAlpha ((juce::uint8) 102));
        g.fillRect (3.0f, (h - 6.0f) * (float) low + 3.0f, w - 6.0f, (float) (high - low) * (h - 6.0f));
    };

    if (t != (double) MidiParam::noGlide)
        overlay (0xff008000, t);

    if (automated)
        overlay (0xff0000ff, a);

    drawBarEdge (g, gradient, bar, 1.2f);
}

void VW_Slider::drawBarEdge (juce::Graphics& g, juce::ColourGradient& gradient, juce::Rectangle<float> bar, float thickness)
{
    // The fill gradient is reused with new stops, from 1.1× to 1.3× the face brightness, for the
    // outline; the panel background is drawn over it last.
    gradient.clearColours();
    gradient.addColour (0.0, timesBrightness (faceColour, 1.1f));
    gradient.addColour (1.0, timesBrightness (faceColour, 1.3f));
    g.setGradientFill (gradient);
    g.drawRect (bar, thickness);

    drawPanelBackground (g, *this);
}

juce::Point<float> VW_Slider::parallaxOffset (juce::Rectangle<int> screenBounds, juce::Rectangle<int> userArea)
{
    // Uses half the usable display size, so the offset reaches 4 px sideways and 3 px vertically
    // at the display's edges.
    const auto halfWidth = userArea.getWidth() / 2, halfHeight = userArea.getHeight() / 2;

    if (halfWidth == 0 || halfHeight == 0)
        return {};

    const auto centre = screenBounds.getCentre();
    // The cap shifts away from the display's centre. With centre x 960 on a 1920-wide area and the
    // slider centred at 1440, this gives (960 − 1440) × −4 / 960 = 2 px to the right.
    return { (float) (userArea.getCentreX() - centre.x) * -4.0f / (float) halfWidth,
             (float) (userArea.getCentreY() - centre.y) * -3.0f / (float) halfHeight };
}

juce::Point<float> VW_Slider::parallaxOffset() const
{
    // No display without an X server: the cap then sits in the middle of its ring.
    const auto screenBounds = getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds);
    return display != nullptr ? parallaxOffset (screenBounds, display->userArea) : juce::Point<float>();
}

void VW_Slider::paintKnob (juce::Graphics& g, float w, float h, double p, double a, double t, bool automated)
{
    // Knobs under 20 px tall draw nothing.
    if (h < 20.0f)
        return;

    // The centre sits 7.5 px below the middle, leaving room for the label above. r is the smaller
    // of half the remaining height and half the width, less 2.
    const auto cx = w * 0.5f, cy = h * 0.5f + 7.5f;
    const auto r = juce::jmin ((h - 15.0f) * 0.5f, cx) - 2.0f;
    const auto left = cx - r, top = cy - r, d = 2.0f * r;

    if (std::isnan (p))
        return;

    // The value's angle is the start angle plus the position times the sweep.
    const auto alpha = angleOf (p);
    const auto offset = parallaxOffset();
    const auto startAngle = valueAngleStart;

    // drawCap draws a dark disc in place, then the cap shifted by the parallax offset with a rim.
    // It returns the shifted bounds so the pointer lands on the cap.
    auto drawCap = [&] (float inset) {
        const auto cl = left + inset, ct = top + inset, c = d - 2.0f * inset;
        g.setGradientFill (radial (trackColour.withBrightness (0.35f), 0.0f, 0.0f, trackColour.withBrightness (0.01f), w, h));
        g.fillEllipse (cl, ct, c, c);
        g.setColour (trackColour);
        g.fillEllipse (cl + offset.x, ct + offset.y, c, c);

        g.setGradientFill (radial (timesBrightness (faceColour, 1.33f), cl + offset.x, ct + offset.y,
                                   faceColour, w * 0.6f + offset.x, h * 0.6f + offset.y));
        fillPie (g, cl + offset.x, ct + offset.y, c, c, 0.0f, juce::MathConstants<float>::twoPi, 0.85f);
        return juce::Rectangle<float> (cl + offset.x, ct + offset.y, c, c);
    };

    // Knobs with a radius over 12 px get the full ring, value arc, overlays, shadows and a wider
    // pointer; smaller ones get a plain ring and a narrower pointer.
    if (r > 12.0f)
    {
        auto ring = radial (faceColour.withAlpha ((juce::uint8) 128), w * 0.5f, h * 0.5f,
                            trackColour.withAlpha ((juce::uint8) 204), w * 0.85f, h * 0.85f);
        ring.addColour (0.5, trackColour.withAlpha ((juce::uint8) 128));
        g.setGradientFill (ring);
        fillPie (g, left, top, d, d, 0.0f, juce::MathConstants<float>::twoPi, 0.7f);

        const auto inset = d / 35.0f;
        g.setColour (faceColour);
        // The value arc runs from the start angle to the value's angle, inset by d/35.
        fillPie (g, left + inset, top + inset, d - 2.0f * inset, d - 2.0f * inset, startAngle, alpha, 0.8f);

        // Overlay arcs run between the value's angle and the target's, taking the smaller angle
        // first.
        auto arc = [&] (juce::uint32 argb, double target) {
            const auto other = angleOf (target);
            g.setColour (juce::Colour (argb).withAlpha ((juce::uint8) 153));
            fillPie (g, left, top, d, d, juce::jmin (alpha, other), juce::jmax (alpha, other), 0.59999996f);
        };

        if (automated)
            arc (0xff00008b, a);

        if (t != (double) MidiParam::noGlide)
            arc (0xff006400, t);

        const auto s = trackColour.withAlpha (1.0f).withRotatedHue (0.1f).withSaturation (1.0f).withBrightness (0.1f);
        // Shadow extent is h/2 − 15 below the centre and w/2 right of it, minus the shift. For
        // 60×80 with r 28, the first shadow reaches 25 − 2.8 = 22.2.
        const auto shadowH = h - 7.5f - cy, shadowF = w - cx;

        auto shadow = [&] (float shift, juce::Colour centre, bool middleStop) {
            const auto m = juce::jmin (shadowH - shift, shadowF - shift);

            // A zero extent gives no gradient radius, so that shadow is skipped.
            if (m == 0.0f)
                return;

            auto gradient = radial (centre, cx + shift, cy + shift, s.withAlpha ((juce::uint8) 0), cx + m, cy + m);

            if (middleStop)
                gradient.addColour (0.7, s.withAlpha ((juce::uint8) 178));

            g.setGradientFill (gradient);
            g.fillRect (getLocalBounds());
        };

        shadow (r / 10.0f, s.withBrightness (0.05f), true);
        shadow (r / 5.0f, s.withBrightness (0.0f), false);

        const auto cap = drawCap (d / 6.0f);
        g.setColour (textColour.withAlpha ((juce::uint8) 204));
        // The pointer is a ±0.09 rad wedge on the shifted cap.
        fillPie (g, cap.getX(), cap.getY(), cap.getWidth(), cap.getHeight(), alpha - 0.09f, alpha + 0.09f, 0.5f);
    }
    else
    {
        // Small knobs get a dark ring fading outwards and a ±0.05 rad pointer on a cap inset by
        // d/4.
        const auto ringColour = trackColour.withBrightness (0.05f).withAlpha (1.0f);
        g.setGradientFill (radial (ringColour, w * 0.7f, h * 0.7f, ringColour.withAlpha ((juce::uint8) 0), w, h));
        fillPie (g, left, top, d, d, 0.0f, juce::MathConstants<float>::twoPi, 0.7f);

        const auto cap = drawCap (d / 4.0f);
        g.setColour (textColour.withAlpha (1.0f));
        fillPie (g, cap.getX(), cap.getY(), cap.getWidth(), cap.getHeight(), alpha - 0.05f, alpha + 0.05f, 0.5f);
    }
}
