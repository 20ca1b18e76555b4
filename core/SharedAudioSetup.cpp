/*
 * Keeps the audio set-up under a lock, with the sample rate and block size in relaxed atomics that
 * get() puts back into its copy.
 */
#include "core/SharedAudioSetup.h"

SharedAudioSetup::SharedAudioSetup()
{
    set ({});
}

juce::AudioDeviceManager::AudioDeviceSetup SharedAudioSetup::get() const
{
    const juce::ScopedLock sl (setupLock);
    auto copy = setup;
    // The atomics override the copy's own fields, which go stale once setSampleRateAndBufferSize
    // is called after set().
    copy.sampleRate = getSampleRate();
    copy.bufferSize = getBufferSize();
    return copy;
}

void SharedAudioSetup::set (const juce::AudioDeviceManager::AudioDeviceSetup& newSetup)
{
    const juce::ScopedLock sl (setupLock);
    setup = newSetup;
    setSampleRateAndBufferSize (newSetup.sampleRate, newSetup.bufferSize);
}

void SharedAudioSetup::setSampleRateAndBufferSize (double newSampleRate, int newBufferSize) noexcept
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    bufferSize.store (newBufferSize, std::memory_order_relaxed);
}
