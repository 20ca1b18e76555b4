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

juce::ValueTree LibraryPathIndex::find (const juce::String& path)
{
    const auto found = byPath.find (path);

    if (found == byPath.end())
        return {};

    // Removals and path changes are noticed here, not where they happen.
    auto& entries = found->second;
    entries.removeIf ([&] (const juce::ValueTree& entry) { return entry.getParent() != category || entry[pathKey].toString() != path; });

    if (entries.isEmpty())
    {
        byPath.erase (found);
        return {};
    }

    return entries.getFirst();
}
