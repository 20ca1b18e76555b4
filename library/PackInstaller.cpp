#include "library/PackInstaller.h"

#include "core/PresetFile.h"
#include "library/PackArchive.h"
#include "platform/LinkFreePath.h"
#include "platform/SafeFileName.h"

#include <climits>
#include <cstdio>
#include <set>
#include <unistd.h>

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

    /** The longest name and path, in bytes, that the file system under a folder takes. JUCE's
        legal file names are limited in characters only, and a name of 123 three-byte characters
        is refused at the rename. */
    struct FileSystemLimits
    {
        explicit FileSystemLimits (juce::File folder)
        {
            while (! folder.isDirectory() && folder != folder.getParentDirectory())
                folder = folder.getParentDirectory();

            const auto path = folder.getFullPathName();

            if (const auto n = ::pathconf (path.toRawUTF8(), _PC_NAME_MAX); n > 0)
                nameBytes = (size_t) n;

            // The limit counts the closing zero.
            if (const auto n = ::pathconf (path.toRawUTF8(), _PC_PATH_MAX); n > 1)
                pathBytes = (size_t) n - 1;
        }

        bool fit (const juce::File& target, const juce::File& folder) const
        {
            if (target.getFullPathName().getNumBytesAsUTF8() > pathBytes)
                return false;

            for (auto f = target; f.isAChildOf (folder); f = f.getParentDirectory())
                if (f.getFileName().getNumBytesAsUTF8() > nameBytes)
                    return false;

            return true;
        }

        size_t nameBytes = NAME_MAX;
        size_t pathBytes = PATH_MAX - 1;
    };

    /** Whether a target lies in the user's own presets. Any case counts: the archive cannot know
        whether the file system tells cases apart, and on one that does not, "user" is "User". */
    bool isInUserPresets (const juce::File& target, const juce::File& presetFolder)
    {
        for (auto f = target; f.isAChildOf (presetFolder); f = f.getParentDirectory())
            if (f.getFileName().equalsIgnoreCase (PresetFile::userPack))
                return true;

        return false;
    }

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
        const FileSystemLimits limits (presetFolder);

        for (const auto& entry : zip.getEntries())
        {
            if (namesFolder (entry.name))
                continue;

            const auto target = SafeFileName::pathInside (baseFolder, entry.name);
            total += entry.uncompressedSize;

            if (entry.isSymbolicLink || target == juce::File() || ! target.isAChildOf (presetFolder)
                || entry.uncompressedSize > PackInstaller::maxEntryBytes || total > PackInstaller::maxTotalBytes)
                return {};

            // Where the entry would really land, and whether the file system takes its name.
            if (isInUserPresets (target, presetFolder) || ! LinkFreePath::holds (presetFolder, target) || ! limits.fit (target, presetFolder))
                return {};

            placements.push_back ({ &entry, target });
            targets.insert (target.getFullPathName());
        }

        for (const auto& placement : placements)
            if (! canStandAt (placement.target, presetFolder, targets))
                return {};

        return placements;
    }

    // A plain rename: JUCE's moves fall back to deleting the target and copying, which would lose
    // the older copy when the copy fails.
    bool renamed (const juce::File& from, const juce::File& to)
    {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    // A second name for the older copy (the same file, with its dates), else a copy of it.
    bool keepOlderCopy (const juce::File& file, const juce::File& keeper)
    {
        return ::link (file.getFullPathName().toRawUTF8(), keeper.getFullPathName().toRawUTF8()) == 0 || file.copyFileTo (keeper);
    }

    // Makes the missing folders down to folder, remembering each one made.
    bool makeFolders (const juce::File& folder, const juce::File& presetFolder, juce::Array<juce::File>& made)
    {
        juce::Array<juce::File> missing;

        for (auto f = folder; f.isAChildOf (presetFolder) && ! f.isDirectory(); f = f.getParentDirectory())
            missing.insert (0, f);

        for (const auto& f : missing)
        {
            if (! f.createDirectory())
                return false;

            made.add (f);
        }

        return true;
    }

    /** Moves every staged file over its target, all or none: each older copy is kept in the
        staging folder until every file is in place, and when one move fails, those before it
        are undone (the older copies renamed back, new files and new folders removed). */
    bool moveIntoPlace (const std::vector<Placement>& placements, const juce::File& staging, const juce::File& presetFolder)
    {
        struct Move
        {
            juce::File target, olderCopy;
        };

        std::vector<Move> moves;
        juce::Array<juce::File> madeFolders;

        const auto undo = [&] {
            for (auto move = moves.rbegin(); move != moves.rend(); ++move)
            {
                if (move->olderCopy != juce::File())
                    renamed (move->olderCopy, move->target);
                else
                    move->target.deleteFile();
            }

            // Deepest first; a folder is removed only while it is empty.
            for (int i = madeFolders.size(); --i >= 0;)
                madeFolders.getReference (i).deleteFile();

            return false;
        };

        for (size_t i = 0; i < placements.size(); ++i)
        {
            const auto& target = placements[i].target;
            Move move { target, {} };

            if (! makeFolders (target.getParentDirectory(), presetFolder, madeFolders))
                return undo();

            if (target.existsAsFile())
            {
                move.olderCopy = staging.getChildFile ("older " + juce::String ((int) i));

                if (! keepOlderCopy (target, move.olderCopy))
                    return undo();
            }

            if (! renamed (staging.getChildFile (juce::String ((int) i)), target))
                return undo();

            moves.push_back (move);
        }

        return true;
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

    // Every entry is unpacked and checked inside the presets folder (on its disk, so that the
    // moves are renames) before the first one takes its place. No entry may land in it.
    const auto staging = presetFolder.getNonexistentChildFile (".pack staging", {}, false);

    for (const auto& placement : *placements)
        if (placement.target == staging || placement.target.isAChildOf (staging))
            return false;

    const juce::ScopeGuard removeStaging { [&staging] { staging.deleteRecursively(); } };

    if (! staging.createDirectory())
        return false;

    for (size_t i = 0; i < placements->size(); ++i)
    {
        juce::MemoryBlock data;

        if (! zip.read (*(*placements)[i].entry, data) || ! staging.getChildFile (juce::String ((int) i)).replaceWithData (data.getData(), data.getSize()))
            return false;
    }

    return moveIntoPlace (*placements, staging, presetFolder);
}
