/*
 * Feeds an audio source to an audio device's outputs: audioDeviceAboutToStart prepares the source
 * with the device's block size and rate, then each callback silences every output and lets the
 * source fill at most the first two.
 */
#include "core/PreviewOutput.h"

void PreviewOutput::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                      float* const* outputs, int numOutputs, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);

    // The preview sounds on the first two channels only; the buffer refers to the device's
    // memory without allocating.
    const auto channels = juce::jmin (numOutputs, 2);

    // A missing channel among the first two leaves the whole block silent rather than handing the
    // source a null pointer.
    for (int ch = 0; ch < channels; ++ch)
        if (outputs[ch] == nullptr)
            return;

    juce::AudioBuffer<float> buffer (outputs, channels, numSamples);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
}

void PreviewOutput::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        source.prepareToPlay (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
}
