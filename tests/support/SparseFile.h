#pragma once

#include <juce_core/juce_core.h>

#include <unistd.h>

/** Makes the file this size without data: the file system keeps no blocks for it, so a file of
    gigabytes costs the test no disk. False when it could not be made. */
inline bool makeSparseFile (const juce::File& file, juce::int64 size)
{
    return file.create().wasOk() && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) size) == 0;
}

/** Far more than the address space a test may take under MemoryLimit. */
constexpr juce::int64 sixGigabytes = (juce::int64) 6 << 30;
