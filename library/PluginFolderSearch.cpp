#include "library/PluginFolderSearch.h"

#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace
{
    juce::String canonicalPath (const juce::File& folder)
    {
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
        if (auto* dir = opendir (folder.getFullPathName().toRawUTF8()))
        {
            closedir (dir);
            return {};
        }

        return std::strerror (errno);
    }

    struct Walker
    {
        const juce::String& extension;
        PluginFolderSearch::Result& result;
        std::set<juce::String> searched;
        juce::StringArray parents;

        void visit (const juce::File& folder)
        {
            const auto canonical = canonicalPath (folder);

            if (canonical.isEmpty())
                return;

            if (parents.contains (canonical))
            {
                result.notes.add ("Skipped folder link that loops back to " + canonical + ": " + folder.getFullPathName());
                return;
            }

            if (! searched.insert (canonical).second)
                return;

            if (const auto error = listingError (folder); error.isNotEmpty())
            {
                result.notes.add ("Skipped unreadable folder (" + error + "): " + folder.getFullPathName());
                return;
            }

            parents.add (canonical);

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto file = entry.getFile();

                if (file.hasFileExtension (extension) && file.exists())
                    result.candidates.add (file.getFullPathName());
                else if (file.isDirectory())
                    visit (file);
            }

            parents.removeString (canonical);
        }
    };
} // namespace

PluginFolderSearch::Result PluginFolderSearch::search (const juce::FileSearchPath& folders, const juce::String& extension)
{
    Result result;
    Walker walker { extension, result, {}, {} };

    for (int i = 0; i < folders.getNumPaths(); ++i)
        if (folders[i].isDirectory())
            walker.visit (folders[i]);

    return result;
}
