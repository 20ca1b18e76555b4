#include "library/PackInstaller.h"

#include "library/PackArchive.h"
#include "platform/SafeFileName.h"

#include <set>

namespace
{
    bool namesFolder (const juce::String& entryName)
    {
        return entryName.endsWithChar ('/') || entryName.endsWithChar ('\\');
    }

    struct Placement
    {
        const PackArchive::Entry* entry;
        juce::File target;
    };

    /** Whether a file could be moved to target: no folder stands there, and every folder above it
        up to the presets folder is a folder or not there yet, and no other entry's target. */
    bool canStandAt (const juce::File& target, const juce::File& presetFolder, const std::set<juce::String>& otherTargets)
    {
        if (target.isDirectory())
            return false;

        for (auto folder = target.getParentDirectory(); folder != presetFolder; folder = folder.getParentDirectory())
            if (folder.existsAsFile() || otherTargets.count (folder.getFullPathName()) > 0)
                return false;

        return true;
    }

    /** Every entry's place, or nothing when one of them is refused: a pack goes in whole or not
        at all. */
    std::optional<std::vector<Placement>> placeEntries (const PackArchive& zip, const juce::File& baseFolder, const juce::File& presetFolder)
    {
        std::vector<Placement> placements;
        std::set<juce::String> targets;
        juce::int64 total = 0;

        for (const auto& entry : zip.getEntries())
        {
            if (namesFolder (entry.name))
                continue;

            const auto target = SafeFileName::pathInside (baseFolder, entry.name);
            total += entry.uncompressedSize;

            if (entry.isSymbolicLink || target == juce::File() || ! target.isAChildOf (presetFolder)
                || entry.uncompressedSize > PackInstaller::maxEntryBytes || total > PackInstaller::maxTotalBytes)
                return {};

            placements.push_back ({ &entry, target });
            targets.insert (target.getFullPathName());
        }

        for (const auto& placement : placements)
            if (! canStandAt (placement.target, presetFolder, targets))
                return {};

        return placements;
    }
} // namespace

bool PackInstaller::install (const juce::File& archive, const juce::File& baseFolder, const juce::File& presetFolder)
{
    // Read from the archive's own bytes: an entry name that is no UTF-8 refuses the archive.
    const PackArchive zip (archive);

    if (! zip.isReadable() || zip.getEntries().empty() || (int) zip.getEntries().size() > maxEntries)
        return false;

    const auto placements = placeEntries (zip, baseFolder, presetFolder);

    if (! placements.has_value())
        return false;

    // Every entry is unpacked and checked beside the presets (on their disk, so that the moves
    // are renames) before the first one takes its place.
    const auto staging = baseFolder.getNonexistentChildFile (".pack staging", {}, false);
    const juce::ScopeGuard removeStaging { [&staging] { staging.deleteRecursively(); } };

    if (! staging.createDirectory())
        return false;

    for (size_t i = 0; i < placements->size(); ++i)
    {
        juce::MemoryBlock data;

        if (! zip.read (*(*placements)[i].entry, data) || ! staging.getChildFile (juce::String ((int) i)).replaceWithData (data.getData(), data.getSize()))
            return false;
    }

    for (size_t i = 0; i < placements->size(); ++i)
    {
        const auto& target = (*placements)[i].target;

        if (! target.getParentDirectory().createDirectory() || ! staging.getChildFile (juce::String ((int) i)).replaceFileIn (target))
            return false;
    }

    return true;
}
