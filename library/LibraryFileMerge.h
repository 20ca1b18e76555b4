#pragma once

#include "platform/FileStamp.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>

/** What a library file held when this process read it, entry by entry, so that the file can be
    replaced without losing what another process (the standalone program and a plug-in in a
    host, on one library) wrote to it since.

    An entry is a tree without children; the trees that hold entries (a plug-in's presets, the
    list of folders) are matched by their type. An entry is known by its type and its "path",
    else its "name", else its "id", else by all it holds. The merge, into what this process
    would write:
    - entries the other process added are added;
    - entries deleted here stay deleted;
    - entries the other process deleted go, unless they were changed here;
    - entries the other process changed take its change, unless they were changed here too.

    Only what is needed to tell these apart is kept: a hash of each entry's key and contents.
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
        tree now. Returns the entries it added. */
    juce::Array<juce::ValueTree> mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const;

private:
    struct Walk;

    std::optional<FileStamp> stamp;
    std::unordered_map<juce::int64, juce::int64> storedEntries; // key -> contents
    std::unordered_set<juce::int64> storedHolders;
};
