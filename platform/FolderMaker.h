#pragma once

#include <juce_core/juce_core.h>

/** Makes a folder and the folders above it that are missing, where other processes or threads
    may make the same ones at once (two launches on a first start, a plug-in beside the program).
    JUCE's File::createDirectory stops at the first level another one made first (its make then
    fails as the folder exists); here each level is made in turn, and a make that fails counts
    as made when the folder is there afterwards.

    Stateless; any thread.
*/
struct FolderMaker
{
    /** True when the folder is there once this returns. */
    static bool make (const juce::File& folder);
};
