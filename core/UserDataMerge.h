#pragma once

#include "core/TreeMerge.h"

#include <juce_data_structures/juce_data_structures.h>

/** What the user data file held when this process read it (or last merged or wrote it), so that the file can be replaced
    without losing what another process (the standalone program and a plug-in in a host) wrote
    to it since. The merge, into what this process would write, is TreeMerge's, property by
    property and child by child, a list (children of one type) element by element:
    - a property the other process changed, added or removed takes its change, unless this
      process changed it too, which wins;
    - a child or element the other process added is added; one it removed goes, unless it was
      changed here; one removed here stays removed.
    The account is one thing, never a mix of two: its fields (the top-level properties but the
    library folder, and the marketplace child) come whole from the side that signed in or out
    since the read, this one first, and are merged by property only while both kept the account.

    The file is small: what was read is noted whole. Message thread.
*/
class UserDataMerge
{
public:
    UserDataMerge() = default;

    /** Notes the tree read from the file (invalid: nothing was stored). */
    explicit UserDataMerge (const juce::ValueTree& stored);

    /** Brings into ours what was written to the file since it was read; theirs is the file's
        tree now. The marketplace child is filled in place. Returns whether the account became
        another one (theirs signed in or out). */
    bool mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const;

private:
    juce::String storedAccount;
    TreeMerge storedTrees, storedMarketplace;
};
