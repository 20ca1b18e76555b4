#pragma once

#include "core/StagedReplacement.h"
#include "platform/FileStamp.h"

#include <juce_core/juce_core.h>

#include <optional>

/** A file that the programs on one HOME (the standalone program and a plug-in in a host) each
    read, change in a copy of their own and replace: the library's files, the user data, the
    settings. Whoever replaces it must have merged what it holds at that moment, and no program
    may be held up long by another, which may be stopped anywhere in its save (in a debugger, by a
    shell's Ctrl+Z). So a replacement goes in rounds:
    1. when the file is no longer the version the copy was last merged with or written as, the
       copy merges what it holds now;
    2. the copy is written to a temporary sibling, with no lock held;
    3. under the saving lock (SavingLock), held for this step only, the file's version is looked
       at again: when it changed since step 1 the round starts again; else the sibling takes the
       file's place in one step that keeps the version it displaced (FileExchange);
    4. a displaced version other than the one merged (one that a program which went on without
       the lock put there meanwhile) is merged into the copy, which then replaces the file again.
    After two rounds lost to other programs' saves, the lock is held from step 1 on, so that the
    save ends. A program that goes on without the lock (after its wait) thus loses nothing of a
    program stopped while it held it, nor that program anything of its.

    One thread at a time.
*/
class SharedFile
{
public:
    explicit SharedFile (const juce::File& file);

    const juce::File& getFile() const noexcept { return file; }

    /** Notes the file's version, before it is read: what is read is that version or a later one,
        which the next replacement then merges once more. */
    void noteVersionBeforeReading();

    /** A program's own copy of the file. */
    class Copy
    {
    public:
        virtual ~Copy() = default;

        /** Writes the copy; false gives the replacement up. */
        virtual bool write (juce::OutputStream& out) = 0;

        /** Brings into the copy what the version at this path holds, against the version the copy
            was last merged with or written as; from now on it is merged against that version. A
            version that cannot be read brings nothing. */
        virtual void merge (const juce::File& version) = 0;

        /** The copy was written, and is the file's version now. displaced, when given, is the
            version it displaced, which another program wrote since the one the copy was merged
            with: it is brought into the copy against that one. From now on the copy is merged
            against itself as written. */
        virtual void written (const juce::File* displaced) = 0;
    };

    /** How long a replacement waits for the saving lock each time it takes it, and whether it
        then goes on without it. */
    struct Wait
    {
        /** A save made while the program runs: it waits this long, then is left for later. */
        static Wait atMost (int milliseconds) { return { milliseconds, false }; }

        /** A save that waits this long, then goes on. */
        static Wait atMostThenGoOn (int milliseconds) { return { milliseconds, true }; }

        /** A save made as a module ends: it waits what the last saves on this thread may still
            wait (SavingLock::LastSaves), then goes on. */
        static Wait lastSave() { return { -1, true }; }

        int millisecondsNow() const;

        int milliseconds = 0; // or what the last saves may still wait, when negative
        bool thenGoOn = false;
    };

    enum class Outcome
    {
        written,
        lockedOut, // the lock was not had within the wait: nothing was written
        failed     // the copy could not be written (a full disk), or gave up
    };

    Outcome replace (Copy& copy, Wait wait, StagedReplacement::Readers readers = StagedReplacement::Readers::asUsual);

private:
    bool isVersionNoted() const;
    void mergeWhatItHolds (Copy& copy);

    juce::File file;

    // The version the copy was last merged with or written as (none: nothing stood there), once
    // known.
    std::optional<FileStamp> version;
    bool versionKnown = false;

    JUCE_DECLARE_NON_COPYABLE (SharedFile)
};
