#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Plays an audio source through an audio device: the source's sound alone, never the device's
    inputs (juce::AudioSourcePlayer passes them through, and waits for a lock on the audio thread).

    The device manager mixes it with its other callbacks. The device's audio thread calls the
    callbacks; the source must outlive the registration.
*/
class PreviewOutput : public juce::AudioIODeviceCallback
{
public:
    explicit PreviewOutput (juce::AudioSource& sourceToPlay) : source (sourceToPlay) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

private:
    juce::AudioSource& source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewOutput)
};
