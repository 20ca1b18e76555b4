/*
 * Finds the fewest parts to leave out so that a document fits, trying only the largest parts and
 * binary-searching how many of them the fits callback needs.
 */
#include "core/LeftOutToFit.h"

#include <algorithm>
#include <numeric>
#include <vector>

std::optional<juce::Array<int>> LeftOutToFit::largestFirst (const juce::Array<size_t>& sizes, const Fits& fits)
{
    std::vector<int> bySize ((size_t) sizes.size());
    std::iota (bySize.begin(), bySize.end(), 0);
    // Stable, so equal sizes keep index order: sizes {5, 9, 5} give the order 1, 0, 2.
    std::stable_sort (bySize.begin(), bySize.end(), [&sizes] (int a, int b) { return sizes[a] > sizes[b]; });

    const auto largest = [&bySize] (size_t count) {
        juce::Array<int> parts;

        for (size_t i = 0; i < count; ++i)
            parts.add (bySize[i]);

        parts.sort();
        return parts;
    };

    if (bySize.empty() || ! fits (largest (bySize.size())))
        return std::nullopt;

    // Leaving out more parts never makes a document pass fewer bounds: the fewest that fit are
    // found by halving.
    size_t tooFew = 0, enough = bySize.size();

    while (enough - tooFew > 1)
    {
        // With four parts where only three or more fit: middle 2 fails so tooFew becomes 2, then
        // middle 3 fits so enough becomes 3, and the loop ends.
        const auto middle = tooFew + (enough - tooFew) / 2;

        if (fits (largest (middle)))
            enough = middle;
        else
            tooFew = middle;
    }

    return largest (enough);
}
