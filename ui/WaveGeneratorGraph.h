#pragma once

#include "core/MidiParam.h"
#include "core/MySharedData.h"
#include "core/WaveGenerator.h"
#include "ui/ColorShiftingComponent.h"
#include "ui/WaveformComboBox.h"

/** The live picture and the two-dimensional control of one automator: the last 512 values of
    its wave generator as a scrolling curve, and a handle whose x is the frequency parameter and
    whose y is the range parameter. A wave-shape chooser in the top-right corner shows while the
    pointer is over the graph and sets the generator's wave type.

    Message thread only. The generator's display FIFO is written by the audio thread and read
    only here; the history ring is the graph's own.
*/
class WaveGeneratorGraph : public ColorShiftingComponent,
                           public juce::Timer,
                           public juce::ChangeListener
{
public:
    WaveGeneratorGraph();
    ~WaveGeneratorGraph() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void timerCallback() override { repaint(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    static constexpr int historySize = 512;
    static constexpr int repaintIntervalMs = 50;

    /** Set by the automation panel: both parameters or neither. */
    WaveGenerator* generator = nullptr;
    MidiParam* xParam = nullptr;
    MidiParam* yParam = nullptr;

    WaveformComboBox waveChooser { "wave" };
    bool hideChooserWhilePressed = true;

    const std::array<float, historySize>& getHistory() const noexcept { return history; }
    int getWritePosition() const noexcept { return writePosition; }

private:
    /** Moves the values waiting in the generator into the ring; returns how many came. */
    int readWaitingValues();
    juce::Path makeCurve() const;
    void setParametersFrom (juce::Point<float> position);
    void paintHandle (juce::Graphics&);
    void fadeChooserIn (int milliseconds);
    void fadeChooserOut (int milliseconds);

    juce::ComponentAnimator animator;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::array<float, historySize> history {};
    int writePosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGeneratorGraph)
};
