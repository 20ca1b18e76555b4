#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <unordered_map>

/** The entries of one library category ("Samples" or "Tracks") by their "path", so that a folder
    scan finds the entry of a file without walking every entry of a growing library.

    The library tells it every entry added to the category, every "path" set and every entry
    removed, from its tree listener; a removed entry leaves at once. An entry found is checked
    against the category before it is returned, so one whose path has changed since is dropped
    from its old path then; of several entries of one path, the one added first is found. An
    old path may never be looked up again: once what the index holds could outgrow twice the
    category, it is made anew from the category, so it never holds more than that.

    Threads: not locked itself; the library calls it under its own lock, from the thread that
    changes the category (the reader, a scan holding the message-manager lock, the message
    thread).
*/
class LibraryPathIndex
{
public:
    explicit LibraryPathIndex (juce::ValueTree categoryToIndex);

    /** An entry was added to the category, or its "path" set. */
    void add (const juce::ValueTree& entry);

    /** An entry was removed from the category. Looks at the entries of its path only. */
    void remove (const juce::ValueTree& entry);

    /** The first entry still in the category whose "path" is the path, or an invalid tree. */
    juce::ValueTree find (const juce::String& path);

    /** How many entries the index holds. */
    int size() const;

    /** Whether parent is this index's category, so that its children belong in the index. */
    bool indexes (const juce::ValueTree& parent) const { return parent == category; }

    static inline const juce::Identifier pathKey { "path" };

private:
    void rebuild();

    juce::ValueTree category;
    std::unordered_map<juce::String, juce::Array<juce::ValueTree>> byPath;
    int entries = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPathIndex)
};
