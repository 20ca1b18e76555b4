#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

/** The processor's last outgoing MIDI messages, newest first, for the editor's lists.

    The audio thread adds with a try-lock and drops the message when a reader holds the lock, so
    it never waits; the message thread reads a copy and clears under the same lock. The messages
    live in a fixed ring, so adding never resizes anything another thread could be reading.
*/
class RecentMidiMessages
{
public:
    static constexpr int capacity = 20;

    RecentMidiMessages() = default;

    /** Audio thread: keeps the message as the newest, forgetting the oldest beyond capacity.
        Messages longer than three bytes (system exclusive) are not kept. */
    void add (const juce::MidiMessage& message) noexcept;

    void clear() noexcept;

    /** A copy, newest first. */
    juce::Array<juce::MidiMessage> getMessages() const;

    int size() const noexcept;

private:
    mutable juce::SpinLock lock;
    std::array<juce::MidiMessage, capacity> ring;
    int newest = -1;
    int count = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentMidiMessages)
};
