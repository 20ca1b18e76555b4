#include "core/PresetFile.h"
#include "core/PresetFolderScan.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A plug-in preset folder of n ".fx" files in a temporary folder, half of them in pack
        folders where they belong (so a scan moves nothing and every run sees the same folder),
        each with a state of about 3 kB as the product writes it.
    */
    class PresetFolder
    {
    public:
        explicit PresetFolder (int count)
        {
            root.createDirectory();
            juce::Random random (count);
            juce::MemoryBlock state (1024);

            for (size_t i = 0; i < state.getSize(); ++i)
                state[i] = (char) random.nextInt (256);

            const auto stateText = PresetFile::stateToText (state);

            for (int i = 0; i < count; ++i)
            {
                const auto name = "Preset " + juce::String (i);
                const auto pack = i % 2 == 0 ? juce::String ("Pack ") + juce::String (i % 20) : juce::String();

                juce::ValueTree preset (PresetFile::rootType);
                preset.appendChild (juce::ValueTree ("asset").setProperty ("id", i, nullptr), nullptr);
                preset.setProperty ("name", name, nullptr)
                    .setProperty ("pack", pack, nullptr)
                    .setProperty ("product_name", "VW Padmira", nullptr)
                    .setProperty ("product_version", "6.85", nullptr)
                    .setProperty ("price", 2, nullptr)
                    .setProperty ("id", i, nullptr)
                    .setProperty (PresetFile::stateKey, stateText, nullptr);

                const auto folder = pack.isEmpty() ? root : root.getChildFile (pack);
                PresetFile::write (PresetFile::fileFor (folder, name), preset);
            }
        }

        ~PresetFolder() { root.deleteRecursively(); }

        const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("padmira-preset-bench", {}, false);
    };

    /** A first scan: the files read, then merged into an empty library entry list. */
    void firstScan (benchmark::State& state)
    {
        const PresetFolder folder ((int) state.range (0));

        for (auto _ : state)
        {
            PresetFolderScan::Found found;
            juce::Array<juce::File> unreadable;
            PresetFolderScan::find (folder.root, nullptr, found, unreadable);

            juce::ValueTree presets ("VW Padmira");
            juce::StringArray names;
            PresetFolderScan::merge (found, presets, names);
            benchmark::DoNotOptimize (names.size());
        }

        state.SetComplexityN (state.range (0));
    }

    /** The merge of a later scan, on the message thread: every entry is there already. */
    void rescanMerge (benchmark::State& state)
    {
        const PresetFolder folder ((int) state.range (0));
        PresetFolderScan::Found found;
        juce::Array<juce::File> unreadable;
        PresetFolderScan::find (folder.root, nullptr, found, unreadable);

        juce::ValueTree presets ("VW Padmira");
        juce::StringArray names;
        PresetFolderScan::merge (found, presets, names);

        for (auto _ : state)
        {
            PresetFolderScan::merge (found, presets, names);
            benchmark::DoNotOptimize (presets.getNumChildren());
        }

        state.SetComplexityN (state.range (0));
    }
}

BENCHMARK (firstScan)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
BENCHMARK (rescanMerge)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
