#include "core/MySharedData.h"
#include "core/Padmira_AP.h"
#include "core/PresetFile.h"
#include "library/LibraryManager.h"
#include "support/FakeMidiDevices.h"
#include "support/MessagePump.h"
#include "support/ResidentMemory.h"
#include "support/UserFolders.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace
{
    /** The instrument's own state with a long text that a newer version wrote, grown until its
        preset file is as large as a preset may be. */
    juce::String largestStateText (Padmira_AP& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

        // Each byte of the state is three characters of the file.
        const auto stateBytes = (int) (PresetFile::maxBytesFromOutside / 3) - 4096;
        const auto room = stateBytes - (int) xml->toString().length();
        xml->createNewChildElement ("Future")->setAttribute ("text", juce::String::repeatedString ("x", room));

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        return PresetFile::stateToText (state);
    }

    juce::File writeLargestPreset (Padmira_AP& processor, const juce::String& name)
    {
        juce::ValueTree preset (PresetFile::rootType);
        preset.setProperty ("name", name, nullptr).setProperty (PresetFile::stateKey, largestStateText (processor), nullptr);
        const auto file = PresetFile::fileFor (processor.getPluginPresetFolder(), name);
        PresetFile::write (file, preset);
        return file;
    }

    /** Chooses the program on the message thread, as a host does, and waits for its restore;
        adds the time the message thread spent in the choice itself. */
    bool choose (Padmira_AP& processor, const juce::String& name, double& messageThreadMs)
    {
        const auto index = processor.getProgramNames().indexOf (name);

        if (index < 0)
            return false;

        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.setCurrentProgram (index);
        messageThreadMs += juce::Time::getMillisecondCounterHiRes() - start;
        return pumpMessagesUntil ([&] { return ! processor.isLoading(); }, 60000);
    }

    /** Choosing a preset as large as a preset may be, from the choice on the message thread to
        the end of its restore: one the library lists (0), or one it does not list yet (1). */
    void loadLargestPreset (benchmark::State& state)
    {
        if (! inTemporaryHome())
        {
            state.SkipWithError ("run through tests/support/run-test --gui, which gives a temporary HOME and a display");
            return;
        }

        FakeMidiDevices devices;
        juce::SharedResourcePointer<MySharedData> sharedData;
        const auto beforeTheScan = state.range (0) != 0;
        int run = 0;
        double peak = 0, messageThreadMs = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            const auto name = "Large " + juce::String (run++);
            auto processor = std::make_unique<Padmira_AP>();
            writeLargestPreset (*processor, name);
            processor->finishCreation();

            processor->scanPresets();
            pumpMessagesUntil ([&] { return ! processor->isScanningPresets(); }, 60000);
            pumpMessagesFor (50);

            // As when a host chooses a program at once, while the library is still loading.
            if (beforeTheScan)
            {
                auto entries = sharedData->getLibraryManager().presetsTree.getChildWithName (processor->getName());
                entries.removeChild (entries.getChildWithProperty (PresetFile::nameKey, name), nullptr);
            }

            const auto before = residentMegabytes ("VmRSS:");
            resetPeakMemory();
            state.ResumeTiming();

            if (! choose (*processor, name, messageThreadMs))
                state.SkipWithError ("the preset was not loaded");

            state.PauseTiming();
            peak = juce::jmax (peak, residentMegabytes ("VmHWM:") - before);
            processor.reset();
            state.ResumeTiming();
        }

        state.counters["bytes"] = (double) PresetFile::maxBytesFromOutside;
        state.counters["peakMB"] = peak;
        state.counters["messageThreadMs"] = messageThreadMs / (double) juce::jmax (1, run);
    }
}

namespace
{
    /** The state of the largest preset from its text. */
    void readLargestStateText (benchmark::State& state)
    {
        juce::MemoryBlock bytes ((size_t) (PresetFile::maxBytesFromOutside / 3));
        juce::Random random (1);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) random.nextInt (256);

        const auto text = PresetFile::stateToText (bytes);

        for (auto _ : state)
            benchmark::DoNotOptimize (PresetFile::stateFromText (text));
    }
}

BENCHMARK (readLargestStateText)->Unit (benchmark::kMillisecond);
BENCHMARK (loadLargestPreset)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (8);
