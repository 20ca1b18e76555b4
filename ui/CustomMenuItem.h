#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of an icon chooser's menu: a copy of one icon stretched over a 100 x 30 row; a click
    closes the menu with the row's id. Message thread only.
*/
class CustomMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    explicit CustomMenuItem (const juce::DrawablePath& source);

    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    const juce::DrawablePath& getIcon() const noexcept { return icon; }

private:
    juce::DrawablePath icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMenuItem)
};
