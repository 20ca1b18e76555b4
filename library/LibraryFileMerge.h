#pragma once

#include "core/TreeMerge.h"

#include <juce_data_structures/juce_data_structures.h>

/** What a library file held when this process read it (or last merged or wrote it), so that the
    file can be replaced without losing what another process (the standalone program and a plug-in
    in a host, on one library) wrote to it since: its tree as TreeMerge keeps it, which pairs
    entries by what identifies them in their file (a path, a preset's pack and name, an asset's id)
    and merges each entry's own properties and children as well.

    Made by the thread that reads the file; used by the one that writes it after that.
*/
class LibraryFileMerge
{
public:
    LibraryFileMerge() = default;

    /** Notes the tree read from the file (invalid: nothing was stored). */
    explicit LibraryFileMerge (const juce::ValueTree& stored);

    /** Brings into ours what was written to the file since it was read; theirs is the file's
        tree now. */
    void mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const;

private:
    TreeMerge stored;
};
