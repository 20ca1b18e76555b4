#include "web/JsonToJuceReader.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    juce::String searchRow (int i)
    {
        juce::MemoryOutputStream row;
        row << "{\"id\": " << i << ", \"name\": \"Preset " << i << "\", \"preset_name\": \"Preset " << i
            << "\", \"pack\": \"Factory Pack\", \"pack_id\": 3, \"producer\": \"Varnwell\", \"price\": 1.99, \"owned\": "
            << (i % 2) << ", \"tags\": [\"lead\", \"bright\", \"pad\"], \"download_link\": \"/presets/download_preset/?id=" << i
            << "\", \"userId\": 17, \"comments\": \"A preset with a longer description text in it.\"}";
        return row.toString();
    }

    // Rows of search results up to the given size, each followed by a comma.
    juce::String searchRows (int bytes)
    {
        juce::MemoryOutputStream rows;

        for (int i = 0; (int) rows.getDataSize() < bytes; ++i)
            rows << searchRow (i) << ",";

        return rows.toString();
    }

    // About 1 MB shaped like a page of preset search results.
    const juce::String& searchReply()
    {
        static const auto text = "{\"pagination\": {\"page\": 1, \"pages\": 40}, \"presets\": [" + searchRows (1024 * 1024) + searchRow (0) + "]}";
        return text;
    }

    // 100 000 numbers in one array (200 KB): more properties than one tree may take, refused.
    const juce::String& flatArrayReply()
    {
        static const auto text = "[" + juce::String::repeatedString ("0,", 99999) + "0]";
        return text;
    }

    const juce::String& widestArray()
    {
        static const auto text = "[" + juce::String::repeatedString ("0,", JsonToJuceReader::maxEntries - 1) + "0]";
        return text;
    }

    const juce::String& deepestChain()
    {
        static const auto text = [] {
            const auto depth = JsonToJuceReader::maxNesting - 1;
            return juce::String::repeatedString ("[", depth) + "1" + juce::String::repeatedString ("]", depth);
        }();

        return text;
    }

    // 100 of the widest arrays (200 KB): the tree searches a node's properties one by one, so
    // this costs it far more than reading; refused.
    const juce::String& wideArraysReply()
    {
        static const auto text = "[" + juce::String::repeatedString (widestArray() + ",", 99) + widestArray() + "]";
        return text;
    }

    // 400 of the deepest chains (200 KB): every child tells each node above it when added and
    // when the tree is released, so this too costs the tree far more than reading; refused.
    const juce::String& deepReply()
    {
        static const auto text = "[" + juce::String::repeatedString (deepestChain() + ",", 399) + deepestChain() + "]";
        return text;
    }

    // As many copies of a costly part as the reader accepts among about 200 KB of search rows.
    juce::String costliestAccepted (const juce::String& costly)
    {
        const auto rows = searchRows (200 * 1024);
        juce::String accepted;

        for (int copies = 0;; ++copies)
        {
            const auto text = "[" + juce::String::repeatedString (costly + ",", copies) + rows + "{}]";
            juce::ValueTree tree ("response");

            if (! JsonToJuceReader().parse (text, tree))
                return accepted;

            accepted = text;
        }
    }

    const juce::String& wideArraysAcceptedReply()
    {
        static const auto text = costliestAccepted (widestArray());
        return text;
    }

    const juce::String& deepAcceptedReply()
    {
        static const auto text = costliestAccepted (deepestChain());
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
            case 4:
                return wideArraysAcceptedReply();
            case 5:
                return deepAcceptedReply();
            default:
                return searchReply();
        }
    }

    void nameReply (benchmark::State& state)
    {
        const char* names[] = { "search page", "flat array", "wide arrays", "deep nesting",
                                "wide arrays accepted", "deep nesting accepted" };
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

BENCHMARK (jsonParseAlone)->DenseRange (0, 5)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonToValueTree)->DenseRange (0, 5)->Unit (benchmark::kMillisecond);
BENCHMARK (jsonToValueTreeRatio)->DenseRange (0, 5)->Unit (benchmark::kMillisecond);
