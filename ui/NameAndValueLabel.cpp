/*
 * A small slider caption shows its parameter's value with units each time the parameter changes,
 * and goes back to its name valueShownMilliseconds later. formatValue turns raw values into note
 * lengths, ratios or thousands. paint writes the text sideways when the label is much taller than
 * wide.
 */
#include "ui/NameAndValueLabel.h"
#include "ui/StyleSheet.h"
#include "ui/VW_Slider.h"

namespace
{
    template <typename T>
    bool isWhole (T v)
    {
        return std::isfinite (v) && v == std::trunc (v);
    }

    juce::String numberText (double v)
    {
        // Division by a zero value gives an infinity, which has no digits to show.
        if (! std::isfinite (v))
            return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

        // Large values drop their fraction, so 12.7 shows as 12; adding 0.0 turns a truncated -0.4
        // into 0 rather than -0.
        if (isWhole (v) || std::abs (v) > 10.0)
            return juce::String::formatted ("%.0f", std::trunc (v) + 0.0);

        return juce::String (v, std::abs (v) > 1.0 ? 1 : 2);
    }

    void applyThousands (float& v, juce::String& unit)
    {
        if (v < 1000.0f)
            return;

        unit = unit == "ms" ? juce::String ("s") : "k" + unit;
        v /= 1000.0f;
    }
}

NameAndValueLabel::NameAndValueLabel (VW_Slider& owner, const juce::String& labelName, const juce::String& text)
    : juce::Label (labelName, text),
      slider (owner),
      savedName (text)
{
    setJustificationType (juce::Justification::centred);
    setInterceptsMouseClicks (false, false);
    setColour (juce::Label::outlineColourId, juce::Colour());
    setColour (juce::Label::backgroundColourId, juce::Colour());
    setFont (juce::Font (8.0f, juce::Font::plain));
    setWantsKeyboardFocus (false);
    // Through the override, this also makes labelName, not text, the name the label returns to.
    setName (labelName);
    setSize (50, 10);

    attachment = std::make_unique<juce::ParameterAttachment> (*slider.getParam(), [this] (float) { updateValueText(); });
    // Shows the current value right away, which starts the timer back to the name like any change.
    attachment->sendInitialUpdate();
}

NameAndValueLabel::~NameAndValueLabel()
{
    // Released before the timer stops, so no late parameter change can start it again.
    attachment.reset();
    stopTimer();
}

void NameAndValueLabel::setName (const juce::String& newName)
{
    savedName = newName;
    juce::Label::setName (newName);
}

juce::String NameAndValueLabel::formatValue (double value, const juce::String& unit, const juce::String& format)
{
    // Single precision, as the parameter's value is shown: 1 / (float) (1 / 6) is exactly 6.
    auto v = (float) value;
    auto u = unit;
    auto prefix = format;

    if (format == "1/" || format == "1:")
    {
        if (v < 1.0f)
        {
            // For note lengths, a value of 1/6 gives 6, which divides by 3 and so becomes 4 trip,
            // shown as 1/4 trip.
            v = 1.0f / v;
            u = {};

            if (isWhole (v / 3.0f))
            {
                v = 2.0f * v / 3.0f;
                u = "trip";
            }

            // A value of 3/16 gives 16/3, which is not whole but three times it is, so it shows as
            // 1/8 dot.
            if (! isWhole (v) && std::abs (3.0f * v - std::trunc (3.0f * v)) < 0.1f)
            {
                v = 1.5f * v;
                u = "dot";
            }
        }
        else
        {
            // Values of 1 or more keep their unit and lose the prefix.
            prefix = {};
        }

        applyThousands (v, u);
    }
    else if (format == ":1")
    {
        // A value of 1 would divide by zero, so it gets its own prefix; 0.75 gives 1 / 0.25 = 4,
        // shown as 4.0:1.
        prefix = v == 1.0f ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e:"))
                           : juce::String ((double) (1.0f / (1.0f - v)), 1) + ":";
        v = 1.0f;
    }
    else
    {
        applyThousands (v, u);
    }

    return prefix + numberText ((double) v) + " " + u;
}

void NameAndValueLabel::updateValueText()
{
    auto* object = slider.getParam()->getValueObject();

    if (object == nullptr)
        return;

    setText (formatValue (slider.getParameterValue(), object->getUnits(), object->getLabelPrefix()), juce::dontSendNotification);
    // Restarted on each change, so the value stays up until changes pause.
    startTimer (valueShownMilliseconds);
}

void NameAndValueLabel::timerCallback()
{
    // Typing a value keeps the entry open; try again a second later.
    if (isBeingEdited())
        return;

    setText (savedName, juce::sendNotification);
    stopTimer();
}

void NameAndValueLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    // Only a label at least one and a half times as tall as it is wide is drawn sideways.
    if ((float) h < 1.5f * (float) w)
    {
        getLookAndFeel().drawLabel (g, *this);
        return;
    }

    const auto f = juce::jmin (15, w);
    auto colour = findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 168);

    if (! slider.isEnabled())
        colour = colour.withSaturation (colour.getSaturation() * 0.5f).withAlpha ((juce::uint8) 102);

    g.setColour (colour);
    // Turned a quarter turn anticlockwise about a point near the bottom centre, so the text reads
    // upward.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi,
                                                     (float) (w / 2), (float) h - (float) f / 2.0f));
    g.setFont (juce::Font ((float) f, juce::Font::plain));
    g.drawText (getText(), (int) ((float) w / 2.0f - (float) f / 2.0f), h - f, h - 3, f, juce::Justification::centred, false);
}
