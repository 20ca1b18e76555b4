#include "core/RealtimeMidiCollector.h"

#include <benchmark/benchmark.h>

namespace
{
    // A controller that flooded the queue while the host ran no blocks, its note's release kept
    // beside the queue: the blocks that work the flood off, as the audio thread takes them.
    void drainFloodWithKeptRelease (benchmark::State& state)
    {
        RealtimeMidiCollector collector;
        collector.reset (44100.0);
        juce::MidiBuffer block;
        block.ensureSize (2048);
        const auto pressure = juce::MidiMessage::channelPressureChange (1, 1);
        const auto release = juce::MidiMessage::noteOff (1, 60);

        for (auto _ : state)
        {
            state.PauseTiming();
            for (int i = 0; i < 2500; ++i)
                collector.addMessageToQueue (pressure);
            collector.addMessageToQueue (release);
            state.ResumeTiming();

            for (int i = 0; i < 100; ++i)
            {
                block.clear();
                collector.removeNextBlockOfMessages (block, 512, 1024);
            }

            benchmark::DoNotOptimize (block.getNumEvents());
        }
    }
}

BENCHMARK (drainFloodWithKeptRelease)->Unit (benchmark::kMicrosecond);
