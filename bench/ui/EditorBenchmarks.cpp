#include "core/Padmira_AP.h"
#include "support/FakeMidiDevices.h"
#include "ui/AP_Editor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** Opening the editor: building it around a new instrument panel at the default size
        (nothing stored: the panel's size) and painting its first frame into an image, then
        closing it, which stores its settings.
    */
    void editorBuildAndFirstFrame (benchmark::State& state)
    {
        FakeMidiDevices devices;
        Padmira_AP processor;
        AP_Editor::setDisplayAreaSource ([] { return juce::Array<juce::Rectangle<int>> { juce::Rectangle<int> (0, 0, 1920, 1040) }; });

        for (auto _ : state)
        {
            AP_Editor editor (processor.createMainComponent(), &processor);
            auto frame = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            benchmark::DoNotOptimize (frame.getPixelAt (1, 1));
        }

        AP_Editor::setDisplayAreaSource (nullptr);
        state.SetLabel ("the instrument panel, 550 x 570, software renderer");
    }
}

BENCHMARK (editorBuildAndFirstFrame)->Unit (benchmark::kMillisecond);
