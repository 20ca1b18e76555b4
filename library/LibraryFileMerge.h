#pragma once

#include "core/TreeMerge.h"
#include "platform/FileStamp.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** What a library file held when this process read it, so that the file can be replaced
    without losing what another process (the standalone program and a plug-in in a host, on one
    library) wrote to it since: the file's version, and its tree as TreeMerge keeps it, which
    pairs entries by what identifies them in their file (a path, a preset's pack and name, an
    asset's id) and merges each entry's own properties and children as well.

    Made by the thread that reads the file; used by the one that writes it after that.
*/
class LibraryFileMerge
{
public:
    LibraryFileMerge() = default;

    /** Notes the file's version (taken before it was read) and the tree read from it (invalid:
        nothing was stored). */
    LibraryFileMerge (std::optional<FileStamp> stampBeforeReading, const juce::ValueTree& stored);

    /** Whether something may have been written to the file since it was read. */
    bool mayHaveChanged (const juce::File& file) const;

    /** Brings into ours what was written to the file since it was read; theirs is the file's
        tree now. */
    void mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const;

private:
    std::optional<FileStamp> stamp;
    TreeMerge stored;
};
