/*
 * of() fills every field from one stat() call, keeping times to the nanosecond; operator==
 * compares all seven fields, while isSameFileAs() leaves out the change time.
 */
#include "platform/FileStamp.h"

#include <sys/stat.h>

std::optional<FileStamp> FileStamp::of (const juce::File& file)
{
    struct stat info
    {
    };

    // Any stat() failure, not only a missing file, gives nothing.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;

    FileStamp stamp;
    stamp.device = (juce::uint64) info.st_dev;
    stamp.inode = (juce::uint64) info.st_ino;
    stamp.size = (juce::int64) info.st_size;
    stamp.modifiedSeconds = (juce::int64) info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = (juce::int64) info.st_mtim.tv_nsec;
    stamp.changedSeconds = (juce::int64) info.st_ctim.tv_sec;
    stamp.changedNanoseconds = (juce::int64) info.st_ctim.tv_nsec;
    return stamp;
}

bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size
           && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds
           && changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

bool FileStamp::isSameFileAs (const FileStamp& other) const noexcept
{
    // Two stamps of one inode with equal size and modification time match here even after a rename
    // or a permission change altered the change time.
    return device == other.device && inode == other.inode && size == other.size && modifiedSeconds == other.modifiedSeconds
           && modifiedNanoseconds == other.modifiedNanoseconds;
}
