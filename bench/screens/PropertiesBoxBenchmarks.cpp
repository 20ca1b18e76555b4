#include "screens/PropertiesBox.h"
#include "ui/StyleSheet.h"

#include <benchmark/benchmark.h>

namespace
{
    /** One paint of the preset browser's details box showing a row whose field (0: tags,
        1: description, 2: title) holds 10 MB of a reply's text. */
    void paintDetailsOfAReplyWithATenMegabyteField (benchmark::State& state)
    {
        if (StyleSheet::getDefault() == nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());

        const char* fields[] { "tags", "comments", "preset_name" };
        juce::ValueTree row ("object");
        row.setProperty ("userId", -1, nullptr);
        row.setProperty (fields[state.range (0)], juce::String::repeatedString ("warm lead pad ", 10 * 1024 * 1024 / 14), nullptr);

        PropertiesBox box (row);
        box.setSize (300, 400);
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            box.paint (g);
        }
    }
} // namespace

BENCHMARK (paintDetailsOfAReplyWithATenMegabyteField)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
