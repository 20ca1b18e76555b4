/*
 * A panel that edits the automator selected in its list, through five sliders bound to that
 * automator's target, range, frequency, skew and phase, plus a graph with a wave chooser. A list
 * selection goes through refreshFromList, which rebinds every parameter and points the graph at
 * the automator's generator. A wave choice is written back to the selected automator. The warp and
 * phase values, once referred to the automator's own values, drive the chooser's skew and phase
 * offset. resized keeps the height at most 0.66 of the width.
 */
#include "core/AutomationControl.h"

#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

namespace
{
    // resized shrinks any component taller than this fraction of its width.
    constexpr float maxHeightPerWidth = 0.66f;
    // Height of the rounded strip at the top that carries the panel name in capitals.
    constexpr int captionHeight = 10;
}

AutomationControl::AutomationControl()
{
    setName (panelName);
    graph.waveChooser.setVisible (true);

    for (auto* slider : { &baseSlider, &rangeSlider, &frequencySlider, &warpSlider, &phaseSlider })
        addAndMakeVisible (slider);

    rangeSlider.setTextAndRefresh ("%");
    frequencySlider.setTextAndRefresh ("Freq");
    baseSlider.setTextAndRefresh ("Value");
    rangeParam.setName ("Range");
    frequencyParam.setName ("Freq");
    baseParam.setName ("Base");

    warpParam.setRange (-100.0, 100.0);
    warpParam.getValueObject()->setUnits ("%");
    warpParam.setName ("Warp");
    phaseParam.setName ("Phase");
    phaseParam.setRange (-180.0, 180.0);
    phaseParam.getValueObject()->setUnits ("deg");

    // Both rest at 0 in the middle of their range.
    warpParam.getValueObject()->setNormalisedValue (0.5);
    // e.g. warp's -100..100 at 0.5 gives 0 %, and phase's -180..180 gives 0 degrees.
    phaseParam.getValueObject()->setNormalisedValue (0.5);

    addAndMakeVisible (list);
    addAndMakeVisible (graph);
    // Default axis bindings; refreshFromList clears them with no selection and restores them with
    // one.
    graph.xParam = &frequencyParam;
    graph.yParam = &rangeParam;

    list.addChangeListener (this);
    graph.waveChooser.addChangeListener (this);
    // Until a selection is made, these Values refer to nothing of an automator's.
    warpValue.addListener (this);
    phaseValue.addListener (this);

    setSize (defaultWidth, defaultHeight);
}

AutomationControl::~AutomationControl()
{
    warpValue.removeListener (this);
    phaseValue.removeListener (this);
    graph.waveChooser.removeChangeListener (this);
    list.removeChangeListener (this);
}

juce::String AutomationControl::getTooltip()
{
    return "Automation Control\nAutomate this parameter";
}

void AutomationControl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &graph.waveChooser)
    {
        // With no selection, a wave choice changes only the chooser.
        if (auto* automator = list.getSelectedAutomator())
            automator->generator.setWaveType (graph.waveChooser.getSelectedItemIndex());
    }
    else if (source == &list)
    {
        refreshFromList();
    }
}

void AutomationControl::valueChanged (juce::Value&)
{
    // Percent to a fraction, e.g. 50 gives 0.5; degrees to radians, e.g. 90 gives pi/2. Both
    // Values are read directly, so the argument is not used.
    graph.waveChooser.setSkew ((double) warpValue.getValue() / 100.0);
    graph.waveChooser.setPhaseOffset ((double) phaseValue.getValue() * juce::MathConstants<double>::pi / 180.0);
}

void AutomationControl::bindParameters (ParameterAutomator* automator)
{
    // A null automator unbinds all five parameters at once.
    baseParam.setValueObject (automator != nullptr ? automator->getTarget() : nullptr);
    rangeParam.setValueObject (automator != nullptr ? &automator->getRange() : nullptr);
    frequencyParam.setValueObject (automator != nullptr ? &automator->getFrequency() : nullptr);
    warpParam.setValueObject (automator != nullptr ? &automator->getSkewControl() : nullptr);
    phaseParam.setValueObject (automator != nullptr ? &automator->getPhase() : nullptr);
}

void AutomationControl::refreshFromList()
{
    auto* automator = list.getSelectedAutomator();
    bindParameters (automator);

    if (automator == nullptr)
    {
        graph.generator = nullptr;
        graph.xParam = nullptr;
        graph.yParam = nullptr;
        return;
    }

    graph.generator = &automator->generator;
    graph.waveChooser.setSelectedItemIndex (automator->generator.getWaveType());
    graph.xParam = &frequencyParam;
    graph.yParam = &rangeParam;

    // These Values now share the automator's own, so slider edits to warp and phase reach
    // valueChanged.
    warpValue.referTo (automator->getSkewControl().value);
    phaseValue.referTo (automator->getPhase().value);
    // Called once directly, so the chooser takes the new automator's skew and phase immediately.
    valueChanged (warpValue);

    baseSlider.setTextAndRefresh (list.getSelectedName());
    resized();
}

//==============================================================================
void AutomationControl::resized()
{
    ColorShiftingComponent::resized();

    const auto w = getWidth(), h = getHeight();

    // e.g. at width 300 the height is capped at 198; setSize calls resized again, and that pass
    // does the layout.
    if (h > w * maxHeightPerWidth)
    {
        setSize (w, (int) (w * maxHeightPerWidth));
        return;
    }

    const auto half = w / 2 - 4;
    const auto m = juce::jmin (h - 8, w - 8);

    // Below 30 pixels the children keep their previous bounds.
    if (m < 30 || half < 30)
        return;

    // e.g. 300 x 198: half is 146, m is 190, sliders are 31 high and the graph is 128 x 101 at 17,
    // 14.
    const auto sliderHeight = m / 6;
    graph.setBounds (17, 14, half - 18, 2 * h / 3 - 31);
    frequencySlider.setBounds (graph.getX(), graph.getBottom(), graph.getWidth(), 13);
    // The range slider fills the 13-pixel strip left of the graph, as the frequency slider fills
    // the strip beneath it.
    rangeSlider.setBounds (graph.getX() - 13, graph.getY(), 13, graph.getHeight());
    baseSlider.setBounds (4, frequencySlider.getBottom() + 4, half - 4, sliderHeight);
    warpSlider.setBounds (4, baseSlider.getBottom(), (half - 4) / 2, sliderHeight);
    phaseSlider.setBounds (warpSlider.getRight(), warpSlider.getY(), warpSlider.getWidth(), sliderHeight);
    // The list fills the right side, 2 pixels past the graph, up to a 4-pixel margin.
    list.setBounds (graph.getRight() + 2, 14, w - 4 - (graph.getRight() + 2), h - 4 - 14);
}

void AutomationControl::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    if (drawsBackground)
        drawTintedPanel (g, juce::Rectangle<int> (0, 0, w, h).toFloat(), findColour (StyleSheet::panelColourId));

    // jmax keeps the caption width non-negative on components narrower than 4 pixels.
    const auto caption = juce::Rectangle<int> (2, 0, juce::jmax (w - 4, 0), captionHeight);
    g.setColour (findColour (StyleSheet::darkAccentColourId));
    g.fillRoundedRectangle (caption.toFloat(), 4.0f);

    g.setColour (findColour (StyleSheet::lightAccentColourId));
    g.setFont (juce::Font (10.0f, juce::Font::italic));
    g.drawText (juce::String (panelName).toUpperCase(), caption, juce::Justification::centred, true);
}
