#include "core/AudioPlayer.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double previewSampleRate = 48000.0;
    constexpr int previewBlockSize = 512;

    juce::File writePreviewFile()
    {
        auto file = juce::File::createTempFile (".wav");
        auto* out = file.createOutputStream().release();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, previewSampleRate, 2, 16, {}, 0));
        juce::AudioBuffer<float> samples (2, (int) previewSampleRate * 4);
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                samples.setSample (ch, i, random.nextFloat() - 0.5f);

        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        return file;
    }

    /** One 512-sample block of a stereo preview at 48 kHz, mixed into a stereo device buffer;
        the preview starts again (outside the timing) each time it has played its 3 seconds.
    */
    void previewBlock (benchmark::State& state)
    {
        const auto file = writePreviewFile();
        AudioPlayer player;
        player.prepareToPlay (previewBlockSize, previewSampleRate);
        player.playFile (file.getFullPathName());

        juce::AudioBuffer<float> buffer (2, previewBlockSize);
        const juce::AudioSourceChannelInfo info (buffer);

        for (auto _ : state)
        {
            player.getNextAudioBlock (info);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));

            if (! player.isPlaying())
            {
                state.PauseTiming();
                player.playCurrent();
                state.ResumeTiming();
            }
        }

        // The time a block takes in millionths of the block's own duration (10000 is 1 %).
        const auto blockSeconds = previewBlockSize / previewSampleRate;
        state.counters["ppm_of_block"] = benchmark::Counter ((double) state.iterations() * blockSeconds / 1.0e6,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.SetLabel ("48 kHz, 512 samples, stereo preview");
        file.deleteFile();
    }
}

BENCHMARK (previewBlock);
