#pragma once

#include "core/PX_Button.h"

class Padmira_AP;

/** The on-screen controller: a 10 x 10 raster with the 64 pads in the middle and 8 edge buttons
    on each side, every button bound to the processor's parameter of the same place. The corner
    cells stay empty.

    Message thread only. The processor outlives the grid.
*/
class PadmiraGrid : public ColorShiftingComponent,
                    public juce::ChangeListener
{
public:
    explicit PadmiraGrid (Padmira_AP& processor);
    ~PadmiraGrid() override;

    static constexpr int cellsPerSide = 10;
    static constexpr const char* componentName = "projectHolder";

    void paint (juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { resized(); }

    juce::OwnedArray<VW_Button> topButtons, bottomButtons, leftButtons, rightButtons;
    juce::OwnedArray<PX_Button> padButtons;

private:
    void addEdgeButton (juce::OwnedArray<VW_Button>& buttons, const juce::OwnedArray<MidiParam>& params);

    Padmira_AP& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadmiraGrid)
};
