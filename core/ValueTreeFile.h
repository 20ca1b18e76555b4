#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The system's binary value-tree files (user data, library categories, library settings,
    MIDI maps): JUCE's value-tree stream format, read whole and checked before JUCE parses it,
    written to a temporary sibling that then replaces the file.

    JUCE's reader trusts the counts and sizes in the stream, so a corrupt file can make it
    allocate gigabytes or loop for minutes; every file is therefore checked against the format
    first, and only a well-formed one is handed to JUCE.

    Stateless; any thread.
*/
struct ValueTreeFile
{
    enum class Status
    {
        missing,   // nothing, or a folder, at the path
        empty,     // a file with no tree in it (no bytes, or a stored invalid tree)
        read,      // a tree was read
        unreadable // the file could not be opened or its bytes are no tree of the expected type
    };

    struct Contents
    {
        Status status = Status::missing;
        juce::ValueTree tree;

        /** True when writing over the file loses nothing that was stored there. */
        bool mayBeReplaced() const noexcept { return status != Status::unreadable; }
    };

    /** Reads the file's tree; a tree of another type than expectedType (when given) counts as
        unreadable. Never throws, never asserts on bad bytes.
    */
    static Contents read (const juce::File& file, const juce::Identifier& expectedType = {});

    /** Writes the tree (an invalid tree as JUCE writes one) to a temporary sibling that then
        replaces the file; parent folders are created. Returns false and leaves the old file as
        it was when anything fails.
    */
    static bool write (const juce::File& file, const juce::ValueTree& tree);

    /** True when the bytes begin with one complete, well-formed value tree (trailing bytes are
        ignored, as JUCE's reader ignores them).
    */
    static bool isWellFormed (const void* data, size_t numBytes);

    /** The deepest nesting of trees and arrays that a file may hold. */
    static constexpr int maximumDepth = 256;
};
