#pragma once

#include <juce_core/juce_core.h>

/** Puts a new file in the place of a file that other programs replace too, in one step that keeps
    what it displaces: the two names swap (Linux's renameat2 with RENAME_EXCHANGE), so that the
    new file's old name then holds the version that stood in the place, whoever wrote it last. A
    place where nothing stands is taken only while it stays empty (RENAME_NOREPLACE). Where the
    file system cannot swap, the new file is renamed over the old one, which is then gone.

    Any thread.
*/
struct FileExchange
{
    enum class Result
    {
        exchanged,   // the new file's old name holds the displaced version
        placedAlone, // nothing stood in the place
        replaced,    // the file system cannot swap: the displaced version is gone
        failed       // nothing moved
    };

    static Result putInPlace (const juce::File& newFile, const juce::File& place);
};
