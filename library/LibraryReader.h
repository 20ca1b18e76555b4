#pragma once

#include "core/SharedFile.h"
#include "library/LibraryFileMerge.h"

#include <juce_data_structures/juce_data_structures.h>
#include <array>
#include <atomic>
#include <memory>

class LibraryManager;

/** The thread "Library Reader": loads the library's category files into the manager's trees
    once, at start, so that making the manager never waits for the disk, then sends the
    manager's change message and ends. A stop request ends it within one entry, even in the
    middle of a large file.

    Owned by the manager alone, which stops and deletes it; it is deliberately not deleted at
    shut-down as well, so it is deleted exactly once. The category trees are changed on this
    thread; nextId is set under the manager's lock. Which categories were loaded is published
    through atomics and read by the manager after the thread has stopped.
*/
class LibraryReader : public juce::Thread
{
public:
    /** Starts the thread at once. */
    explicit LibraryReader (LibraryManager& owner);
    ~LibraryReader() override;

    void run() override;

    /** True when the category's stored file may be written over: it was read, held nothing, or
        could not be read and was kept aside (and told). False when the reader stopped before it
        or while reading it (the category then holds none of its entries), or its unreadable file
        could not be moved.
    */
    bool mayReplaceCategoryFile (int categoryIndex) const noexcept;

    /** What the category's file held when it was read, and the file with the version read;
        only for a category whose file may be replaced, once the thread has stopped. The saver
        may move what was read away once it has merged a later version. */
    LibraryFileMerge& storedCategory (int categoryIndex) { return stored[(size_t) categoryIndex]; }
    SharedFile& categoryFile (int categoryIndex) { return *files[(size_t) categoryIndex]; }

private:
    bool loadCategory (int index);

    /** Moves the read tree's entries and properties into its category; false, with the category
        left empty, when the thread is asked to stop first. */
    bool take (juce::ValueTree read);

    juce::ValueTree libraryRoot;
    LibraryManager& manager;
    std::array<std::atomic<bool>, 4> replaceable {};

    // Each is set before its category's flag in replaceable, which publishes it.
    std::array<LibraryFileMerge, 4> stored;
    std::array<std::unique_ptr<SharedFile>, 4> files;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryReader)
};
