#pragma once

#include <juce_core/juce_core.h>

/** The lock that every process takes around its read, merge and replacement of the files that
    processes share in one folder (the library's, the user data): the file "Saving.lock" there,
    held through the framework's inter-process lock while this object lives.

    Another process may hold it for ever (one stopped in a debugger or by a shell's Ctrl+Z), so
    nobody waits for it without end: a save on the message thread waits at most a moment
    (messageThreadWaitMilliseconds) and leaves a save it could not lock for later; the last save
    before a module ends waits a bounded time (lastSaveWaitMillisecondsHere: no more than a second
    on the message thread, which a host or the program's quit must not see freeze) and then goes on
    without it.

    Any thread, one thread at a time per process: the lock is the process's, not the thread's.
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
    static constexpr int messageThreadLastSaveWaitMilliseconds = 1000;
    static constexpr int lastSaveWaitMilliseconds = 10000;

    /** The last save's wait: messageThreadLastSaveWaitMilliseconds on the message thread, else
        lastSaveWaitMilliseconds. */
    static int lastSaveWaitMillisecondsHere();

private:
    juce::InterProcessLock lock;
    bool held;

    JUCE_DECLARE_NON_COPYABLE (SavingLock)
};
