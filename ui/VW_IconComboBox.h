#pragma once

#include "ui/ColorShiftingComponent.h"

/** A chooser that shows a picture instead of a text: a list of vector icons, the selected one
    drawn in the box; a click opens a one-column menu of all icons, and choosing one selects it
    and sends a change message.

    Message thread only.
*/
class VW_IconComboBox : public ColorShiftingComponent,
                        public juce::ChangeBroadcaster,
                        public juce::Value::Listener
{
public:
    explicit VW_IconComboBox (const juce::String& name);
    ~VW_IconComboBox() override;

    /** Appends a copy drawn with a 2 px stroke in colour 10021 at brightness 0.8, unfilled. */
    void addItem (const juce::DrawablePath& icon);

    /** Selects an index and sends a change message when it differs; any index is accepted, one
        outside the items selects nothing.
    */
    void setSelectedItemIndex (int index);
    int getSelectedItemIndex() const noexcept { return selectedIndex; }

    int getNumItems() const noexcept { return items.size(); }
    const juce::DrawablePath* getItem (int index) const { return items[index]; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void colourChanged() override;
    void valueChanged (juce::Value&) override {}

    /** The menu's result: 0 is a dismissed menu, r selects item r - 1. */
    void menuItemChosen (int result);

protected:
    void clearItems() { items.clear(); }

private:
    // Nothing is selected until the owner selects the bound automator's wave type.
    int selectedIndex = -1;
    juce::OwnedArray<juce::DrawablePath> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_IconComboBox)
};
