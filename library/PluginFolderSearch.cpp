/*
 * Walks a list of folders depth first, handing each listed entry to a visitor and descending where
 * it asks. Walker holds one walk's state: the canonical paths already searched, so a folder
 * reached again through links is listed once, and the chain of canonical parents, so a link back
 * into that chain is noted instead of followed. Stopping is sticky: once set, each level of the
 * recursion breaks out, and walk returns false.
 */
#include "library/PluginFolderSearch.h"
#include "platform/ListedFileName.h"

#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace
{
    juce::String canonicalPath (const juce::File& folder)
    {
        // With a null buffer realpath allocates the result, freed below; a path that does not
        // resolve gives an empty string, and visit skips that folder without a note.
        char* resolved = realpath (folder.getFullPathName().toRawUTF8(), nullptr);

        if (resolved == nullptr)
            return {};

        const auto path = juce::String::fromUTF8 (resolved);
        std::free (resolved);
        return path;
    }

    /** opendir checks the file-system user, as the listing itself does. */
    juce::String listingError (const juce::File& folder)
    {
        // An empty result means the folder can be opened; otherwise the system's reason for the
        // failure goes into the note.
        if (auto* dir = opendir (folder.getFullPathName().toRawUTF8()))
        {
            closedir (dir);
            return {};
        }

        return std::strerror (errno);
    }

    struct Walker
    {
        const std::function<bool (const juce::File&)>& onEntry;
        const std::function<bool()>& shouldStop;
        juce::StringArray& notes;
        juce::Array<juce::File>* foldersWithUnreachableNames;
        std::set<juce::String> searched;
        juce::StringArray parents;
        bool stopped = false;

        void visit (const juce::File& folder)
        {
            const auto canonical = canonicalPath (folder);

            if (canonical.isEmpty())
                return;

            // A path among the open parents is an ancestor, so following it would recurse for
            // ever. This check comes before searched, which always holds ancestors too and would
            // skip them silently.
            if (parents.contains (canonical))
            {
                notes.add ("Skipped folder link that loops back to " + canonical + ": " + folder.getFullPathName());
                return;
            }

            if (! searched.insert (canonical).second)
                return;

            if (const auto error = listingError (folder); error.isNotEmpty())
            {
                notes.add ("Skipped unreadable folder (" + error + "): " + folder.getFullPathName());
                return;
            }

            // parents is only the current chain, removed again after the listing, so two sibling
            // links to one folder are not taken for a loop.
            parents.add (canonical);
            auto hasUnreachableNames = false;
            ListedFileName::Listing listing;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                if (shouldStop != nullptr && shouldStop())
                    stopped = true;

                if (stopped)
                    break;

                const auto file = entry.getFile();

                if (! listing.reaches (file))
                {
                    hasUnreachableNames = true;
                    continue;
                }

                // A folder is entered only when the visitor asks; a link to a folder is caught at
                // its canonical path.
                if (onEntry (file) && file.isDirectory())
                    visit (file);
            }

            parents.removeString (canonical);

            if (hasUnreachableNames)
            {
                notes.add (juce::String (ListedFileName::skippedNotice) + " " + folder.getFullPathName());

                if (foldersWithUnreachableNames != nullptr)
                    foldersWithUnreachableNames->addIfNotAlreadyThere (folder);
            }
        }
    };
} // namespace

bool PluginFolderSearch::walk (const juce::FileSearchPath& folders,
                               const std::function<bool (const juce::File&)>& visit,
                               juce::StringArray& notes,
                               const std::function<bool()>& shouldStop,
                               juce::Array<juce::File>* foldersWithUnreachableNames)
{
    Walker walker { visit, shouldStop, notes, foldersWithUnreachableNames, {}, {} };

    for (int i = 0; i < folders.getNumPaths() && ! walker.stopped; ++i)
        if (folders[i].isDirectory())
            walker.visit (folders[i]);

    return ! walker.stopped;
}

PluginFolderSearch::Result PluginFolderSearch::search (const juce::FileSearchPath& folders, const juce::String& extension)
{
    Result result;

    // A match is recorded and not descended into, so a bundle's own contents are never searched
    // for more bundles; every other folder is entered.
    walk (folders, [&] (const juce::File& file) {
        if (file.hasFileExtension (extension) && file.exists())
        {
            result.candidates.add (file.getFullPathName());
            return false;
        }

        return true;
    }, result.notes);

    return result;
}
