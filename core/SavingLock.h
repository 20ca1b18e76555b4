#pragma once

#include <juce_core/juce_core.h>

/** The lock that every program on one HOME (the standalone program and a plug-in in a host) takes
    while it looks at a shared file's version and puts its own in its place (SharedFile): the file
    "Saving.lock" in the file's folder, held through the framework's inter-process lock while this
    object lives, and within the program through a lock of its own, so that one thread at a time
    holds it (the system's file locks belong to the program, not to a thread).

    It is held for moments, not for a save's length. Another program may hold it for ever (one
    stopped in a debugger or by a shell's Ctrl+Z), so nobody waits for it without end: a save made
    while the program runs waits at most a moment on the message thread and is tried again later;
    the saves a module makes as it ends wait at most lastSavesWaitMilliseconds in all (LastSaves),
    on whatever thread a host ends it, and then go on without the lock.

    Any thread.
*/
class SavingLock
{
public:
    /** Waits for the lock at most the given time. */
    SavingLock (const juce::File& folder, int waitMilliseconds);
    ~SavingLock();

    /** Whether the lock was had within the bound. */
    bool isHeld() const noexcept { return held; }

    static constexpr int messageThreadWaitMilliseconds = 500;

    /** What the saves of a module's end wait in all for locks other programs hold. */
    static constexpr int lastSavesWaitMilliseconds = 1000;

    /** The saves made on one thread while this lives (a module's end: the shared data, the
        library and the settings going) share one wait of lastSavesWaitMilliseconds for the locks
        that other programs hold; one made inside another shares the outer one's. */
    class LastSaves
    {
    public:
        LastSaves();
        ~LastSaves();

        /** What the last saves on this thread may still wait: the rest of the outermost
            LastSaves' time, or lastSavesWaitMilliseconds outside any. */
        static int waitLeftMilliseconds();

    private:
        friend class SavingLock;

        static LastSaves* outermostOnThisThread();

        int waitLeft = lastSavesWaitMilliseconds;
        LastSaves* outer = nullptr;

        JUCE_DECLARE_NON_COPYABLE (LastSaves)
    };

private:
    juce::InterProcessLock lock;
    bool heldInThisProgram = false, held = false;

    JUCE_DECLARE_NON_COPYABLE (SavingLock)
};
