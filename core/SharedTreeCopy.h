#pragma once

#include "core/SharedFile.h"
#include "core/ValueTreeFile.h"

#include <optional>

/** A program's copy of a shared value-tree file (the library's files, the user data): written by
    ValueTreeFile's rules, and merged by what derives from it.

    One thread at a time.
*/
class SharedTreeCopy : public SharedFile::Copy
{
public:
    SharedTreeCopy (juce::ValueTree tree, const ValueTreeFile::Bounds& bounds, ValueTreeFile::Excess excess,
                    ValueTreeFile::KeepingPriority keepingPriority = {});

    bool write (juce::OutputStream& out) override;

    /** Once the copy replaced the file: tells the user what its last write left out, as
        ValueTreeFile::write does. */
    void tellWritten (const juce::File& file) const;

protected:
    /** The tree of a version of the file, when it reads as one of the copy's type. */
    std::optional<juce::ValueTree> read (const juce::File& version) const;

    juce::ValueTree tree;

private:
    const ValueTreeFile::Bounds bounds;
    const ValueTreeFile::Excess excess;
    const ValueTreeFile::KeepingPriority keepingPriority;

    // What the last write left out; its bytes are not kept.
    ValueTreeFile::Prepared lastWritten;
};
