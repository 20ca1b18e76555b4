/*
 * Measures, with Google Benchmark, what the painting helpers cost and what a colour-scheme switch
 * costs. Every paint benchmark goes through paintWidget. paintWidget first makes sure a StyleSheet
 * is the default look-and-feel, then repaints one off-screen image per iteration at the width and
 * height given by the registered arguments.
 */
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

#include <benchmark/benchmark.h>

namespace
{
    StyleSheet& installedStyleSheet()
    {
        // A sheet that is already the default is reused, so later benchmarks in the same run
        // install no second one.
        if (auto* existing = StyleSheet::getDefault())
            return *existing;

        // Nothing here deletes the created sheet; it stays installed for the rest of the run.
        auto* created = new StyleSheet();
        juce::LookAndFeel::setDefaultLookAndFeel (created);
        return *created;
    }

    /** Paints one widget-sized component per iteration, as a repaint of an animated panel does. */
    template <typename PaintFunction>
    void paintWidget (benchmark::State& state, PaintFunction paint)
    {
        installedStyleSheet();
        juce::Component widget;
        // range(0) is the width and range(1) the height, e.g. Args({64, 24}) gives a 64 x 24
        // widget; the image is sized from the widget, not its position.
        widget.setBounds (40, 30, (int) state.range (0), (int) state.range (1));
        // The image is cleared once, before timing; each iteration draws over what the previous
        // one left.
        juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            // A fresh Graphics context per iteration, so creating it is part of the timed cost.
            juce::Graphics g (image);
            paint (g, widget);
            // Makes the painted pixels count as written, so the optimiser cannot drop the drawing.
            benchmark::ClobberMemory();
        }
    }

    void panelBackground (benchmark::State& state)
    {
        paintWidget (state, [] (juce::Graphics& g, juce::Component& c) { drawPanelBackground (g, c); });
    }

    void toggleBackground (benchmark::State& state)
    {
        paintWidget (state, [] (juce::Graphics& g, juce::Component& c) { drawToggleBackground (g, c, true, true); });
    }

    void bevelEdges (benchmark::State& state)
    {
        paintWidget (state, [] (juce::Graphics& g, juce::Component& c) { drawBevelEdges (g, c); });
    }

    void tintedPanel (benchmark::State& state)
    {
        paintWidget (state, [] (juce::Graphics& g, juce::Component& c) { drawTintedPanel (g, c.getLocalBounds().toFloat(), c.findColour (StyleSheet::controlColourId)); });
    }

    void colourSchemeChange (benchmark::State& state)
    {
        auto& styleSheet = installedStyleSheet();
        // Flipping light each iteration means no two consecutive calls pass the same scheme.
        auto light = false;

        for (auto _ : state)
        {
            styleSheet.setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), light, 0.1f);
            light = ! light;
        }
    }
}

BENCHMARK (panelBackground)->Args ({ 64, 24 })->Args ({ 400, 300 });
BENCHMARK (toggleBackground)->Args ({ 64, 24 })->Args ({ 200, 60 });
BENCHMARK (bevelEdges)->Args ({ 120, 24 })->Args ({ 400, 300 });
BENCHMARK (tintedPanel)->Args ({ 120, 60 })->Args ({ 400, 300 });
BENCHMARK (colourSchemeChange);
