#include "core/PreviewOutput.h"

void PreviewOutput::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                      float* const* outputs, int numOutputs, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    // Up to 32 channels the buffer refers to the device's memory without allocating.
    juce::AudioBuffer<float> buffer (outputs, juce::jmin (numOutputs, 32), numSamples);
    buffer.clear();
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
}

void PreviewOutput::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        source.prepareToPlay (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
}
