#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** One replacement of a file whose new bytes are written piece by piece, as they arrive (a
    download): open() makes a hidden temporary sibling (".<name>.part", which no scan of the
    folder takes for the file), the stream takes the bytes, and commit() renames the sibling
    over the file only once every byte has reached the disk: each write is checked for errors
    and short counts, and the sibling is synced and closed without an error. Destroyed without
    a commit, or after a failed one, it removes the sibling and leaves the file as it was. The
    file is never deleted first, and the rename is a plain rename, never a copy.

    The new file's readers are set when the sibling is made, before any byte is in it.

    core/FileReplacement's functions write whole contents through it. One thread at a time.
*/
class StagedReplacement
{
public:
    /** Who may read the new file. */
    enum class Readers
    {
        asUsual,  // as the process's file mode mask allows, as any file the program makes
        userAlone // the user alone (mode 0600): a file that holds a secret
    };

    explicit StagedReplacement (const juce::File& fileToReplace, Readers readers = Readers::asUsual);
    ~StagedReplacement();

    /** Makes the file's folders and the temporary sibling; false when the file is a folder or
        the sibling cannot be made. */
    bool open();

    /** The stream into the sibling, after open() succeeded: written in order only (it cannot
        seek back); a failed write fails every later one and the commit. */
    juce::OutputStream& getStream();

    /** Puts the bytes written in the file's place; false, with the file as it was, when any
        byte did not reach the disk or the rename failed. */
    bool commit();

private:
    class CheckedStream;

    juce::File file, sibling;
    const Readers readers;
    std::unique_ptr<CheckedStream> stream;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StagedReplacement)
};
