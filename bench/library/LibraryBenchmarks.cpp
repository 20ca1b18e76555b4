#include "core/FolderLayout.h"
#include "core/SavingLock.h"
#include "core/ValueTreeFile.h"
#include "library/AudioTagReader.h"
#include "library/LibraryFileMerge.h"
#include "library/LibraryManager.h"
#include "library/ValueTreeSorter.h"
#include "support/MessagePump.h"
#include "support/ResidentMemory.h"
#include "support/ScannedSamples.h"
#include "support/UserFolders.h"
#include "ui/StyleSheet.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <thread>

namespace
{
    /** While it lives, tries a folder's saving lock every millisecond on a thread of its own,
        as another program would: the longest time it found the lock held (by a save of this
        program, which holds it within the program as well). */
    class LockHoldWatch
    {
    public:
        explicit LockHoldWatch (const juce::File& folder)
            : thread ([this, folder] {
                  double heldSince = -1;

                  while (! done)
                  {
                      const auto now = juce::Time::getMillisecondCounterHiRes();
                      const auto held = ! SavingLock (folder, 0).isHeld();

                      if (held && heldSince < 0)
                          heldSince = now;

                      if (! held && heldSince >= 0)
                      {
                          longest = juce::jmax (longest.load(), now - heldSince);
                          heldSince = -1;
                      }

                      std::this_thread::sleep_for (std::chrono::milliseconds (1));
                  }
              })
        {
        }

        ~LockHoldWatch() { stop(); }

        /** The longest hold seen, in milliseconds. */
        double stop()
        {
            done = true;

            if (thread.joinable())
                thread.join();

            return longest;
        }

    private:
        std::atomic<bool> done { false };
        std::atomic<double> longest { 0 };
        std::thread thread;
    };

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

namespace
{
/** An ID3v2.4 tag of one title frame as large as a tag may be, in the encoding of the
    argument (0 Latin-1, 1 UTF-16 with its mark, 2 UTF-16BE, 3 UTF-8), read from memory. Linear
    in the frame's bytes; goal: under 50 ms a tag. */
void id3TitleFrame (benchmark::State& state)
{
    const auto encoding = (int) state.range (0);
    const auto frameSize = (juce::uint32) AudioTagReader::maxTagBytes - 10;
    juce::MemoryOutputStream frame;
    frame.writeByte ((char) encoding);

    if (encoding == 1)
        frame.write ("\xff\xfe", 2);

    while (frame.getDataSize() + 2 <= frameSize)
    {
        if (encoding == 0)
            frame.writeByte ((char) 0xe9);
        else if (encoding == 1)
            frame.write ("\xe9\x00", 2);
        else if (encoding == 2)
            frame.write ("\x00\xe9", 2);
        else
            frame.write ("\xc3\xa9", 2);
    }

    const auto syncSafe = [] (juce::MemoryOutputStream& out, juce::uint32 size) {
        for (int shift = 21; shift >= 0; shift -= 7)
            out.writeByte ((char) ((size >> shift) & 0x7f));
    };

    juce::MemoryOutputStream tag;
    tag.write ("ID3\x04\x00\x00", 6);
    syncSafe (tag, (juce::uint32) frame.getDataSize() + 10);
    tag.write ("TIT2", 4);
    syncSafe (tag, (juce::uint32) frame.getDataSize());
    tag.writeShort (0);
    tag << frame.getMemoryBlock();
    const auto bytes = tag.getMemoryBlock();

    for (auto _ : state)
    {
        juce::MemoryInputStream in (bytes, false);
        const auto tags = AudioTagReader::readId3 (in);

        if (tags["TIT2"].isEmpty())
            state.SkipWithError ("no title read");

        benchmark::DoNotOptimize (tags);
    }

    state.SetBytesProcessed ((juce::int64) state.iterations() * (juce::int64) bytes.getSize());
}

/** A library of n samples as stored: the time to load it (the reader thread's run), what the
    loaded library holds in memory and the peak while loading, and the time to save it. */
void libraryOfSamples (benchmark::State& state)
{
    if (! inTemporaryHome())
    {
        state.SkipWithError ("run through tests/support/run-test --gui, which gives a temporary HOME and a display");
        return;
    }

    const auto numSamples = (int) state.range (0);
    {
        const auto samples = scannedSamples (numSamples);
        libraryFolder.createDirectory();
        juce::FileOutputStream out (LibraryManager::fileFor ("Samples"));
        out.setPosition (0);
        out.truncate();
        samples.writeToStream (out);
    }

    double peak = 0, resident = 0, saveMs = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto before = residentMegabytes ("VmRSS:");
        resetPeakMemory();
        state.ResumeTiming();

        auto library = std::make_unique<LibraryManager>();
        pumpMessagesUntil ([&] { return ! library->isLoading(); }, 600000);

        state.PauseTiming();
        peak = juce::jmax (peak, residentMegabytes ("VmHWM:") - before);
        resident = juce::jmax (resident, residentMegabytes ("VmRSS:") - before);

        if (library->samplesTree.getNumChildren() != numSamples)
            state.SkipWithError ("the library did not load whole");

        const auto start = juce::Time::getMillisecondCounterHiRes();
        library.reset();
        saveMs = juce::Time::getMillisecondCounterHiRes() - start;
        state.ResumeTiming();
    }

