#include "core/PresetFile.h"
#include "core/PresetFolderScan.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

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
            juce::Array<juce::File> skipped;
            PresetFolderScan::find (folder.root, nullptr, found, skipped);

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
        juce::Array<juce::File> skipped;
        PresetFolderScan::find (folder.root, nullptr, found, skipped);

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

namespace
{
    /** Preset files from outside, each within every other bound of one document, with as many
        different element names as given, none shared with another file: every name is new to
        the framework's name pool. */
    class ManyNamesFolder
    {
    public:
        ManyNamesFolder (int count, int namesPerFile)
        {
            root.createDirectory();

            for (int i = 0; i < count; ++i)
            {
                juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset name=\"Many " + juce::String (i) + "\">");
                text.preallocateBytes ((size_t) namesPerFile * 14);
                const auto prefix = "f" + juce::String (i) + "n";

                for (int n = 0; n < namesPerFile; ++n)
                    text << "<" << prefix << juce::String::toHexString (n) << "/>";

                root.getChildFile ("Many " + juce::String (i) + PresetFile::extension).replaceWithText (text + "</Preset>");
            }
        }

        ~ManyNamesFolder() { root.deleteRecursively(); }

        const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("padmira-many-names-bench", {}, false);
    };

    struct ScanFigures
    {
        double seconds = 0.0, longestIdentifierMs = 0.0;
        int read = 0, skipped = 0;
    };

    /** The scan on a thread of its own, as the program runs it, while this thread makes a new
        identifier every millisecond, as the message thread does. */
    ScanFigures scanWhileMakingIdentifiers (const juce::File& folder)
    {
        ScanFigures figures;
        std::atomic<bool> done { false };
        juce::Array<juce::File> skipped;
        PresetFolderScan::Found found;
        const auto start = juce::Time::getMillisecondCounterHiRes();

        std::thread scan ([&] {
            PresetFolderScan::find (folder, nullptr, found, skipped);
            done = true;
        });

        for (int probe = 0; ! done.load(); ++probe)
        {
            const auto before = juce::Time::getMillisecondCounterHiRes();
            const juce::Identifier made ("probe" + juce::String (probe));
            figures.longestIdentifierMs = juce::jmax (figures.longestIdentifierMs, juce::Time::getMillisecondCounterHiRes() - before);
            benchmark::DoNotOptimize (made);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        scan.join();
        figures.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        figures.read = found.size();
        figures.skipped = skipped.size();
        return figures;
    }

    /** The same in a child process: the names the scan brings into the pool, and the bound it
        may reach, go with the child, and the benchmarks after it read their names as ever. */
    std::optional<ScanFigures> firstScanInChildProcess (const juce::File& folder)
    {
        int channel[2];

        if (::pipe (channel) != 0)
            return std::nullopt;

        const auto child = ::fork();

        if (child == 0)
        {
            ::close (channel[0]);
            const auto figures = scanWhileMakingIdentifiers (folder);
            const auto written = ::write (channel[1], &figures, sizeof (figures));
            ::_exit (written == (ssize_t) sizeof (figures) ? 0 : 1);
        }

        ::close (channel[1]);
        ScanFigures figures;
        const auto received = child > 0 ? ::read (channel[0], &figures, sizeof (figures)) : 0;
        ::close (channel[0]);

        int status = 0;

        if (child > 0)
            ::waitpid (child, &status, 0);

        return received == (ssize_t) sizeof (figures) ? std::optional<ScanFigures> (figures) : std::nullopt;
    }

    /** The first scan of such files, and the longest wait for an identifier meanwhile: files of
        24570 names each (as many as the parser took before names had a bound of their own), and
        files within a document's bound on names, of which the first few are read. */
    void firstScanOfFilesWithManyNames (benchmark::State& state)
    {
        const ManyNamesFolder folder ((int) state.range (0), (int) state.range (1));

        for (auto _ : state)
        {
            const auto figures = firstScanInChildProcess (folder.root);

            if (! figures.has_value())
            {
                state.SkipWithError ("the scan's process gave no figures");
                break;
            }

            state.SetIterationTime (figures->seconds);
            state.counters["read"] = figures->read;
            state.counters["skipped"] = figures->skipped;
            state.counters["longest_identifier_ms"] = figures->longestIdentifierMs;
        }
    }
}

BENCHMARK (firstScan)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
BENCHMARK (rescanMerge)->Arg (1000)->Arg (4000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN);
BENCHMARK (firstScanOfFilesWithManyNames)->Args ({ 1, 24570 })->Args ({ 5, 24570 })->Args ({ 40, 24570 })->Args ({ 40, 4000 })->Iterations (1)->Unit (benchmark::kMillisecond)->UseManualTime();
