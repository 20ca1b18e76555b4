#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one way to read a whole file of a bounded size: its size is checked before anything is
    read, and the read stops past the bound all the same, for a file that grows meanwhile or does
    not tell its size (a pipe reads to its end). A file of gigabytes therefore never asks for
    gigabytes.

    Stateless; any thread.
*/
struct BoundedFileRead
{
    /** The file's bytes; none when it cannot be opened or read, or holds more than maxBytes. */
    static std::optional<juce::MemoryBlock> read (const juce::File& file, juce::int64 maxBytes);
};
