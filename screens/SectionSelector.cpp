/*
 * Splits the selector's height into three equal bands: sectionAt turns a click's y into a band
 * index kept in selected, mouseDown stores it, repaints and tells listeners, and paint fills and
 * marks the selected band, then draws each label in the accent or text colour.
 */
#include "screens/SectionSelector.h"

#include "ui/StyleSheet.h"

juce::String SectionSelector::labelOf (int section)
{
    static const char* const labels[] = { "NEWS", "MY ACCOUNT", "LATEST PRESETS" };
    // Any index outside 0 to 2 gives an empty label.
    return juce::isPositiveAndBelow (section, (int) numSections) ? labels[section] : "";
}

int SectionSelector::sectionAt (int y) const noexcept
{
    // With a height of 100 each band is 33 pixels, so a click at y 99 gives 3, past the last
    // section.
    const auto band = getHeight() / numSections;

    // A selector lower than three pixels has no bands to click.
    return band > 0 ? y / band : selected;
}

void SectionSelector::mouseDown (const juce::MouseEvent& e)
{
    selected = sectionAt (juce::roundToInt (e.position.y));
    repaint();
    sendChangeMessage();
}

void SectionSelector::paint (juce::Graphics& g)
{
    const auto band = getHeight() / numSections;
    g.setFont (juce::Font (fontHeight, juce::Font::plain));

    for (int k = 0; k < numSections; ++k)
    {
        const auto isSelected = k == selected;

        if (isSelected)
        {
            g.setColour (findColour (StyleSheet::controlColourId).withAlpha ((juce::uint8) 128));
            g.fillRect (markerX, k * band, getWidth() - markerX, band);
            g.setColour (findColour (StyleSheet::accentColourId));
            g.drawLine ((float) markerX, (float) (k * band), (float) markerX, (float) ((k + 1) * band), (float) markerThickness);
        }

        g.setColour (findColour (isSelected ? StyleSheet::accentColourId : StyleSheet::textColourId));
        g.drawText (labelOf (k), labelIndent, k * band, getWidth(), band, juce::Justification::centredLeft, true);
    }
}
