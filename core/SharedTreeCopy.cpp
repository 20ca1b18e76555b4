/*
 * Writes the copy's tree to a stream under ValueTreeFile's bounds and rules, and remembers only
 * what that write left out so tellWritten can report it once the file is replaced; read gives back
 * a version's tree only when it reads cleanly.
 */
#include "core/SharedTreeCopy.h"

SharedTreeCopy::SharedTreeCopy (juce::ValueTree treeToWrite, const ValueTreeFile::Bounds& fileBounds, ValueTreeFile::Excess whatDoesNotFit,
                                ValueTreeFile::KeepingPriority priority)
    : tree (treeToWrite),
      bounds (fileBounds),
      excess (whatDoesNotFit),
      keepingPriority (std::move (priority))
{
}

bool SharedTreeCopy::write (juce::OutputStream& out)
{
    auto prepared = ValueTreeFile::prepare (tree, bounds, excess, keepingPriority);

    if (! prepared.has_value() || ! out.write (prepared->bytes.getData(), prepared->bytes.getSize()))
        return false;

    // Recorded only after the stream took every byte, so a failed write leaves the previous report
    // in place.
    lastWritten.whole = prepared->whole;
    lastWritten.numLeftOut = prepared->numLeftOut;
    return true;
}

void SharedTreeCopy::tellWritten (const juce::File& file) const
{
    ValueTreeFile::tellWritten (file, lastWritten);
}

std::optional<juce::ValueTree> SharedTreeCopy::read (const juce::File& version) const
{
    auto contents = ValueTreeFile::read (version, tree.getType(), bounds);

    // Any other status yields nothing.
    if (contents.status != ValueTreeFile::Status::read)
        return std::nullopt;

    return contents.tree;
}
