#include "web/JsonToJuceReader.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    // About 1 MB shaped like a page of preset search results.
    const juce::String& searchReply()
    {
        static const auto text = [] {
            juce::MemoryOutputStream rows;

            for (int i = 0; rows.getDataSize() < 1024 * 1024; ++i)
            {
                if (i > 0)
                    rows << ",";

                rows << "{\"id\": " << i << ", \"name\": \"Preset " << i << "\", \"preset_name\": \"Preset " << i
                     << "\", \"pack\": \"Factory Pack\", \"pack_id\": 3, \"producer\": \"Varnwell\", \"price\": 1.99, \"owned\": "
                     << (i % 2) << ", \"tags\": [\"lead\", \"bright\", \"pad\"], \"download_link\": \"/presets/download_preset/?id=" << i
                     << "\", \"userId\": 17, \"comments\": \"A preset with a longer description text in it.\"}";
            }

            return "{\"pagination\": {\"page\": 1, \"pages\": 40}, \"presets\": [" + rows.toString() + "]}";
        }();

        return text;
    }

    void jsonParseAlone (benchmark::State& state)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (juce::JSON::parse (searchReply()));

        state.SetBytesProcessed (state.iterations() * searchReply().getNumBytesAsUTF8());
    }

    void jsonToValueTree (benchmark::State& state)
    {
        for (auto _ : state)
        {
            juce::ValueTree tree ("response");
            benchmark::DoNotOptimize (JsonToJuceReader().parse (searchReply(), tree));
        }

        state.SetBytesProcessed (state.iterations() * searchReply().getNumBytesAsUTF8());
    }

    // Both conversions in turn, so the ratio compares like with like; the goal is below 1.5.
    void jsonToValueTreeRatio (benchmark::State& state)
    {
        double readerSeconds = 0.0, parseSeconds = 0.0;

        for (auto _ : state)
        {
            using Clock = std::chrono::steady_clock;

            auto start = Clock::now();
            benchmark::DoNotOptimize (juce::JSON::parse (searchReply()));
            parseSeconds += std::chrono::duration<double> (Clock::now() - start).count();

            start = Clock::now();
            juce::ValueTree tree ("response");
            benchmark::DoNotOptimize (JsonToJuceReader().parse (searchReply(), tree));
            tree = {};
            readerSeconds += std::chrono::duration<double> (Clock::now() - start).count();
        }

        state.counters["ratio"] = readerSeconds / parseSeconds;
    }
} // namespace

BENCHMARK (jsonParseAlone)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonToValueTree)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonToValueTreeRatio)->Unit (benchmark::kMillisecond);
