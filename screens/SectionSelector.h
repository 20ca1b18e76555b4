#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The account page's section labels, "NEWS", "MY ACCOUNT" and "LATEST PRESETS", stacked in three
    bands of equal height; a click chooses the band under the pointer and sends a change message.

    A click below the third band (when the height is not a multiple of three) chooses a section
    that does not exist: no band is highlighted, and the page keeps showing what it showed.

    Message thread only.
*/
class SectionSelector : public juce::Component,
                        public juce::ChangeBroadcaster
{
public:
    SectionSelector() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The section a click at that height chooses (the band, by integer division). */
    int sectionAt (int y) const noexcept;

    int getSelected() const noexcept { return selected; }

    enum Section
    {
        news = 0,
        myAccount = 1,
        latestPresets = 2,
        numSections = 3
    };

    static juce::String labelOf (int section);

    static constexpr float fontHeight = 17.0f;
    static constexpr int labelIndent = 24, markerX = 4, markerThickness = 10;

private:
    int selected = news;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionSelector)
};
