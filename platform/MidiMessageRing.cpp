/*
 * Stores MIDI messages as header-plus-bytes records in a byte ring whose size is a power of two. A
 * spin lock serialises producers, and one reader walks front, then pop. Positions only grow and
 * are mapped into the buffer by offsetOf. A record that would cross the end is preceded by a wrap
 * marker that gives up the rest of the buffer. The reader first jumps to discardPosition when that
 * has passed the read position.
 */
#include "platform/MidiMessageRing.h"

#include <cstring>

namespace
{
    size_t nextPowerOfTwo (size_t n)
    {
        // The ring holds at least 64 bytes; a request for 100 gets 128.
        size_t p = 64;

        while (p < n)
            p <<= 1;

        return p;
    }
}

MidiMessageRing::MidiMessageRing (size_t capacityInBytes)
    : capacity (nextPowerOfTwo (capacityInBytes)),
      storage (new juce::uint8[capacity])
{
}

size_t MidiMessageRing::recordLength (int size) noexcept
{
    // Records start on header boundaries, so the space left before a wrap always holds a marker.
    constexpr auto unit = sizeof (Header);
    // Rounds header plus payload up to whole headers: with a 16-byte header, a 3-byte message
    // takes 32 bytes.
    return (sizeof (Header) + (size_t) size + unit - 1) / unit * unit;
}

bool MidiMessageRing::push (const juce::uint8* data, int size, double time) noexcept
{
    if (data == nullptr || size <= 0)
        return false;

    const auto length = recordLength (size);
    const juce::SpinLock::ScopedLockType sl (producerLock);

    const auto write = writePosition.load (std::memory_order_relaxed);
    const auto used = (size_t) (write - readPosition.load (std::memory_order_acquire));
    const auto offset = offsetOf (write);
    const auto untilEnd = capacity - offset;
    // A record that does not fit before the end starts at offset 0, and the space left before the
    // end becomes padding.
    const auto padding = length > untilEnd ? untilEnd : 0;

    // When the ring is full the push fails rather than overwrite unread records; the padding
    // counts as used.
    if (used + padding + length > capacity)
        return false;

    if (padding > 0)
    {
        const Header marker { wrapMarker, 0.0 };
        std::memcpy (storage.get() + offset, &marker, sizeof (marker));
    }

    auto* record = storage.get() + offsetOf (write + padding);
    const Header header { (juce::int32) size, time };
    std::memcpy (record, &header, sizeof (header));
    std::memcpy (record + sizeof (Header), data, (size_t) size);

    // Release ordering makes the copied bytes visible before the reader sees the new position.
    writePosition.store (write + padding + length, std::memory_order_release);
    return true;
}

juce::uint64 MidiMessageRing::skipDiscarded() noexcept
{
    auto read = readPosition.load (std::memory_order_relaxed);
    const auto discard = discardPosition.load (std::memory_order_acquire);

    if (discard > read)
    {
        read = discard;
        readPosition.store (read, std::memory_order_release);
    }

    return read;
}

bool MidiMessageRing::front (Message& message) noexcept
{
    auto read = skipDiscarded();

    for (;;)
    {
        if (read == writePosition.load (std::memory_order_acquire))
            return false;

        Header header;
        std::memcpy (&header, storage.get() + offsetOf (read), sizeof (header));

        if (header.size != wrapMarker)
        {
            message = { storage.get() + offsetOf (read) + sizeof (Header), header.size, header.time };
            return true;
        }

        // A marker means the next record starts at offset 0, so the read position moves to the end
        // of this pass and looks again.
        read += capacity - offsetOf (read);
        readPosition.store (read, std::memory_order_release);
    }
}

void MidiMessageRing::pop() noexcept
{
    const auto read = readPosition.load (std::memory_order_relaxed);

    if (read == writePosition.load (std::memory_order_acquire))
        return;

    Header header;
    std::memcpy (&header, storage.get() + offsetOf (read), sizeof (header));
    jassert (header.size != wrapMarker); // front skips the markers first
    readPosition.store (read + recordLength (header.size), std::memory_order_release);
}
