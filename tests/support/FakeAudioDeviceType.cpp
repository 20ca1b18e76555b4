#include "support/FakeAudioDeviceType.h"

namespace
{
    class FakeDevice final : public juce::AudioIODevice
    {
    public:
        FakeDevice() : juce::AudioIODevice (FakeAudioDeviceType::deviceName, "Fake") {}
        ~FakeDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
        juce::StringArray getInputChannelNames() override { return { "Left", "Right" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
        int getDefaultBufferSize() override { return 512; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs,
                           double newSampleRate, int newBufferSize) override
        {
            activeInputs = inputs;
            activeOutputs = outputs;
            sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
            bufferSize = newBufferSize > 0 ? newBufferSize : 512;
            opened = true;
            return {};
        }

        void close() override
        {
            stop();
            opened = false;
        }

        bool isOpen() override { return opened; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            if (newCallback != nullptr && callback == nullptr)
            {
                callback = newCallback;
                callback->audioDeviceAboutToStart (this);
            }
        }

        void stop() override
        {
            if (auto* stopping = std::exchange (callback, nullptr))
                stopping->audioDeviceStopped();
        }

        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return bufferSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        juce::BigInteger activeInputs, activeOutputs;
        double sampleRate = 44100.0;
        int bufferSize = 512;
        bool opened = false;
        juce::AudioIODeviceCallback* callback = nullptr;
    };
}

FakeAudioDeviceType::FakeAudioDeviceType() : juce::AudioIODeviceType ("Fake") {}

juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    if (outputName == deviceName || inputName == deviceName || (outputName.isEmpty() && inputName.isEmpty()))
        return new FakeDevice();

    return nullptr;
}
