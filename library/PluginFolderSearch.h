#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The one loop-safe walk of folders, used by the plug-in scan and the library's folder scan.

    A folder that cannot be listed, or a folder link that leads back to one of its own parents,
    is skipped and named in the notes, as is a folder holding entries whose names are not UTF-8
    (ListedFileName), which are skipped; a folder reached twice through links is walked once, so
    a walk always ends and meets every file once per place it is reached from.

    search finds the candidate plug-in bundles (entries with the format's file extension) below
    a list of folders, descending into every other folder. Stateless; any thread. It only lists
    folders and loads nothing.
*/
class PluginFolderSearch
{
public:
    struct Result
    {
        juce::StringArray candidates;

        /** One line per skipped folder, for the scan's summary. */
        juce::StringArray notes;
    };

    static Result search (const juce::FileSearchPath& folders, const juce::String& extension);

    /** Calls visit for every entry below the folders, in listing order; visit returns whether
        to descend into the entry when it is a folder. Skipped folders are added to notes, and
        folders holding names that are not UTF-8 to foldersWithUnreachableNames too (when given).
        shouldStop (may be empty) is asked before each entry; false when it stopped the walk. */
    static bool walk (const juce::FileSearchPath& folders,
                      const std::function<bool (const juce::File&)>& visit,
                      juce::StringArray& notes,
                      const std::function<bool()>& shouldStop = {},
                      juce::Array<juce::File>* foldersWithUnreachableNames = nullptr);
};
