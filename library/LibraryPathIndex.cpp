#include "library/LibraryPathIndex.h"

LibraryPathIndex::LibraryPathIndex (juce::ValueTree categoryToIndex) : category (std::move (categoryToIndex))
{
    for (const auto& entry : category)
        add (entry);
}

void LibraryPathIndex::add (const juce::ValueTree& entry)
{
    auto& entries = byPath[entry[pathKey].toString()];
    entries.addIfNotAlreadyThere (entry);
}

void LibraryPathIndex::remove (const juce::ValueTree& entry)
{
    const auto found = byPath.find (entry[pathKey].toString());

    if (found == byPath.end())
        return;

    found->second.removeFirstMatchingValue (entry);

    if (found->second.isEmpty())
        byPath.erase (found);
}

juce::ValueTree LibraryPathIndex::find (const juce::String& path)
{
    const auto found = byPath.find (path);

    if (found == byPath.end())
        return {};

    // Path changes are noticed here, not where they happen: the old path is not told.
    auto& entries = found->second;
    entries.removeIf ([&] (const juce::ValueTree& entry) { return entry.getParent() != category || entry[pathKey].toString() != path; });

    if (entries.isEmpty())
    {
        byPath.erase (found);
        return {};
    }

    return entries.getFirst();
}

int LibraryPathIndex::size() const
{
    int entries = 0;

    for (const auto& [path, withPath] : byPath)
        entries += withPath.size();

    return entries;
}
