#include "core/ValueTreeFile.h"
#include "support/WideTree.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A file in the temporary folder holding a tree, deleted at the end. */
    class StoredTree
    {
    public:
        explicit StoredTree (const juce::MemoryBlock& bytes) { file.replaceWithData (bytes.getData(), bytes.getSize()); }

        ~StoredTree() { file.deleteFile(); }

        const juce::File file = juce::File::createTempFile ("tree");
    };

    /** A "Samples" category of n entries, each as the library's folder scan makes one. */
    juce::ValueTree samples (int n)
    {
        juce::ValueTree tree ("Samples");
        tree.setProperty ("UID", 10000 + n, nullptr);

        for (int i = 0; i < n; ++i)
        {
            const auto path = "/home/someone/Music/Sample Packs/Drums " + juce::String (i % 50) + "/Kick " + juce::String (i) + ".wav";
            juce::ValueTree entry ("Sample");

            for (const auto* key : { "title", "filename", "name" })
                entry.setProperty (key, "Kick " + juce::String (i), nullptr);

            for (const auto* key : { "path", "source", "originalFile" })
                entry.setProperty (key, path, nullptr);

            entry.setProperty ("artist", "Drums " + juce::String (i % 50), nullptr);
            entry.setProperty ("length", 1.25, nullptr);
            entry.setProperty ("duration", 1.25, nullptr);
            entry.setProperty ("album", "unknown", nullptr);
            entry.setProperty ("UID", 10000 + i, nullptr);
            tree.appendChild (entry, nullptr);
        }

        return tree;
    }

    juce::MemoryBlock bytesOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    /** n children, each of a type of its own. */
    juce::ValueTree mostNames (int n)
    {
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < n; ++i)
            tree.appendChild (juce::ValueTree ("t" + juce::String (i)), nullptr);

        return tree;
    }

    /** n small children of one type. */
    juce::ValueTree mostEntries (int n)
    {
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < n; ++i)
            tree.appendChild (juce::ValueTree ("e").setProperty ("v", i, nullptr), nullptr);

        return tree;
    }

    void read (benchmark::State& state, const juce::MemoryBlock& bytes)
    {
        const StoredTree stored (bytes);

        for (auto _ : state)
            benchmark::DoNotOptimize (ValueTreeFile::read (stored.file, {}, ValueTreeFile::libraryCategory));

        state.counters["bytes"] = (double) stored.file.getSize();
    }

    void readSamples (benchmark::State& state) { read (state, bytesOf (samples ((int) state.range (0)))); }
    void readWidest (benchmark::State& state) { read (state, wideTreeBytes ("Samples", (int) state.range (0))); }
    void readMostNames (benchmark::State& state) { read (state, bytesOf (mostNames ((int) state.range (0)))); }
    void readMostEntries (benchmark::State& state) { read (state, bytesOf (mostEntries ((int) state.range (0)))); }
}

// A library of up to 100,000 samples, then shapes that cost the framework's reader in each of
// its ways, up to and beyond the bounds (a file beyond one is refused).
BENCHMARK (readSamples)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
BENCHMARK (readWidest)->RangeMultiplier (4)->Range (1 << 8, 1 << 14)->Arg (200000)->Unit (benchmark::kMillisecond);
BENCHMARK (readMostNames)->RangeMultiplier (4)->Range (1 << 8, 1 << 14)->Unit (benchmark::kMillisecond);
BENCHMARK (readMostEntries)->RangeMultiplier (4)->Range (1 << 12, 1 << 22)->Unit (benchmark::kMillisecond);
