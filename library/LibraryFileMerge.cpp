/*
 * Holds the stored tree as a TreeMerge and passes each merge to it.
 */
#include "library/LibraryFileMerge.h"

LibraryFileMerge::LibraryFileMerge (const juce::ValueTree& storedTree) : stored (storedTree)
{
}

void LibraryFileMerge::mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const
{
    stored.mergeInto (ours, theirs);
}
