#include "library/PackInstaller.h"

#include "core/FileReplacement.h"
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

    /** Whether the entry lands under the very names it gives: a name that only a shortened or
        cleaned form makes legal would install the preset under another name, or over another
        entry's file. */
    bool keepsItsName (const juce::String& entryName, const juce::File& target, const juce::File& baseFolder)
    {
        auto components = juce::StringArray::fromTokens (entryName, "/\\", "");
        components.removeEmptyStrings (false);
        return components.joinIntoString ("/") == target.getRelativePathFrom (baseFolder);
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

    /** Every entry's place in placements, or the reason why the pack is refused: a pack goes in
        whole or not at all. */
    juce::Result placeEntries (const PackArchive& zip, const juce::File& baseFolder, const juce::File& presetFolder, std::vector<Placement>& placements)
    {
        std::set<juce::String> targets;
        juce::int64 total = 0;
        const FileSystemLimits limits (presetFolder);

        for (const auto& entry : zip.getEntries())
        {
            if (namesFolder (entry.name))
                continue;

            const auto target = SafeFileName::pathInside (baseFolder, entry.name);
            total += entry.uncompressedSize;

            if (entry.isSymbolicLink)
                return juce::Result::fail ("it holds a link");

            if (target == juce::File() || ! target.isAChildOf (presetFolder))
                return juce::Result::fail ("it holds a file outside the presets");

            if (entry.uncompressedSize > PackInstaller::maxEntryBytes || total > PackInstaller::maxTotalBytes)
                return juce::Result::fail ("it is too large");

            if (! keepsItsName (entry.name, target, baseFolder))
                return juce::Result::fail ("a preset in it cannot keep its name");

            if (targets.count (target.getFullPathName()) > 0)
                return juce::Result::fail ("two of its presets have the same name");

            // Where the entry would really land, and whether the file system takes its name.
            if (! PresetFile::isPackPlace (presetFolder, target))
                return juce::Result::fail ("it would write into your own presets or a hidden folder");

            if (! LinkFreePath::holds (presetFolder, target))
                return juce::Result::fail ("a link stands where it would write");

            if (! limits.fit (target, presetFolder))
                return juce::Result::fail ("a name in it is too long for the disk");

            placements.push_back ({ &entry, target });
            targets.insert (target.getFullPathName());
        }

        if (placements.empty())
            return juce::Result::fail ("it holds no preset");

        for (const auto& placement : placements)
            if (! canStandAt (placement.target, presetFolder, targets))
                return juce::Result::fail ("a folder or file stands where a preset would go");

        return juce::Result::ok();
    }

    // A plain rename: JUCE's moves fall back to deleting the target and copying, which would lose
    // the older copy when the copy fails.
    bool renamed (const juce::File& from, const juce::File& to)
    {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    // A second name for the older copy (the same file, with its dates), else a whole copy of it:
    // an undo puts it back in place.
    bool keepOlderCopy (const juce::File& file, const juce::File& keeper)
    {
        if (::link (file.getFullPathName().toRawUTF8(), keeper.getFullPathName().toRawUTF8()) == 0)
            return true;

        return replaceFileWithCopyOf (keeper, file);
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
    bool moveIntoPlace (const std::vector<Placement>& placements, const juce::File& staging, const juce::File& presetFolder,
                        juce::Array<juce::File>& madeFolders)
    {
        struct Move
        {
            juce::File target, olderCopy;
        };

        std::vector<Move> moves;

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

    /** Makes every staged copy's bytes reach the disk, once each, before any takes its place:
        a preset that replaces an older copy is then never one whose bytes were lost. */
    bool syncStaged (const std::vector<Placement>& placements, const juce::File& staging)
    {
        for (size_t i = 0; i < placements.size(); ++i)
            if (! StagedReplacement::syncToDisk (staging.getChildFile (juce::String ((int) i))))
                return false;

        return true;
    }

    /** Makes the new names last: every folder a preset landed in, and every folder that holds
        one the install made, synced once. As a replacement's own, a folder that cannot be synced
        changes nothing that was written, and is not reported. */
    void syncLandingFolders (const std::vector<Placement>& placements, const juce::Array<juce::File>& madeFolders)
    {
        std::set<juce::String> folders;

        for (const auto& placement : placements)
            folders.insert (placement.target.getParentDirectory().getFullPathName());

        for (const auto& folder : madeFolders)
            folders.insert (folder.getParentDirectory().getFullPathName());

        for (const auto& folder : folders)
            StagedReplacement::syncToDisk (juce::File (folder));
    }
} // namespace

juce::Result PackInstaller::install (const juce::File& archive,
                                    const juce::File& baseFolder,
                                    const juce::File& presetFolder,
                                    juce::StringArray* foldersWithNamesNotUtf8)
{
    // Read from the archive's own bytes: an entry whose name is no UTF-8 is left out, and its
    // folder in the archive told.
    const PackArchive zip (archive);

    if (foldersWithNamesNotUtf8 != nullptr)
        for (const auto& folder : zip.getFoldersOfNamesNotUtf8())
            foldersWithNamesNotUtf8->add (archive.getFileName() + (folder.isEmpty() ? juce::String() : "/" + folder));

    if (! zip.isReadable() || (zip.getEntries().empty() && zip.getFoldersOfNamesNotUtf8().isEmpty()))
        return juce::Result::fail ("the archive cannot be read");

    if ((int) zip.getEntries().size() > maxEntries)
        return juce::Result::fail ("it holds too many files");

    std::vector<Placement> placements;

    if (const auto placed = placeEntries (zip, baseFolder, presetFolder, placements); placed.failed())
        return placed;

    // Every entry is unpacked and checked inside the presets folder (on its disk, so that the
    // moves are renames) before the first one takes its place. No entry lands in it: it is
    // hidden, and hidden places are no pack's. The staged copies are scratch: only what lands
    // is made to last, each preset's bytes once and then its folder.
    const auto staging = presetFolder.getNonexistentChildFile (".pack staging", {}, false);

    const juce::ScopeGuard removeStaging { [&staging] { staging.deleteRecursively(); } };

    if (! staging.createDirectory())
        return juce::Result::fail ("the presets folder cannot be written");

    for (size_t i = 0; i < placements.size(); ++i)
    {
        juce::MemoryBlock data;

        if (! zip.read (*placements[i].entry, data))
            return juce::Result::fail ("a file in it is damaged");

        if (! replaceFileContents (staging.getChildFile (juce::String ((int) i)), data.getData(), data.getSize(),
                                   StagedReplacement::Readers::asUsual, StagedReplacement::Durability::scratch))
            return juce::Result::fail ("the disk did not take it");
    }

    if (! syncStaged (placements, staging))
        return juce::Result::fail ("the disk did not take it");

    juce::Array<juce::File> madeFolders;

    if (! moveIntoPlace (placements, staging, presetFolder, madeFolders))
        return juce::Result::fail ("a preset could not be put in place");

    syncLandingFolders (placements, madeFolders);
    return juce::Result::ok();
}
