#include "core/PX_Button.h"

PX_Button::PX_Button (MidiParam* parameter)
    : VW_Button (parameter)
{
}

PX_Button::~PX_Button()
{
    stopTimer();
}

juce::Colour PX_Button::getFaceColour (juce::Colour padColour, bool on, float glow)
{
    auto colour = padColour;

    if (on)
        colour = colour.withRotatedHue (0.2f);
    else if (glow > 0.0f && glow <= fadeSteps)
        colour = colour.withRotatedHue (0.2f - glow * 0.2f / fadeSteps);

    // While on the face is its colour's brightness without saturation; the fade brings the
    // colour back at half brightness.
    return colour.withMultipliedBrightness (1.0f - glow * 0.5f / fadeSteps)
        .withMultipliedSaturation (glow / fadeSteps);
}

void PX_Button::paint (juce::Graphics& g)
{
    auto* pad = getMidiParam();
    auto* object = pad->getValueObject();

    if (object == nullptr)
        return;

    const auto on = pad->getValue() != 0.0f;

    // A held pad keeps restarting the fade, so the flash lasts as long as the press.
    if (on)
    {
        glowCount = 0.0f;
        startTimer (fadeIntervalMs);
    }

    const auto w = getWidth(), h = getHeight();
    const auto face = getFaceColour (object->getColour(), on, glowCount);
    const auto dark = face.withMultipliedBrightness (0.5f);
    const auto area = juce::Rectangle<int> (1, 1, w - 2, h - 2).toFloat();

    g.setGradientFill (juce::ColourGradient (face, (float) (w / 2), (float) (h / 2), dark, 0.0f, 0.0f, true));
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (face.withRotatedHue (0.03f));
    g.drawRoundedRectangle (area, 4.0f, 2.0f);

    g.setColour (juce::Colour (labelColour));
    g.drawText (pad->getName (10), getLocalBounds(), juce::Justification::centred, true);
}

void PX_Button::timerCallback()
{
    glowCount += 1.0f;
    repaint();

    if (glowCount >= fadeSteps)
        stopTimer();
}
