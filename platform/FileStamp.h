#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What tells one version of a file from another: its device and inode (a replacement through a
    renamed sibling is a new inode), its size and its change times to the nanosecond, which
    juce::File gives to the millisecond at best. Taken before a file is read, an equal stamp later
    means that nothing has been written to it since.

    Any thread.
*/
struct FileStamp
{
    /** The file's stamp, or nothing when nothing stands at the path. */
    static std::optional<FileStamp> of (const juce::File& file);

    bool operator== (const FileStamp& other) const noexcept;
    bool operator!= (const FileStamp& other) const noexcept { return ! (*this == other); }

    /** Whether both are of one file as it was written, whatever renamed it since (a rename changes
        its change time): the same device, inode, size and modification time. */
    bool isSameFileAs (const FileStamp& other) const noexcept;

    juce::uint64 device = 0, inode = 0;
    juce::int64 size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0, changedNanoseconds = 0;
};
