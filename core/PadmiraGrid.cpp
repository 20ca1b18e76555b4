/*
 * Builds the on-screen grid from the processor's parameter lists and lays it out in square cells.
 * resized places the edge buttons around the outer ring and the pads eight to a row inside it.
 * Cell size comes from the width alone. A change message runs the layout again.
 */
#include "core/PadmiraGrid.h"
#include "core/Padmira_AP.h"
#include "ui/StyleSheet.h"

PadmiraGrid::PadmiraGrid (Padmira_AP& processorToShow)
    : processor (processorToShow)
{
    setComponentID (componentName);
    setName (componentName);
    setInterceptsMouseClicks (true, true);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    for (auto* param : processor.padParams)
    {
        auto* pad = padButtons.add (new PX_Button (param));
        // Starts at the last fade step, so a pad first paints at rest and not mid-fade.
        pad->glowCount = PX_Button::fadeSteps;

        // A press plays the pad and the release ends it, like the controller's pad; the
        // parameter stays momentary after the panel closes.
        pad->setMomentary();
        addAndMakeVisible (pad);
    }

    for (int k = 0; k < Padmira_AP::numEdgeButtons; ++k)
    {
        addEdgeButton (topButtons, processor.topParams);
        addEdgeButton (leftButtons, processor.leftParams);
        addEdgeButton (bottomButtons, processor.bottomParams);
        addEdgeButton (rightButtons, processor.rightParams);
    }

    resized();
    setSize (400, 400);
}

PadmiraGrid::~PadmiraGrid() = default;

void PadmiraGrid::addEdgeButton (juce::OwnedArray<VW_Button>& buttons, const juce::OwnedArray<MidiParam>& params)
{
    // The next parameter is the one at the list's current button count.
    auto* button = buttons.add (new VW_Button (params[buttons.size()]));
    addAndMakeVisible (button);
    button->setStyle (3);
    button->setColour (StyleSheet::controlColourId, juce::Colours::transparentBlack);
}

void PadmiraGrid::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At a width of 400 a cell is 40. Top button 0 then sits at x 40, and pad 9 sits at (80, 80).
    const auto cell = w / cellsPerSide;

    for (int k = 0; k < Padmira_AP::numEdgeButtons; ++k)
    {
        const auto along = (k + 1) * cell;
        topButtons[k]->setBounds (along, 0, cell, cell);
        bottomButtons[k]->setBounds (along, h - cell, cell, cell);
        leftButtons[k]->setBounds (0, along, cell, cell);
        rightButtons[k]->setBounds (w - cell, along, cell, cell);
    }

    for (int i = 0; i < padButtons.size(); ++i)
        padButtons[i]->setBounds ((i % 8 + 1) * cell, (i / 8 + 1) * cell, cell, cell);

    repaint();
}
