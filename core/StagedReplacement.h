#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** One replacement of a file whose new bytes are written piece by piece, as they arrive (a
    download): open() makes a hidden temporary sibling (".<name>.part", which no scan of the
    folder takes for the file), the stream takes the bytes, and commit() renames the sibling
    over the file only once every byte has reached the disk: each write is checked for errors
    and short counts, and the sibling is synced and closed without an error. Destroyed without
    a commit, or after a failed one, it removes the sibling and leaves the file as it was. The
    file is never deleted first, and the rename is a plain rename, never a copy.

    The new file's readers are set when the sibling is made, before any byte is in it.

    A scratch replacement (a staged copy that is thrown away, or moved on and synced by its
    owner) waits for no disk: its commit checks every write and the close as any other, but
    syncs neither the file nor its folder.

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

    /** Whether the commit waits until the new file lasts. */
    enum class Durability
    {
        lasting, // the bytes, then the new name, reach the disk before commit() returns
        scratch  // nothing waits for the disk
    };

    explicit StagedReplacement (const juce::File& fileToReplace, Readers readers = Readers::asUsual,
                                Durability durability = Durability::lasting);
    ~StagedReplacement();

    /** Makes the file's folders and the temporary sibling; false when the file is a folder or
        the sibling cannot be made. */
    bool open();

    /** The stream into the sibling, after open() succeeded: written in order only (it cannot
        seek back); a failed write fails every later one and the commit. */
    juce::OutputStream& getStream();

    /** Writes what the stream still buffers to the sibling, for a caller that learns whether the
        disk took the bytes before it decides to commit them; false once any byte did not get
        there. */
    bool writeOut();

    /** Puts the bytes written in the file's place; false, with the file as it was, when any
        byte did not reach the disk or the rename failed. */
    bool commit();

    /** Moves the new file into the file's place. Given the sibling once every byte written is in
        it and it is closed; true when the sibling's bytes are in the file's place. */
    using PutInPlace = std::function<bool (const juce::File& sibling, const juce::File& file)>;

    /** As commit(), moving the sibling in place with putInPlace instead of a plain rename. What is
        left at the sibling's name after a commit (a version it displaced) is the caller's. */
    bool commit (const PutInPlace& putInPlace);

    /** Waits until the bytes written to a file, or the names in a folder, have reached the
        disk: what makes a scratch file last once it is in its place. False when the file could
        not be opened or the system reports that they did not. */
    static bool syncToDisk (const juce::File& fileOrFolder);

private:
    class CheckedStream;

    juce::File file, sibling;
    const Readers readers;
    const Durability durability;
    std::unique_ptr<CheckedStream> stream;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StagedReplacement)
};
