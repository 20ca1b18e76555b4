/*
 * Checks the reported length first, then reads up to maxBytes + 1, so getting more than maxBytes
 * shows the file grew, and the read is refused.
 */
#include "platform/BoundedFileRead.h"

std::optional<juce::MemoryBlock> BoundedFileRead::read (const juce::File& file, juce::int64 maxBytes)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() > maxBytes)
        return std::nullopt;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if (in.getStatus().failed() || (juce::int64) bytes.getSize() > maxBytes)
        return std::nullopt;

    return bytes;
}
