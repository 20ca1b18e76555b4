/*
 * Measures one full software repaint of the PadmiraGrid at 550 by 550 with every pad parameter at
 * full value, drawn into an off-screen ARGB image. The style sheet is made the default look and
 * feel, with its colour scheme set, before the grid is built.
 */
#include "core/PadmiraGrid.h"
#include "core/Padmira_AP.h"
#include "support/FakeMidiDevices.h"
#include "ui/StyleSheet.h"

#include <benchmark/benchmark.h>

namespace
{
    /** One repaint of the on-screen grid at the editor's size with all 64 pads held, the most
        the grid ever draws: every pad flashes.
    */
    void gridRepaintAllPadsLit (benchmark::State& state)
    {
        // Installs a StyleSheet only when none is the default yet, so a later run reuses the same
        // one.
        if (StyleSheet::getDefault() == nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());

        StyleSheet::getDefault()->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);

        FakeMidiDevices devices;
        Padmira_AP processor;
        PadmiraGrid grid (processor);
        grid.setSize (550, 550);

        for (auto* pad : processor.padParams)
            pad->setNormalisedValue (1.0, 0.0);

        juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            grid.paintEntireComponent (g, true);
            benchmark::ClobberMemory();
        }

        // Pads are set back to zero once timing ends.
        for (auto* pad : processor.padParams)
            pad->setNormalisedValue (0.0, 0.0);

        state.SetLabel ("550 x 550, 64 pads lit, 32 edge buttons");
    }
}

BENCHMARK (gridRepaintAllPadsLit)->Unit (benchmark::kMicrosecond);
