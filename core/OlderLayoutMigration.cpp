#include "core/OlderLayoutMigration.h"

#include "core/FileReplacement.h"

#include <filesystem>

namespace
{
    namespace fs = std::filesystem;

    /** What stands at a path, the link itself for a symbolic link. */
    fs::file_type kindOf (const juce::File& file)
    {
        if (file == juce::File())
            return fs::file_type::not_found;

        std::error_code error;
        const auto status = fs::symlink_status (fs::path (file.getFullPathName().toStdString()), error);
        return error ? fs::file_type::not_found : status.type();
    }

    bool isPlainFile (const juce::File& file) { return kindOf (file) == fs::file_type::regular; }
    bool isRealFolder (const juce::File& file) { return kindOf (file) == fs::file_type::directory; }

    /** Whether every folder from the file's own up to top is a real folder, no link: the walk
        does not enter linked folders, and this holds it to that when the tree changes meanwhile.
    */
    bool liesInRealFolders (const juce::File& file, const juce::File& top)
    {
        for (auto folder = file.getParentDirectory(); isRealFolder (folder); folder = folder.getParentDirectory())
        {
            if (folder == top)
                return true;

            if (folder.isRoot())
                return false;
        }

        return false;
    }

    /** Missing, empty (what a failed copy leaves) or older than the found file: a user's file
        whose time cannot be read is never taken for older, and an empty found file replaces
        nothing.
    */
    bool shouldCopy (const juce::File& found, const juce::File& destination)
    {
        const auto kind = kindOf (destination);

        if (kind == fs::file_type::not_found)
            return true;

        if (kind != fs::file_type::regular || found.getSize() == 0)
            return false;

        if (destination.getSize() == 0)
            return true;

        const auto userTime = destination.getLastModificationTime().toMilliseconds();
        return userTime > 0 && userTime < found.getLastModificationTime().toMilliseconds();
    }

    /** The found file, whole, in place of the destination; the destination is left as it was when
        anything fails.
    */
    bool copyOver (const juce::File& found, const juce::File& destination)
    {
        if (! replaceFileWithCopyOf (destination, found))
            return false;

        // The copy carries the time it was made, so a later migration copies it again only when
        // the old file changes afterwards.
        destination.setLastModificationTime (juce::Time::getCurrentTime());
        return true;
    }
}

int OlderLayoutMigration::copyNewerFiles (const juce::File& source, const juce::File& target)
{
    if (target != juce::File() && ! target.exists())
        target.createDirectory();

    if (! isRealFolder (source))
        return 0;

    int copied = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (source, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto found = entry.getFile();

        if (! isPlainFile (found) || ! liesInRealFolders (found, source))
            continue;

        const auto destination = target.getChildFile (found.getRelativePathFrom (source));

        if (found != destination && shouldCopy (found, destination) && copyOver (found, destination))
            ++copied;
    }

    return copied;
}

int OlderLayoutMigration::run (const juce::String& processorName,
                               const juce::File& oldBase,
                               const juce::File& presetsTarget,
                               const juce::File& downloadsTarget)
{
    static juce::CriticalSection oneAtATime;
    const juce::ScopedLock sl (oneAtATime);

    const auto presetsDestination = presetsTarget.getChildFile (processorName);

    if (! presetsDestination.exists())
        presetsDestination.createDirectory();

    // The folders above the copied ones may not be links either.
    const auto oldPresets = oldBase.getChildFile ("Presets");
    const auto baseIsReal = isRealFolder (oldBase);
    const auto presetsSource = baseIsReal && isRealFolder (oldPresets) ? oldPresets.getChildFile (processorName) : juce::File();
    const auto downloadsSource = baseIsReal ? oldBase.getChildFile ("Downloads") : juce::File();

    return copyNewerFiles (presetsSource, presetsDestination) + copyNewerFiles (downloadsSource, downloadsTarget);
}
