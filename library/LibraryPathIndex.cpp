#include "library/LibraryPathIndex.h"

namespace
{
    // Entries listed under paths they no longer have, beyond which the index is made anew.
    constexpr int staleAllowance = 64;
}

LibraryPathIndex::LibraryPathIndex (juce::ValueTree categoryToIndex) : category (std::move (categoryToIndex))
{
    rebuild();
}

void LibraryPathIndex::add (const juce::ValueTree& entry)
{
    if (byPath[entry[pathKey].toString()].addIfNotAlreadyThere (entry))
        ++entries;

    if (entries > 2 * category.getNumChildren() + staleAllowance)
        rebuild();
}

void LibraryPathIndex::remove (const juce::ValueTree& entry)
{
    const auto found = byPath.find (entry[pathKey].toString());

    if (found == byPath.end())
        return;

    if (found->second.removeFirstMatchingValue (entry) >= 0)
        --entries;

    if (found->second.isEmpty())
        byPath.erase (found);
}

juce::ValueTree LibraryPathIndex::find (const juce::String& path)
{
    const auto found = byPath.find (path);

    if (found == byPath.end())
        return {};

    // Path changes are noticed here, not where they happen: the old path is not told.
    auto& listed = found->second;
    entries -= listed.removeIf ([&] (const juce::ValueTree& entry) { return entry.getParent() != category || entry[pathKey].toString() != path; });

    if (listed.isEmpty())
    {
        byPath.erase (found);
        return {};
    }

    return listed.getFirst();
}

int LibraryPathIndex::size() const
{
    return entries;
}

void LibraryPathIndex::rebuild()
{
    byPath.clear();
    entries = 0;

    for (const auto& entry : category)
        if (byPath[entry[pathKey].toString()].addIfNotAlreadyThere (entry))
            ++entries;
}