    state.counters["bytes"] = (double) LibraryManager::fileFor ("Samples").getSize();
    state.counters["peakMB"] = peak;
    state.counters["residentMB"] = resident;
    state.counters["saveMs"] = saveMs;
}

/** The save of a library of n samples as stored, plain (nothing else wrote the file since it was
    read) and merging (another program saved meanwhile, with a thousandth of the entries changed
    and as many added): the time of each, the time to read the file as the other program left it
    (which a merging save does first), the memory each takes at its peak, and the longest time
    each held the saving lock, which another program's save waits for. A merging save should
    take at most twice a plain one, and hold the lock for moments whatever the library's size. */
void librarySaveThatMerges (benchmark::State& state)
{
    if (! inTemporaryHome())
    {
        state.SkipWithError ("run through tests/support/run-test --gui, which gives a temporary HOME and a display");
        return;
    }

    const auto numSamples = (int) state.range (0);
    const auto samplesFile = LibraryManager::fileFor ("Samples");

    const auto store = [&] (bool asAnotherProgramSaves) {
        auto samples = scannedSamples (numSamples);

        if (asAnotherProgramSaves)
        {
            for (int i = 0; i < numSamples; i += 1000)
                samples.getChild (i).setProperty ("title", "Retitled " + juce::String (i), nullptr);

            for (int i = 0; i < numSamples / 1000; ++i)
                samples.appendChild (scannedSample (numSamples + i), nullptr);
        }

        libraryFolder.createDirectory();
        return ValueTreeFile::write (samplesFile, samples, ValueTreeFile::libraryCategory, ValueTreeFile::Excess::refuse);
    };

    double readMs = 0;

    const auto timedSave = [&] (bool anotherProgramSaves, double& peakMB, double& lockHeldMs) {
        if (! store (false))
            return -1.0;

        auto library = std::make_unique<LibraryManager>();
        pumpMessagesUntil ([&] { return ! library->isLoading(); }, 600000);

        if (library->samplesTree.getNumChildren() != numSamples || (anotherProgramSaves && ! store (true)))
            return -1.0;

        if (anotherProgramSaves)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const auto read = ValueTreeFile::read (samplesFile, "Samples", ValueTreeFile::libraryCategory);
            readMs = juce::Time::getMillisecondCounterHiRes() - start;

            if (read.status != ValueTreeFile::Status::read)
                return -1.0;
        }

        const auto before = residentMegabytes ("VmRSS:");
        resetPeakMemory();
        LockHoldWatch watch (libraryFolder);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        library.reset();
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        lockHeldMs = watch.stop();
        peakMB = residentMegabytes ("VmHWM:") - before;
        return ms;
    };

    double plainMs = 0, mergingMs = 0, plainPeak = 0, mergingPeak = 0, plainLockHeldMs = 0, mergingLockHeldMs = 0;

    for (auto _ : state)
    {
        plainMs = timedSave (false, plainPeak, plainLockHeldMs);
        mergingMs = timedSave (true, mergingPeak, mergingLockHeldMs);

        if (plainMs < 0 || mergingMs < 0)
            state.SkipWithError ("a library did not load or store whole");
    }

    const auto saved = ValueTreeFile::read (samplesFile, "Samples", ValueTreeFile::libraryCategory).tree;

    if (saved.getNumChildren() != numSamples + numSamples / 1000 || saved.getChild (0)["title"].toString() != "Retitled 0")
        state.SkipWithError ("the merging save lost what the other program wrote");

    state.counters["plainSaveMs"] = plainMs;
    state.counters["mergingSaveMs"] = mergingMs;
    state.counters["ratio"] = mergingMs / juce::jmax (1.0, plainMs);
    state.counters["readMs"] = readMs;
    state.counters["plainPeakMB"] = plainPeak;
    state.counters["mergingPeakMB"] = mergingPeak;
    state.counters["plainLockHeldMs"] = plainLockHeldMs;
    state.counters["mergingLockHeldMs"] = mergingLockHeldMs;
}

/** The merge alone, in memory, of a category of n samples as read, as this program holds it and
    as another program saved it (a thousandth changed and as many added, and with a second
    argument d every d-th deleted): the time to note what was read (on the reader's thread, while
    the library loads) and the time of the merge (in a save that merges). */
