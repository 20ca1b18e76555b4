#pragma once

#include <juce_core/juce_core.h>

#include <unordered_set>

/** A file name that a folder listing gives is the system's bytes, not text: the framework's text
    of them holds U+FFFD for each sequence that is not UTF-8 (an unzipped Windows archive or an
    old disk leaves such names), and no file can then be reached by that name. Scans leave such
    files out, so that no wrong path is read, played or written, and tell their folders.
*/
struct ListedFileName
{
    /** True when a listed file cannot be reached by its name: the name holds U+FFFD and no file
        or link of that name is there. */
    static bool isUnreachable (const juce::File& listed);

    /** The framework's texts of the names of the sub-folders (not links) of a folder whose
        names are not UTF-8. A folder listing cannot tell a name it cannot reach from a file;
        this reads the folder's names as bytes, once for all of them. */
    static std::unordered_set<juce::String> unreachableFolderNames (const juce::File& folder);

    /** The listed files that can be reached by their names, in order; the folder of each one
        that cannot is added to foldersWithUnreachable (when given) unless it is there already. */
    static juce::Array<juce::File> reachable (const juce::Array<juce::File>& listed,
                                              juce::Array<juce::File>* foldersWithUnreachable = nullptr);

    /** The start of the notice that names such folders. */
    static constexpr const char* skippedNotice = "Files whose names are not UTF-8 were skipped in:";
};
