#include "platform/CheckedXmlWriter.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A preset at the preset files' size bound: its state as hex, and metadata of text beyond
        ASCII, which is written as references. */
    juce::XmlElement largestPreset()
    {
        juce::XmlElement preset ("Preset");
        preset.setAttribute ("comments", juce::String::repeatedString (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac "), 100'000));
        preset.setAttribute ("state", juce::String::repeatedString ("7f ", 5'000'000));
        preset.createNewChildElement ("asset")->setAttribute ("id", 7);
        return preset;
    }
} // namespace

static void CheckedXmlWriter_LargestPreset (benchmark::State& state)
{
    const auto preset = largestPreset();

    for (auto _ : state)
        benchmark::DoNotOptimize (CheckedXmlWriter::toString (preset, {}));
}

BENCHMARK (CheckedXmlWriter_LargestPreset)->Unit (benchmark::kMillisecond);
