#include "library/LibraryManager.h"
#include "screens/LibraryView.h"
#include "support/MessagePump.h"
#include "support/UserFolders.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A library of n entries: presets spread over 20 packs, samples and tracks over n / 10
        artists each, and 20 effects. Every entry carries the keys a real one has. */
    struct BigLibrary
    {
        explicit BigLibrary (int n)
        {
            for (int p = 0; p < 20; ++p)
                sources.packs.appendChild (juce::ValueTree ("pack").setProperty ("name", "Pack " + juce::String (p), nullptr), nullptr);

            const auto third = n / 3;
            const auto artists = juce::jmax (1, n / 10);

            for (int i = 0; i < third; ++i)
            {
                juce::ValueTree preset ("Preset");
                preset.setProperty ("name", "Preset " + juce::String (i), nullptr)
                    .setProperty ("preset_name", "Preset " + juce::String (i), nullptr)
                    .setProperty ("path", "/home/u/Presets/VW Padmira/Pack/Preset " + juce::String (i) + ".fx", nullptr)
                    .setProperty ("pack", "Pack " + juce::String (i % 21), nullptr)
                    .setProperty ("id", i, nullptr);
                sources.presets.appendChild (preset, nullptr);
            }

            for (int i = 0; i < n - 2 * third; ++i)
                sources.samples.appendChild (entry ("Sample", i, artists), nullptr);

            for (int i = 0; i < third; ++i)
                sources.tracks.appendChild (entry ("Track", i, artists), nullptr);

            for (int e = 0; e < 20; ++e)
            {
                juce::PluginDescription d;
                d.name = "Effect " + juce::String (e);
                d.pluginFormatName = "VST3";
                d.fileOrIdentifier = "/plugins/Effect" + juce::String (e) + ".vst3";
                sources.plugins.add (d);
            }
        }

        static juce::ValueTree entry (const char* type, int i, int artists)
        {
            juce::ValueTree e (type);
            e.setProperty ("title", juce::String (type) + " " + juce::String (i), nullptr)
                .setProperty ("path", "/home/u/Samples/Artist/" + juce::String (i) + ".wav", nullptr)
                .setProperty ("artist", "Artist " + juce::String (i % artists), nullptr)
                .setProperty ("id", 10000 + i, nullptr);
            return e;
        }

        LibraryView::FolderSources sources { true, juce::ValueTree ("presets"), juce::ValueTree ("packs"), true, juce::ValueTree ("Samples"), juce::ValueTree ("Tracks"), {} };
    };

    /** The folders a library change message builds from copies of every entry. */
    void rebuildLibraryTree (benchmark::State& state)
    {
        const BigLibrary library ((int) state.range (0));

        for (auto _ : state)
            benchmark::DoNotOptimize (LibraryView::buildFolders (library.sources));

        state.SetComplexityN (state.range (0));
    }

    /** The artist grouping done literally, each entry looking for its group among all groups made
        so far, for comparison with the indexed grouping that rebuildLibraryTree measures. */
    void groupByArtistOneByOne (benchmark::State& state)
    {
        const BigLibrary library ((int) state.range (0) * 3);

        for (auto _ : state)
        {
            juce::ValueTree folder ("Samples");

            for (const auto& entry : library.sources.samples)
            {
                auto group = folder.getChildWithProperty ("artist", entry["artist"]);

                if (! group.isValid())
                {
                    group = juce::ValueTree ("Artist").setProperty ("artist", entry["artist"], nullptr);
                    folder.appendChild (group, nullptr);
                }

                group.appendChild (entry.createCopy(), nullptr);
            }

            benchmark::DoNotOptimize (folder);
        }

        state.SetComplexityN (state.range (0));
    }

    /** The filtered copy of those folders for a text that one entry in ten holds. */
    void filterLibraryTree (benchmark::State& state)
    {
        const BigLibrary library ((int) state.range (0));
        const auto folders = LibraryView::buildFolders (library.sources);

        for (auto _ : state)
        {
            for (const auto& folder : folders)
            {
                juce::ValueTree found (folder.getType());
                LibraryView::filterBranch (folder, "7", found);
                benchmark::DoNotOptimize (found);
            }
        }

        state.SetComplexityN (state.range (0));
    }
    /** What a library change message costs the view: its refresh over the shared library's n
        samples and tracks, with one artist group open and a row selected. */
    void refreshLibraryView (benchmark::State& state)
    {
        // The library writes its files into the user's folder: the view's benchmark runs only in
        // a temporary HOME with a display.
        if (! inTemporaryHome())
        {
            state.SkipWithError ("run through tests/support/run-test --gui, which gives a temporary HOME and a display");
            return;
        }

        juce::SharedResourcePointer<MySharedData> sharedData;
        auto& library = sharedData->getLibraryManager();
        pumpMessagesUntil ([&] { return ! library.isLoading(); });

        // Half samples, half tracks: n entries in all.
        const BigLibrary big ((int) state.range (0) * 3 / 2);
        library.samplesTree.copyPropertiesAndChildrenFrom (big.sources.samples, nullptr);
        library.tracksTree.copyPropertiesAndChildrenFrom (big.sources.tracks, nullptr);
        pumpMessagesFor (50);

        {
            LibraryView view (nullptr);
            view.setSize (300, 600);
            auto* samples = view.getShownRoot()->getSubItem (0);
            samples->setOpen (true);
            samples->getSubItem (0)->setOpen (true);
            samples->getSubItem (0)->getSubItem (0)->setSelected (true, true);

            for (auto _ : state)
                view.refresh();
        }

        library.samplesTree.removeAllChildren (nullptr);
        library.tracksTree.removeAllChildren (nullptr);
        pumpMessagesFor (50);
        state.SetComplexityN (state.range (0));
    }
} // namespace

BENCHMARK (refreshLibraryView)->Arg (1000)->Arg (5000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (rebuildLibraryTree)->Arg (1000)->Arg (5000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (groupByArtistOneByOne)->Arg (1000)->Arg (5000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (filterLibraryTree)->Arg (1000)->Arg (5000)->Arg (10000)->Unit (benchmark::kMillisecond)->Complexity();
