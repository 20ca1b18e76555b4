#include "library/PackInstaller.h"

#include <benchmark/benchmark.h>

namespace
{
    /** A pack of n small presets spread over ten folders, with the base and presets folders it
        installs into, in the temporary folder (on the disk, as a user's presets are). */
    class PresetPack
    {
    public:
        explicit PresetPack (int count)
        {
            juce::ZipFile::Builder builder;
            const juce::String preset = juce::String::repeatedString ("padmira preset ", 40);

            for (int i = 0; i < count; ++i)
                builder.addEntry (new juce::MemoryInputStream (preset.toRawUTF8(), preset.getNumBytesAsUTF8(), true), 0,
                                  "Presets/Bench/Pack " + juce::String (i % 10) + "/Preset " + juce::String (i) + ".fx",
                                  juce::Time::getCurrentTime());

            presets.createDirectory();
            juce::FileOutputStream out (archive);
            builder.writeToStream (out, nullptr);
        }

        ~PresetPack() { root.deleteRecursively(); }

        const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("padmira-pack-bench", {}, false);
        const juce::File archive = root.getChildFile ("pack.zip");
        const juce::File base = root.getChildFile ("base");
        const juce::File presets = base.getChildFile ("Presets");
    };

    /** Installs a pack of n presets into empty folders, as a first download does. */
    void packInstall (benchmark::State& state)
    {
        const PresetPack pack ((int) state.range (0));

        for (auto _ : state)
        {
            state.PauseTiming();
            pack.presets.deleteRecursively();
            pack.presets.createDirectory();
            state.ResumeTiming();

            if (PackInstaller::install (pack.archive, pack.base, pack.presets).failed())
                state.SkipWithError ("the pack did not install");
        }

        state.SetItemsProcessed (state.iterations() * state.range (0));
    }
} // namespace

BENCHMARK (packInstall)->Arg (2000)->Unit (benchmark::kMillisecond)->UseRealTime();
