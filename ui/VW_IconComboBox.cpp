/*
 * Draws the selected vector icon inside a dark inset box with a vignette and frame. A click lets
 * the user pick another icon from a pop-up menu built from the same icon copies. Items are owned
 * copies, recoloured when added and on every colour change. Selection goes through
 * setSelectedItemIndex, which repaints and broadcasts only on a real change.
 */
#include "ui/VW_IconComboBox.h"

#include "ui/CustomMenuItem.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

namespace
{
    // Icons are drawn at this fixed brightness, whatever the source colour's brightness.
    constexpr float iconBrightness = 0.8f;
}

VW_IconComboBox::VW_IconComboBox (const juce::String& name)
{
    // The name also titles each menu row for screen readers, as the name plus a 1-based number.
    setName (name);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VW_IconComboBox::~VW_IconComboBox() = default;

void VW_IconComboBox::addItem (const juce::DrawablePath& icon)
{
    // The array owns the copy, and the caller's path is left untouched.
    auto* copy = items.add (new juce::DrawablePath (icon));
    copy->setStrokeThickness (2.0f);
    copy->setStrokeFill (findColour (StyleSheet::baseColourId).withBrightness (iconBrightness));
    copy->setFill (juce::Colours::transparentBlack);
}

void VW_IconComboBox::setSelectedItemIndex (int index)
{
    // Re-selecting the current index neither repaints nor notifies.
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    repaint();
    sendChangeMessage();
}

void VW_IconComboBox::colourChanged()
{
    // On colour changes the icons take the text colour, not the base colour used by addItem, still
    // at 0.8 brightness.
    const auto colour = findColour (StyleSheet::textColourId).withBrightness (iconBrightness);

    for (auto* item : items)
        item->setStrokeFill (colour);
}

void VW_IconComboBox::resized()
{
    ColorShiftingComponent::resized();

    // Height is capped at half the width, so a 100×80 box becomes 100×50.
    const auto limit = (int) (getWidth() * 0.5);

    if (getHeight() > limit)
        setSize (getWidth(), limit);
}

void VW_IconComboBox::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    // Boxes under 10 px in either direction draw nothing. Under 15 px wide they get the background
    // but no icon.
    if (w < 10 || h < 10)
        return;

    const auto background = findColour (StyleSheet::deepestBackgroundColourId);
    g.setColour (background);
    g.fillRect (2, 2, w - 4, h - 4);

    // An index of −1, or one past the end, draws the empty background only.
    if (items.isEmpty() || w < 15 || ! juce::isPositiveAndBelow (selectedIndex, items.size()))
        return;

    // The icon is stretched into the box, inset 10 px sideways and 6 px vertically.
    items[selectedIndex]->drawWithin (g, juce::Rectangle<int> (10, 6, juce::jmax (0, w - 20), juce::jmax (0, h - 12)).toFloat(),
                                      juce::RectanglePlacement::stretchToFit, 1.0f);

    // A vignette that darkens the icon towards the sides.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, (float) (w / 2), (float) (h / 2),
                                             background, (float) w, (float) (h / 2), true));
    g.fillRect (2, 2, w - 4, h - 4);

    drawPanelBackground (g, *this);
    drawFrameOutline (g, *this);
}

void VW_IconComboBox::mouseDown (const juce::MouseEvent&)
{
    if (items.isEmpty())
        return;

    juce::PopupMenu menu;

    // A row that can be chosen needs a title for screen readers; the icons have no text.
    for (int i = 0; i < items.size(); ++i)
        menu.addCustomItem (i + 1, std::make_unique<CustomMenuItem> (*items[i]), nullptr, getName() + " " + juce::String (i + 1));

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (juce::jlimit (12, 24, getHeight()));

    // The safe pointer drops the result if the box is deleted while its menu is open.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<VW_IconComboBox> (this)] (int result) {
        if (safeThis != nullptr)
            safeThis->menuItemChosen (result);
    });
}

void VW_IconComboBox::menuItemChosen (int result)
{
    if (result != 0)
        setSelectedItemIndex (result - 1);
}
