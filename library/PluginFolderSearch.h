#pragma once

#include <juce_core/juce_core.h>

/** Finds the candidate plug-in bundles (entries with the format's file extension) below a list of
    folders, descending into every other folder. A folder that cannot be listed, or a folder link
    that leads back to one of its own parents, is skipped and named in the result's notes; a
    folder reached twice through links is searched once.

    Stateless; any thread. It only lists folders and loads nothing.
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
};
