#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>

/** The module's current audio set-up.

    The message thread replaces the whole set-up on device changes; the instrument's preparation
    (audio thread) writes the sample rate and block size, which the render step, the automators
    and the controller adaptor read on the audio thread. Those two live in atomics, so the audio
    thread never waits; the rest (device names, channels) is guarded by a critical section that
    only message-thread code takes.
*/
class SharedAudioSetup
{
public:
    SharedAudioSetup();

    /** The whole set-up, with the latest sample rate and block size. */
    juce::AudioDeviceManager::AudioDeviceSetup get() const;

    /** Replaces the whole set-up. */
    void set (const juce::AudioDeviceManager::AudioDeviceSetup& newSetup);

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getBufferSize() const noexcept { return bufferSize.load (std::memory_order_relaxed); }

    /** Lock-free; any thread. */
    void setSampleRateAndBufferSize (double newSampleRate, int newBufferSize) noexcept;

private:
    juce::CriticalSection setupLock;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> bufferSize { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedAudioSetup)
};
