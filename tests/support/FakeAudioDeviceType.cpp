/*
 * Implements the fake device type and its one device. open only stores the channels, rate and
 * buffer size. start tells the callback through audioDeviceAboutToStart and, when the type was
 * made to render, starts a private thread whose run loop feeds the callback stereo blocks. stop,
 * which close and so the destructor reach, ends that thread before telling the callback it
 * stopped. createDevice makes a new device on each call it accepts.
 */
#include "support/FakeAudioDeviceType.h"

namespace
{
    class FakeDevice final : public juce::AudioIODevice,
                             private juce::Thread
    {
    public:
        explicit FakeDevice (bool renderBlocks)
            : juce::AudioIODevice (FakeAudioDeviceType::deviceName, "Fake"),
              juce::Thread ("Fake audio device"),
              rendersBlocks (renderBlocks)
        {
        }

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
            // A rate or size of zero or less, as sent to ask for the default, becomes 44100 Hz or
            // 512 samples.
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
            // A null callback, or a start while a callback is already set, does nothing; the
            // callback hears that it is about to start before it is stored and before the thread
            // runs.
            if (newCallback != nullptr && callback == nullptr)
            {
                newCallback->audioDeviceAboutToStart (this);
                callback = newCallback;

                if (rendersBlocks)
                    startThread (juce::Thread::Priority::high);
            }
        }

        void stop() override
        {
            // The rendering thread ends before its callback goes.
            stopThread (5000);

            // std::exchange clears the callback before audioDeviceStopped is called, so stop on a
            // stopped device calls nothing, and isPlaying is already false during the call.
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
        void run() override
        {
            // The buffers take the size set by the last open before start, two channels each.
            juce::AudioBuffer<float> inputs (2, bufferSize), outputs (2, bufferSize);
            // The pause between blocks is one block's duration in milliseconds, rounded and at
            // least 1: 512 samples at 44100 Hz gives round(11.6) = 12 ms, and 256 at 48000 Hz
            // gives round(5.33) = 5 ms.
            const auto blockMs = juce::jmax (1, juce::roundToInt (1000.0 * bufferSize / sampleRate));

            while (! threadShouldExit())
            {
                // Inputs are cleared each round, so the callback always reads silence whatever it
                // wrote into them; the outputs are never read back.
                inputs.clear();
                callback->audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), 2,
                                                            outputs.getArrayOfWritePointers(), 2,
                                                            bufferSize, {});
                wait (blockMs);
            }
        }

        const bool rendersBlocks;
        juce::BigInteger activeInputs, activeOutputs;
        double sampleRate = 44100.0;
        int bufferSize = 512;
        bool opened = false;
        juce::AudioIODeviceCallback* callback = nullptr;
    };
}

FakeAudioDeviceType::FakeAudioDeviceType (bool renderBlocks)
    : juce::AudioIODeviceType ("Fake"),
      rendersBlocks (renderBlocks)
{
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    // Takes the fake's name on either side, or two empty names as a request for the default
    // device; any other name gets null.
    if (outputName == deviceName || inputName == deviceName || (outputName.isEmpty() && inputName.isEmpty()))
        return new FakeDevice (rendersBlocks);

    return nullptr;
}
