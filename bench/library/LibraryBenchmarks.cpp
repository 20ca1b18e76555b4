#include "library/LibraryManager.h"
#include "library/ValueTreeSorter.h"
#include "support/MessagePump.h"
#include "support/UserFolders.h"
#include "ui/StyleSheet.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    /** A folder of n short generated WAV files spread over ten sub-folders, in the temporary
        folder. */
    class AudioFolder
    {
    public:
        explicit AudioFolder (int count)
        {
            juce::WavAudioFormat wav;
            juce::AudioBuffer<float> sound (1, 800);
            sound.clear();

            for (int i = 0; i < count; ++i)
            {
                const auto file = root.getChildFile (juce::String (i % 10)).getChildFile ("Clip " + juce::String (i) + ".wav");
                file.getParentDirectory().createDirectory();
                auto out = file.createOutputStream();
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 8000, 1, 16, {}, 0));

                if (writer != nullptr)
                {
                    out.release();
                    writer->writeFromAudioSampleBuffer (sound, 0, sound.getNumSamples());
                }
            }
        }

        ~AudioFolder() { root.deleteRecursively(); }

        const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("padmira-scan-bench", {}, false);
    };

    /** A whole folder scan of n files (tags off), on the scanner thread, until it has ended. */
    void folderScan (benchmark::State& state)
    {
        // The library writes its files into the user's folder and the scan shows notices: the
        // benchmark runs only in a temporary HOME with a display.
        if (! inTemporaryHome())
        {
            state.SkipWithError ("run through tests/support/run-test --gui, which gives a temporary HOME and a display");
            return;
        }

        // The notices paint with the product's look-and-feel, as the shared data installs it.
        if (StyleSheet::getDefault() == nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());

        const AudioFolder folder ((int) state.range (0));
        LibraryManager library;
        pumpMessagesUntil ([&] { return ! library.isLoading(); });

        for (auto _ : state)
        {
            state.PauseTiming();
            library.samplesTree.removeAllChildren (nullptr);
            state.ResumeTiming();

            library.addFolderAndScan (folder.root);
            pumpMessagesUntil ([&] { return ! library.isScanning(); }, 600000);
        }

        if (library.samplesTree.getNumChildren() != state.range (0))
            state.SkipWithError ("the scan did not add every file");

        state.SetItemsProcessed (state.iterations() * state.range (0));
        state.SetComplexityN (state.range (0));
    }

    /** Sorting 10 000 library rows by artist in natural order. */
    void sortRows (benchmark::State& state)
    {
        juce::Random random (7);
        juce::ValueTree rows ("Samples");

        for (int i = 0; i < state.range (0); ++i)
            rows.appendChild (juce::ValueTree ("Sample").setProperty ("artist", "Track " + juce::String (random.nextInt (100000)), nullptr), nullptr);

        ValueTreeSorter sorter;
        sorter.setSortProperty ("artist", true);

        for (auto _ : state)
        {
            state.PauseTiming();
            auto copy = rows.createCopy();
            state.ResumeTiming();

            copy.sort (sorter, nullptr, true);
            benchmark::DoNotOptimize (copy);
        }

        state.SetItemsProcessed (state.iterations() * state.range (0));
    }
} // namespace

BENCHMARK (folderScan)->Arg (500)->Arg (1000)->Arg (2000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN)->UseRealTime();
BENCHMARK (sortRows)->Arg (10000)->Unit (benchmark::kMillisecond);
