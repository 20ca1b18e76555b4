#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** A device type with one stereo device ("Fake Device", 44100 or 48000 Hz, 256 or 512 samples)
    for machines without sound hardware. Starting the device tells its callback that it is about
    to start; by default no blocks are rendered. A type made with renderBlocks plays: a thread of
    the device calls its callback with silent blocks at about the device's pace, as an audio
    thread would, until the device stops. Message thread.
*/
class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* deviceName = "Fake Device";

    explicit FakeAudioDeviceType (bool renderBlocks = false);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { deviceName }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;

private:
    const bool rendersBlocks;
};
