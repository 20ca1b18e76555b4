#pragma once

#include "core/AutomationList.h"
#include "core/MidiParam.h"
#include "ui/ColorShiftingComponent.h"
#include "ui/VW_Slider.h"
#include "ui/WaveGeneratorGraph.h"

/** The automation panel: on the right the list of automated parameters of the followed
    processor, on the left the automator of the selected row: the wave graph with its shape
    chooser and the controls for the resting value, frequency, range, warp and phase. The editor
    owns one and shows it in a window of its own.

    Message thread only. The controls edit the automator's value objects under their locks while
    the audio thread steps the automator.
*/
class AutomationControl : public ColorShiftingComponent,
                          public juce::Value::Listener,
                          public juce::ChangeListener,
                          public juce::TooltipClient
{
public:
    AutomationControl();
    ~AutomationControl() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    juce::String getTooltip() override;

    /** Keeps the shape chooser's warp and phase in step with the selected automator's. */
    void valueChanged (juce::Value&) override;

    /** Binds the controls and the graph to the list's selected automator, or unbinds them. */
    void refreshFromList();

    AutomationList& getList() noexcept { return list; }
    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    MidiParam& getBaseParam() noexcept { return baseParam; }
    MidiParam& getFrequencyParam() noexcept { return frequencyParam; }
    MidiParam& getWarpParam() noexcept { return warpParam; }
    MidiParam& getPhaseParam() noexcept { return phaseParam; }
    MidiParam& getRangeParam() noexcept { return rangeParam; }
    VW_Slider& getBaseSlider() noexcept { return baseSlider; }

    static constexpr int defaultWidth = 420;
    static constexpr int defaultHeight = 220;
    static constexpr const char* panelName = "Automation";

private:
    void bindParameters (ParameterAutomator*);

    WaveGeneratorGraph graph;
    MidiParam baseParam { "Base" }, frequencyParam { "Freq" }, warpParam { "Skew" }, phaseParam { "Phase" },
        rangeParam { "Range" };
    VW_Slider baseSlider { &baseParam }, rangeSlider { &rangeParam }, frequencySlider { &frequencyParam },
        warpSlider { &warpParam }, phaseSlider { &phaseParam };
    AutomationList list;
    bool drawsBackground = true;

    // The selected automator's warp and phase, for the shape chooser.
    juce::Value warpValue, phaseValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationControl)
};
