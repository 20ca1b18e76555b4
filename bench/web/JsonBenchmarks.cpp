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

    // 100 000 numbers in one array (200 KB): more properties than one tree may take, refused.
    const juce::String& flatArrayReply()
    {
        static const auto text = "[" + juce::String::repeatedString ("0,", 99999) + "0]";
        return text;
    }

    // The widest arrays the reader accepts, 100 of them (200 KB).
    const juce::String& wideArraysReply()
    {
        static const auto text = [] {
            const auto one = "[" + juce::String::repeatedString ("0,", JsonToJuceReader::maxEntries - 1) + "0]";
            return "[" + juce::String::repeatedString (one + ",", 99) + one + "]";
        }();

        return text;
    }

    // Nested as deep as the reader accepts, many times over: subtrees attached below deep parents.
    const juce::String& deepReply()
    {
        static const auto text = [] {
            const auto depth = JsonToJuceReader::maxNesting - 1;
            const auto one = juce::String::repeatedString ("[", depth) + "1" + juce::String::repeatedString ("]", depth);
            return "[" + juce::String::repeatedString (one + ",", 399) + one + "]";
        }();

        return text;
    }

    const juce::String& replyFor (const benchmark::State& state)
    {
        switch (state.range (0))
        {
            case 1:
                return flatArrayReply();
            case 2:
                return wideArraysReply();
            case 3:
                return deepReply();
            default:
                return searchReply();
        }
    }

    void nameReply (benchmark::State& state)
    {
        const char* names[] = { "search page", "flat array", "wide arrays", "deep nesting" };
        state.SetLabel (names[state.range (0)]);
        state.SetBytesProcessed (state.iterations() * replyFor (state).getNumBytesAsUTF8());
    }

    void jsonParseAlone (benchmark::State& state)
    {
        const auto& reply = replyFor (state);

        for (auto _ : state)
            benchmark::DoNotOptimize (juce::JSON::parse (reply));

        nameReply (state);
    }

    void jsonToValueTree (benchmark::State& state)
    {
        const auto& reply = replyFor (state);

        for (auto _ : state)
        {
            juce::ValueTree tree ("response");
            benchmark::DoNotOptimize (JsonToJuceReader().parse (reply, tree));
        }

        nameReply (state);
    }

    // Both conversions in turn, so the ratio compares like with like; the goal is below 1.5 for
    // the search page and below 2 for the other shapes. "release" is the part of the ratio that
    // the framework spends letting go of the finished tree: a value tree tells every node below
    // a removed child that its parent changed, so a tree of depth d costs about d times its
    // node count to release, whatever built it.
    void jsonToValueTreeRatio (benchmark::State& state)
    {
        const auto& reply = replyFor (state);
        double readerSeconds = 0.0, parseSeconds = 0.0, releaseSeconds = 0.0;

        for (auto _ : state)
        {
            using Clock = std::chrono::steady_clock;

            auto start = Clock::now();
            benchmark::DoNotOptimize (juce::JSON::parse (reply));
            parseSeconds += std::chrono::duration<double> (Clock::now() - start).count();

            start = Clock::now();
            juce::ValueTree tree ("response");
            benchmark::DoNotOptimize (JsonToJuceReader().parse (reply, tree));
            const auto built = Clock::now();
            tree = {};
            const auto released = Clock::now();
            readerSeconds += std::chrono::duration<double> (released - start).count();
            releaseSeconds += std::chrono::duration<double> (released - built).count();
        }

        state.counters["ratio"] = readerSeconds / parseSeconds;
        state.counters["release"] = releaseSeconds / parseSeconds;
        nameReply (state);
    }
} // namespace

BENCHMARK (jsonParseAlone)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonToValueTree)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonToValueTreeRatio)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
