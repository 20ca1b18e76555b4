/*
 * Implements the fake MIDI layer around one State that the fake and every port it opens share
 * through shared_ptr, so the recordings stay valid whichever of them is destroyed last. The lists,
 * the failure switch and the recordings are read and written only under State::lock. openOutput
 * counts an open and makes a RecordingPort; the port's constructor and destructor keep the count
 * of live ports, and its sendMessageNow appends each message to its output's recording. The
 * constructor installs the fake as the MIDI layer and the destructor installs null.
 */
#include "support/FakeMidiDevices.h"

#include <map>
#include <thread>

struct FakeMidiDevices::State
{
    // One output's record: the messages sent to it, how many opens succeeded, and how many of its
    // ports are alive now.
    struct Output
    {
        juce::Array<juce::MidiMessage> sent;
        int opens = 0, openPorts = 0;
    };

    juce::CriticalSection lock;
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    bool openingFails = false;
    // Keyed by identifier; std::map's operator[] makes an empty record on first use, so no output
    // needs setting up before it is opened or sent to.
    std::map<juce::String, Output> recordings;
};

class FakeMidiDevices::RecordingPort final : public MidiOutputPort
{
public:
    RecordingPort (const juce::MidiDeviceInfo& device, std::shared_ptr<State> sharedState)
        : MidiOutputPort (device),
          state (std::move (sharedState))
    {
        const juce::ScopedLock sl (state->lock);
        ++state->recordings[device.identifier].openPorts;
    }

    ~RecordingPort() override
    {
        stopBackgroundThread();

        const juce::ScopedLock sl (state->lock);
        --state->recordings[getIdentifier()].openPorts;
    }

private:
    void sendMessageNow (const juce::MidiMessage& message) override
    {
        const juce::ScopedLock sl (state->lock);
        // Recorded under the lock because the sending thread is not the test's, and the test may
        // read the recording meanwhile.
        state->recordings[getIdentifier()].sent.add (message);
    }

    std::shared_ptr<State> state;
};

FakeMidiDevices::FakeMidiDevices() : state (std::make_shared<State>())
{
    MidiDevices::install (this);
}

FakeMidiDevices::~FakeMidiDevices()
{
    MidiDevices::install (nullptr);
}

void FakeMidiDevices::setInputs (const juce::Array<juce::MidiDeviceInfo>& inputs)
{
    const juce::ScopedLock sl (state->lock);
    state->inputs = inputs;
}

void FakeMidiDevices::setOutputs (const juce::Array<juce::MidiDeviceInfo>& outputs)
{
    const juce::ScopedLock sl (state->lock);
    state->outputs = outputs;
}

void FakeMidiDevices::setOpeningFails (bool shouldFail)
{
    const juce::ScopedLock sl (state->lock);
    state->openingFails = shouldFail;
}

juce::Array<juce::MidiDeviceInfo> FakeMidiDevices::getInputs()
{
    const juce::ScopedLock sl (state->lock);
    return state->inputs;
}

juce::Array<juce::MidiDeviceInfo> FakeMidiDevices::getOutputs()
{
    const juce::ScopedLock sl (state->lock);
    return state->outputs;
}

std::unique_ptr<MidiOutputPort> FakeMidiDevices::openOutput (const juce::String& identifier)
{
    juce::MidiDeviceInfo device;

    {
        const juce::ScopedLock sl (state->lock);

        // A failing open and an unknown identifier both return null without counting an open.
        if (state->openingFails)
            return nullptr;

        const auto found = std::find_if (state->outputs.begin(), state->outputs.end(),
                                         [&] (const auto& output) { return output.identifier == identifier; });

        if (found == state->outputs.end())
            return nullptr;

        device = *found;
        // The open is counted under the lock; the port is made after the lock is left, and its
        // constructor takes the lock itself to count the live port.
        ++state->recordings[identifier].opens;
    }

    return std::make_unique<RecordingPort> (device, state);
}

juce::Array<juce::MidiMessage> FakeMidiDevices::getMessagesSentTo (const juce::String& identifier) const
{
    const juce::ScopedLock sl (state->lock);
    const auto found = state->recordings.find (identifier);
    // The recording is returned by value, so the test may read it while ports go on sending; an
    // identifier never sent to gives an empty list.
    return found != state->recordings.end() ? found->second.sent : juce::Array<juce::MidiMessage>();
}

int FakeMidiDevices::getNumOpens (const juce::String& identifier) const
{
    const juce::ScopedLock sl (state->lock);
    const auto found = state->recordings.find (identifier);
    // An identifier never opened counts 0 here and in getNumOpenPorts.
    return found != state->recordings.end() ? found->second.opens : 0;
}

int FakeMidiDevices::getNumOpenPorts (const juce::String& identifier) const
{
    const juce::ScopedLock sl (state->lock);
    const auto found = state->recordings.find (identifier);
    return found != state->recordings.end() ? found->second.openPorts : 0;
}

void FakeMidiDevices::sendFromController (juce::MidiInputCallback& callback, const juce::MidiMessage& message)
{
    // The references this thread captures stay valid because join waits for it before the function
    // returns.
    std::thread input ([&] { callback.handleIncomingMidiMessage (nullptr, message); });
    input.join();
}
