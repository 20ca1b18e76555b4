#pragma once

#include "platform/MidiMessageRing.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** An opened MIDI output port with its own sending thread.

    sendBlockOfMessages is made for the audio thread: it copies the messages' bytes into a fixed
    ring and returns, never allocating, locking or waiting (JUCE's MidiOutput allocates and locks
    there); a message that does not fit is dropped. The port's sending thread takes the messages
    out in order, waits until each one's time has come, and hands it to sendMessageNow.

    Threads: any thread may send blocks (producers are serialised by the ring's spin lock); start,
    stop and destruction belong to the thread that owns the port (the message thread in the
    product); sendMessageNow runs on the sending thread only. A derived class stops the thread in
    its own destructor, since the thread calls its sendMessageNow.
*/
class MidiOutputPort : private juce::Thread
{
public:
    explicit MidiOutputPort (const juce::MidiDeviceInfo& device);
    ~MidiOutputPort() override;

    juce::String getName() const { return deviceInfo.name; }
    juce::String getIdentifier() const { return deviceInfo.identifier; }

    void startBackgroundThread();
    void stopBackgroundThread();
    bool isBackgroundThreadRunning() const noexcept { return isThreadRunning(); }

    /** Audio thread: queues the block's messages, each due at the start time plus its sample
        position at the given rate.
    */
    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double sampleRate) noexcept;

    /** Audio thread: queues one message's bytes, due at that millisecond counter value. */
    void sendMessage (const juce::uint8* data, int size, double millisecondCounterDue) noexcept;

protected:
    /** Sending thread: the message goes to the device now. */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

private:
    void run() override;
    void sendDueMessages();

    // The ring is polled, since waking the thread would lock a mutex on the audio thread.
    static constexpr int pollIntervalMs = 1;
    static constexpr int stopTimeoutMs = 5000;

    const juce::MidiDeviceInfo deviceInfo;
    MidiMessageRing pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputPort)
};
