/*
 * Draws and drives an on/off button bound to a MidiParam, in toggle or momentary mode. Mouse
 * clicks and shortcut keys write normalised values through the parameter. A ParameterAttachment
 * repaints the button whenever the value changes. The parameter's change broadcasts set the glow
 * for MIDI learning or automation and may refresh the name. paint draws only the name, tinted from
 * the parameter's colour and dimmed when off.
 */
#include "ui/VW_Button.h"
#include "core/ParameterAutomator.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

VW_Button::VW_Button (MidiParam* parameter)
    : param (parameter)
{
    glow.setGlowProperties (glowRadius, glowColour);

    // A missing value object means the button is not momentary.
    momentary = param->getValueObject() != nullptr && param->getValueObject()->momentary.load();
    setName (param->getName (10));
    setRepaintsOnMouseActivity (true);

    const auto colour = param->getValueObject() != nullptr ? param->getValueObject()->getColour() : juce::Colour();
    setColour (juce::TextButton::buttonColourId, colour);
    setColour (StyleSheet::controlColourId, colour);

    // The initial update runs the callback once, so the button paints its current value.
    attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
    attachment->sendInitialUpdate();

    param->addChangeListener (this);
}

VW_Button::~VW_Button()
{
    // The listener is removed first, so no change callback can reach the button while it is being
    // torn down.
    param->removeChangeListener (this);
    attachment.reset();
}

void VW_Button::setMomentary()
{
    momentary = true;

    if (auto* object = param->getValueObject())
    {
        // The value object is marked momentary and non-continuous as well, so anything else
        // reading the object sees the same mode.
        object->continuous = 0;
        object->momentary = true;
    }
}

void VW_Button::setStyle (int newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    repaint();
}

bool VW_Button::isOn() const
{
    auto* object = param->getValueObject();
    // Only a value strictly above zero counts as on, and a missing object counts as off.
    return object != nullptr && (double) object->getValue() > 0.0;
}

void VW_Button::write (double normalised)
{
    param->setNormalisedValue (normalised, 0.0);
}

void VW_Button::paint (juce::Graphics& g)
{
    auto* object = param->getValueObject();

    if (object == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    const auto on = isOn();

    drawToggleBackground (g, *this, isMouseOverOrDragging (true), on);

    const auto parameterColour = object->getColour();
    // A fully transparent parameter colour, such as a default-constructed one, falls back to the
    // component's control colour.
    auto c = parameterColour.getAlpha() != 0 ? parameterColour : findColour (StyleSheet::controlColourId);

    if (on)
        c = c.withBrightness (0.9f);
    else
        c = c.withBrightness (isLightTheme() ? 0.2f : 0.65f).withAlpha ((juce::uint8) 178);

    // The cap is applied before the on boost, so an on colour with saturation 0.8 becomes 0.25 and
    // then 0.375. An off colour never goes above 0.25.
    if (c.getSaturation() > 0.25f)
        c = c.withSaturation (0.25f);

    if (on)
        c = c.withSaturation (juce::jmin (1.0f, c.getSaturation() * 1.5f));

    // The text inset is a fifth of the smaller side. A 100x40 button gives m = 8 and text in (4,
    // 4, 92, 32).
    const auto m = juce::jmin (w / 5, h / 5);

    if (w >= 10 && h >= 10)
    {
        g.setColour (c);
        g.drawFittedText (param->getName (10), m / 2, m / 2, w - m, h - m, juce::Justification::centred, 1);
    }
}

void VW_Button::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // A true result ends the handler without writing a value.
    if (param->showLearnMenu (*this))
        return;

    // A momentary press writes 1 here and mouseUp writes 0. A momentary button that is already on
    // falls through to the toggle below.
    if (momentary && ! isOn())
    {
        write (1.0);
        return;
    }

    auto* object = param->getValueObject();
    // The toggle writes 1 only from a normalised value of exactly 0. Any other value, or a missing
    // object, writes 0.
    write (object != nullptr && object->getNormalisedValue() == 0.0 ? 1.0 : 0.0);
    repaint();
}

void VW_Button::mouseUp (const juce::MouseEvent&)
{
    if (param->showLearnMenu (*this))
        return;

    if (momentary && isOn())
        write (0.0);

    repaint();
}

void VW_Button::setGlow (float radius, juce::Colour colour)
{
    glowRadius = radius;
    glowColour = colour;
    glow.setGlowProperties (radius, colour);
    setComponentEffect (&glow);
}

bool VW_Button::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! shortcuts.contains (key))
        return false;

    auto* object = param->getValueObject();
    // With no object or a momentary one, a key always turns the button on. The target is treated
    // as a plain value in the parameter's range, snapped, then normalised.
    const auto turnOn = object == nullptr || object->momentary.load() || object->getNormalisedValue() == 0.0;
    const auto target = turnOn ? 1.0f : 0.0f;

    const auto& range = param->getNormalisableRange();
    write (range.convertTo0to1 (range.snapToLegalValue (target)));
    return true;
}

void VW_Button::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* object = param->getValueObject();

    if (object == nullptr)
        return;

    // The learning glow changes colour once the parameter has mappings. A radius of 0 turns the
    // glow off.
    if (param->isLearning())
        setGlow (3.0f, juce::Colour (param->getNumMappings() > 0 ? learningWithMappingsGlow : learningGlow));
    else if (object->isAutomatorEnabled())
        setGlow (3.0f, findColour (StyleSheet::outlineColourId).interpolatedWith (juce::Colour (automatedGlowMix), 0.5f));
    else
        setGlow (0.0f, juce::Colour (automatedGlowMix));

    // The name is re-read only when a link source is set.
    if (linkSource != nullptr)
        setName (param->getName (10));

    repaint();
}
