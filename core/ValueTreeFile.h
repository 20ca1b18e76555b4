#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <optional>

/** The system's binary value-tree files (user data, library categories, library settings,
    MIDI maps): JUCE's value-tree stream format, read whole and checked before JUCE parses it,
    written to a temporary sibling that then replaces the file.

    JUCE's reader trusts the counts and sizes in the stream, so a corrupt file can make it
    allocate gigabytes or loop for minutes; every file is therefore checked against the format
    first, and only a well-formed one is handed to JUCE. What a well-formed file costs is bounded
    too: its size before anything is read, and then what its contents cost JUCE's reader, for
    which every entry is an allocation of its own, every property is searched for among those of
    its tree set before it, and every name enters the global string pool.

    Stateless; any thread.
*/
struct ValueTreeFile
{
    enum class Status
    {
        missing,    // nothing, or a folder, at the path
        empty,      // a file with no tree in it (no bytes, or a stored invalid tree)
        read,       // a tree was read
        unreadable, // the file could not be opened or its bytes are no tree of the expected type
        stopped     // the read was asked to stop before its end; nothing was taken
    };

    struct Contents
    {
        Status status = Status::missing;
        juce::ValueTree tree;

        /** Where readOrKeepAside moved a file it could not read. */
        juce::File keptAside;

        /** True when writing over the file loses nothing that was stored there. */
        bool mayBeReplaced() const noexcept { return status != Status::unreadable && status != Status::stopped; }
    };

    /** Steps of searching a tree's properties in one file (a tree of n properties takes
        n (n - 1) / 2): sixteen trees of four thousand properties, about a tenth of a second. */
    static constexpr juce::int64 maxPropertySearch = (juce::int64) 1 << 27;

    /** What one kind of file may cost; a file beyond any bound is unreadable. */
    struct Bounds
    {
        juce::int64 maxBytes;                      // checked before anything is read
        int maxEntries;                            // trees, properties and array elements together
        juce::int64 maxSearch = maxPropertySearch; // steps of searching properties
    };

    /** A library category: a sample as the folder scan makes it is about 600 to 750 bytes and
        13 entries, a bought one up to twice that, so a library of a million samples fits; it
        holds about 2.4 GB once loaded and takes some 14 s to load on the reader's thread
        (bench/). */
    static constexpr Bounds libraryCategory { (juce::int64) 1 << 30, 1 << 25, (juce::int64) 1 << 30 };

    /** The user data, the library settings and a MIDI map: a few kilobytes each, but the user
        data keeps the web service's account replies, each up to 16 MB. */
    static constexpr Bounds smallFile { (juce::int64) 16 << 20, 1 << 20, maxPropertySearch };

    /** Different type and property names in one file: a few dozen in what the program writes,
        and a few thousand in a reply. */
    static constexpr int maxNames = 1 << 14;

    /** Asked once per tree while a file is checked and its tree made: true ends the read. */
    using ShouldStop = std::function<bool()>;

    /** Reads the file's tree; a tree of another type than expectedType (when given), or a file
        beyond the bounds, counts as unreadable. Never throws, never asserts on bad bytes. A large
        file takes seconds: shouldStop, when given, ends it early as stopped.
    */
    static Contents read (const juce::File& file, const juce::Identifier& expectedType = {}, const Bounds& bounds = smallFile,
                          const ShouldStop& shouldStop = {});

    /** read() for a file of the program's own, with the rule for one that cannot be read: it is
        kept aside (UnreadFile), the user is told once with the notice followed by the name it is
        kept as, and it then counts as missing, so that the next write starts afresh without
        replacing it. One that cannot be moved stays unreadable, in its place. A stopped read
        keeps the file where it is. */
    static Contents readOrKeepAside (const juce::File& file, const juce::Identifier& expectedType, const Bounds& bounds,
                                     const juce::String& notice, const ShouldStop& shouldStop = {});

    /** What write does with a tree beyond the bounds of its file. */
    enum class Excess
    {
        leaveOut,       // for lists that lose nothing vital: what does not fit is left out, and the user is told
        refuse,         // for files that must be whole: nothing is written, and the older file stays
        leaveOutEntries // for lists of entries (the library): entries that do not fit are left out whole
    };

    /** Says in which order a list keeps its entries when not all of them fit: those of a higher
        priority first (a predicate's true before its false), those of one priority in the order
        the file holds them. */
    using KeepingPriority = std::function<int (const juce::ValueTree& entry)>;

    /** Comes before the name of a file that was written without what did not fit. */
    static constexpr const char* leftOutNotice = "Too large to save whole; what did not fit was left out of ";

    /** Writes the tree (an invalid tree as JUCE writes one) to a temporary sibling that then
        replaces the file; parent folders are created. What is written always reads back with
        the same bounds: a tree beyond them is written without what does not fit (in the order
        the file holds it: properties and children that do not fit are left out, a child that
        fits in part is written in part), telling the user with leftOutNotice once until the file
        is written whole again, or is refused, as excess says. With leaveOutEntries the entries
        (trees without children) are kept whole or left out, in the order of keepingPriority (of
        the file when none is given), and the notice says how many were left out
        (leftOutEntriesNotice); only a property of a name past the bound on names is left out of
        an entry. Returns false and leaves the old file as it was when anything fails or the tree
        is refused.
    */
    static bool write (const juce::File& file, const juce::ValueTree& tree, const Bounds& bounds, Excess excess,
                       const KeepingPriority& keepingPriority = {});

    /** A tree made ready for its file by write's rules: the bytes write puts there, and what
        did not fit of the tree. */
    struct Prepared
    {
        juce::MemoryBlock bytes;
        bool whole = true;
        int numLeftOut = 0; // entries, with leaveOutEntries
    };

    /** The bytes write would put in a file, or none when the tree is refused. */
    static std::optional<Prepared> prepare (const juce::ValueTree& tree, const Bounds& bounds, Excess excess,
                                            const KeepingPriority& keepingPriority = {});

    /** Once prepared bytes are in the file: tells the user what they left out, once until the
        file is written whole again, as write does. */
    static void tellWritten (const juce::File& file, const Prepared& written);

    /** The notice of a list written without some of its entries. */
    static juce::String leftOutEntriesNotice (const juce::File& file, int numLeftOut);

    /** True when the bytes begin with one complete, well-formed value tree within the bounds'
        entries, maxNames and maxPropertySearch (trailing bytes are ignored, as JUCE's reader
        ignores them).
    */
    static bool isWellFormed (const void* data, size_t numBytes, const Bounds& bounds = smallFile);

    /** The deepest nesting of trees and arrays that a file may hold. */
    static constexpr int maximumDepth = 256;
};
