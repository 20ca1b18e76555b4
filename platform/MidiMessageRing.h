#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstring>
#include <memory>

/** A fixed ring of MIDI messages (their raw bytes and a time) between threads that must neither
    allocate nor wait: any number of producers, serialised by a spin lock, and one consumer.

    The bytes of each message, system-exclusive frames included, are copied into storage made
    once at construction; a message that does not fit in the free space is dropped whole, so the
    ring never holds a broken message. A message's bytes stay in one piece, so the consumer
    reads them in place.

    Threads: push and discardQueued on any thread (the spin lock serialises them); front and pop
    on the one consuming thread only.
*/
class MidiMessageRing
{
public:
    struct Message
    {
        const juce::uint8* data;
        int size;
        double time;
    };

    static constexpr size_t defaultCapacity = 64 * 1024;

    /** The capacity is rounded up to a power of two. */
    explicit MidiMessageRing (size_t capacityInBytes = defaultCapacity);

    /** Copies the message in; returns false (and keeps nothing) when it does not fit. Never
        allocates; waits only for another producer's copy.
    */
    bool push (const juce::uint8* data, int size, double time) noexcept;

    /** Makes the consumer skip every message pushed so far, after handing each to visit (data,
        size), under the producers' lock; the consumer may still take the one it is reading. */
    template <typename Visit>
    void discardQueued (Visit&& visit) noexcept
    {
        const juce::SpinLock::ScopedLockType sl (producerLock);
        const auto write = writePosition.load (std::memory_order_relaxed);
        auto position = juce::jmax (readPosition.load (std::memory_order_acquire), discardPosition.load (std::memory_order_relaxed));

        // Only producers write into the storage, and they wait for this lock.
        while (position < write)
        {
            Header header;
            std::memcpy (&header, storage.get() + offsetOf (position), sizeof (header));

            if (header.size == wrapMarker)
            {
                position += capacity - offsetOf (position);
                continue;
            }

            visit (storage.get() + offsetOf (position) + sizeof (Header), (int) header.size);
            position += recordLength (header.size);
        }

        discardPosition.store (write, std::memory_order_release);
    }

    /** Where the next message pushed will lie: every message pushed so far lies before it. */
    juce::uint64 pushedSoFar() const noexcept { return writePosition.load (std::memory_order_acquire); }

    /** Consumer: where the next message front gives lies; every message before it is taken. */
    juce::uint64 takenSoFar() noexcept { return skipDiscarded(); }

    /** Consumer: the oldest message, valid until pop; false when the ring is empty. */
    bool front (Message& message) noexcept;

    /** Consumer: forgets the message that front gave. */
    void pop() noexcept;

private:
    struct Header
    {
        juce::int32 size;
        double time;
    };

    // A header whose size is this marks the unused end of the storage before a wrap.
    static constexpr juce::int32 wrapMarker = -1;

    static size_t recordLength (int size) noexcept;
    size_t offsetOf (juce::uint64 position) const noexcept { return (size_t) (position & (capacity - 1)); }
    juce::uint64 skipDiscarded() noexcept;

    const size_t capacity;
    std::unique_ptr<juce::uint8[]> storage;
    juce::SpinLock producerLock;

    // Positions count bytes from the start and never wrap; both stay on record boundaries.
    std::atomic<juce::uint64> writePosition { 0 }, readPosition { 0 }, discardPosition { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMessageRing)
};
