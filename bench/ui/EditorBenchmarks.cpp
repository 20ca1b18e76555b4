#include "core/Padmira_AP.h"
#include "support/FakeMidiDevices.h"
#include "ui/AP_Editor.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A panel of the instrument's design size with something to draw. */
    struct SizedPanel : public juce::Component
    {
        SizedPanel() { setSize (550, 570); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkslategrey);
            g.setColour (juce::Colours::white);

            for (int i = 0; i < 64; ++i)
                g.fillRoundedRectangle ((float) (20 + (i % 8) * 64), (float) (40 + (i / 8) * 64), 56.0f, 56.0f, 6.0f);
        }
    };

    /** Opening the editor: building it at the default size (nothing stored: the panel's size)
        and painting its first frame into an image, then closing it, which stores its settings.
    */
    void editorBuildAndFirstFrame (benchmark::State& state)
    {
        FakeMidiDevices devices;
        Padmira_AP processor;
        AP_Editor::setDisplayAreaSource ([] { return juce::Array<juce::Rectangle<int>> { juce::Rectangle<int> (0, 0, 1920, 1040) }; });

        for (auto _ : state)
        {
            AP_Editor editor (new SizedPanel(), &processor);
            auto frame = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            benchmark::DoNotOptimize (frame.getPixelAt (1, 1));
        }

        AP_Editor::setDisplayAreaSource (nullptr);
        state.SetLabel ("550 x 570 panel, software renderer");
    }
}

BENCHMARK (editorBuildAndFirstFrame)->Unit (benchmark::kMillisecond);
