/*
 * Paints one icon-chooser menu row: a translucent highlight while hovered or highlighted, under
 * the copied icon's outline stretched into the row's inner area.
 */
#include "ui/CustomMenuItem.h"

#include "ui/StyleSheet.h"

CustomMenuItem::CustomMenuItem (const juce::DrawablePath& source)
    : juce::PopupMenu::CustomComponent (true)
{
    icon.setPath (source.getPath());
    icon.setStrokeThickness (1.0f);

    // The row has no parent yet, so its colour comes from the default look-and-feel.
    icon.setStrokeFill (juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::textColourId));
    icon.setFill (juce::Colours::transparentBlack);
}

void CustomMenuItem::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    if (isMouseOverOrDragging (true) || isItemHighlighted())
    {
        // Alpha 76 of 255, about 30 %.
        g.setColour (findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 76));
        g.fillRect (2, 2, w - 4, h - 4);
    }

    // The box is inset 10 pixels left and right and 3 top and bottom, so a 100 x 30 row gives an
    // 80 x 24 box; jmax stops negative sizes.
    icon.drawWithin (g, juce::Rectangle<int> (10, 3, juce::jmax (0, w - 20), juce::jmax (0, h - 6)).toFloat(),
                     juce::RectanglePlacement::stretchToFit, 1.0f);
}

void CustomMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 100;
    idealHeight = 30;
}