void mergeOfSamples (benchmark::State& state)
{
    const auto numSamples = (int) state.range (0);
    const auto deletedEvery = (int) state.range (1);
    const auto stored = scannedSamples (numSamples);
    juce::ValueTree theirs (stored.getType());
    theirs.copyPropertiesFrom (stored, nullptr);

    for (int i = 0; i < numSamples; ++i)
        if (deletedEvery == 0 || i % deletedEvery != 0)
            theirs.appendChild (stored.getChild (i).createCopy(), nullptr);

    for (int i = 0; i < theirs.getNumChildren(); i += 1000)
        theirs.getChild (i).setProperty ("title", "Retitled " + juce::String (i), nullptr);

    for (int i = 0; i < numSamples / 1000; ++i)
        theirs.appendChild (scannedSample (numSamples + i), nullptr);

    double notingMs = 0, mergeMs = 0;

    for (auto _ : state)
    {
        auto ours = stored.createCopy();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const LibraryFileMerge merge (stored);
        const auto noted = juce::Time::getMillisecondCounterHiRes();
        merge.mergeInto (ours, theirs);
        notingMs = noted - start;
        mergeMs = juce::Time::getMillisecondCounterHiRes() - noted;

        if (ours.getNumChildren() != theirs.getNumChildren())
            state.SkipWithError ("the merge lost entries");
    }

    state.counters["notingMs"] = notingMs;
    state.counters["mergeMs"] = mergeMs;
}

/** The merge alone of a category of n samples known by nothing (as mergeOfSamples, without the
    path and name that identify one), each paired by what it keeps: here a thousandth rated and
    another thousandth deleted, there the rated ones retitled, every tenth deleted and a
    thousandth added. The cost should grow with n, not with n squared. */
void mergeOfKeylessSamples (benchmark::State& state)
{
    const auto numSamples = (int) state.range (0);
    const auto keyless = [] (juce::ValueTree entry) {
        entry.removeProperty ("path", nullptr);
        entry.removeProperty ("name", nullptr);
        return entry;
    };

    auto stored = scannedSamples (numSamples);

    for (auto entry : stored)
        keyless (entry);

    auto mine = stored.createCopy();
    juce::ValueTree theirs (stored.getType());
    theirs.copyPropertiesFrom (stored, nullptr);
    auto expected = numSamples + numSamples / 1000;

    for (int i = numSamples; --i >= 0;)
    {
        const auto rated = i % 1000 == 0, deletedHere = i % 1000 == 500, deletedThere = i % 10 == 0;

        if (deletedHere || (deletedThere && ! rated))
            --expected;

        if (rated)
            mine.getChild (i).setProperty ("rating", 4, nullptr);
        else if (deletedHere)
            mine.removeChild (i, nullptr);
    }

    for (int i = 0; i < numSamples; ++i)
        if (i % 10 != 0 || i % 1000 == 0)
            theirs.appendChild (i % 1000 == 0 ? stored.getChild (i).createCopy().setProperty ("title", "Retitled " + juce::String (i), nullptr)
                                              : stored.getChild (i).createCopy(),
                                nullptr);

    for (int i = 0; i < numSamples / 1000; ++i)
        theirs.appendChild (keyless (scannedSample (numSamples + i)), nullptr);

    double mergeMs = 0;

    for (auto _ : state)
    {
        auto ours = mine.createCopy();
        const LibraryFileMerge merge (stored);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        merge.mergeInto (ours, theirs);
        mergeMs = juce::Time::getMillisecondCounterHiRes() - start;

        if (ours.getNumChildren() != expected || ours.getChild (0)["title"].toString() != "Retitled 0" || ! ours.getChild (0).hasProperty ("rating"))
            state.SkipWithError ("the merge lost or doubled entries, or lost a change");
    }

    state.counters["mergeMs"] = mergeMs;
}
} // namespace

BENCHMARK (id3TitleFrame)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
// The cost per file should not grow with the library: compare the per-file figures at 1k and 20k.
BENCHMARK (folderScan)->Arg (500)->Arg (1000)->Arg (2000)->Arg (10000)->Arg (20000)->Unit (benchmark::kMillisecond)->Complexity (benchmark::oN)->UseRealTime();
BENCHMARK (sortRows)->Arg (10000)->Unit (benchmark::kMillisecond);
// Libraries of real size, up to the million samples the library's files are sized for.
BENCHMARK (libraryOfSamples)->Arg (170000)->Arg (1000000)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
// A tenth deleted by the other program costs about what the changes do, not their number squared.
BENCHMARK (mergeOfSamples)->Args ({ 170000, 0 })->Args ({ 1000000, 0 })->Args ({ 170000, 10 })->Args ({ 1000000, 10 })->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
// Entries known by nothing pair by what they keep, at a cost that grows with their number.
BENCHMARK (mergeOfKeylessSamples)->Arg (17000)->Arg (170000)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (librarySaveThatMerges)->Arg (170000)->Arg (1000000)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
