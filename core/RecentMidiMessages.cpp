/*
 * Keeps the last twenty short MIDI messages in a ring under a spin lock, newest advancing modulo
 * capacity and getMessages walking back from it.
 */
#include "core/RecentMidiMessages.h"

void RecentMidiMessages::add (const juce::MidiMessage& message) noexcept
{
    // Only channel messages carry a level; copying a longer one would allocate here.
    if (message.getRawDataSize() > 3)
        return;

    const juce::SpinLock::ScopedTryLockType tryLock (lock);

    if (! tryLock.isLocked())
        return;

    // Example: with newest at 19 the next message goes to slot 0, overwriting the oldest once
    // count has reached 20.
    newest = (newest + 1) % capacity;
    ring[(size_t) newest] = message;
    count = juce::jmin (count + 1, capacity);
}

void RecentMidiMessages::clear() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    count = 0;
}

juce::Array<juce::MidiMessage> RecentMidiMessages::getMessages() const
{
    juce::Array<juce::MidiMessage> copy;
    // Reserved before the lock, so the array does not grow while the lock is held.
    copy.ensureStorageAllocated (capacity);
    const juce::SpinLock::ScopedLockType sl (lock);

    for (int i = 0; i < count; ++i)
        copy.add (ring[(size_t) ((newest - i + capacity) % capacity)]);

    return copy;
}

int RecentMidiMessages::size() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return count;
}
