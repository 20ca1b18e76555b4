#include "library/LibraryFileMerge.h"

LibraryFileMerge::LibraryFileMerge (std::optional<FileStamp> stampBeforeReading, const juce::ValueTree& storedTree)
    : stamp (stampBeforeReading),
      stored (storedTree)
{
}

bool LibraryFileMerge::mayHaveChanged (const juce::File& file) const
{
    return FileStamp::of (file) != stamp;
}

void LibraryFileMerge::mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const
{
    stored.mergeInto (ours, theirs);
}
