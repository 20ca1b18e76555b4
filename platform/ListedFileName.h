#pragma once

#include <juce_core/juce_core.h>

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

    /** True when a listed name that cannot be reached stands for a folder (not a link): its
        folder holds one whose name's bytes make that text. A folder listing cannot tell, as it
        cannot look at a name it cannot reach; this reads the parent's names as bytes. */
    static bool isUnreachableFolder (const juce::File& listed);

    /** The listed files that can be reached by their names, in order; the folder of each one
        that cannot is added to foldersWithUnreachable (when given) unless it is there already. */
    static juce::Array<juce::File> reachable (const juce::Array<juce::File>& listed,
                                              juce::Array<juce::File>* foldersWithUnreachable = nullptr);

    /** The start of the notice that names such folders. */
    static constexpr const char* skippedNotice = "Files whose names are not UTF-8 were skipped in:";
};
