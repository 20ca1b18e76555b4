#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** Chooses which parts of a document to leave out so that its reader takes the rest: the
    fewest of the largest, since what passes a reader's bounds on size, names or nodes is mostly
    the largest parts, and dropping more parts never makes a document pass fewer bounds. Used
    only once a document was found not to read back: the host state's metadata, the settings
    file's values.

    Pure; any thread.
*/
struct LeftOutToFit
{
    /** Whether the document reads back without the parts listed (indices, ascending). */
    using Fits = std::function<bool (const juce::Array<int>& leftOut)>;

    /** The indices (ascending) of the fewest parts, largest first, whose leaving out makes fits
        hold: at least one part; none when even leaving out every part does not. Given each
        part's size; fits is asked at most 1 + log2 (number of parts) times. */
    static std::optional<juce::Array<int>> largestFirst (const juce::Array<size_t>& sizes, const Fits& fits);
};
