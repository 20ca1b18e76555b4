#pragma once

#include <juce_core/juce_core.h>

/** The lock that every process takes around its read, merge and replacement of the files that
    processes share in one folder (the library's, the user data): the file "Saving.lock" there,
    held through the framework's inter-process lock while this object lives. One that holds it
    too long (a stuck disk) is not waited for without end: after the bound the save goes on all
    the same.

    One thread at a time per process: the lock is the process's, not the thread's.
*/
class SavingLock
{
public:
    explicit SavingLock (const juce::File& folder);
    ~SavingLock();

    /** Whether the lock was had within the bound. */
    bool isHeld() const noexcept { return held; }

    static constexpr int waitMilliseconds = 60000;

private:
    juce::InterProcessLock lock;
    bool held;

    JUCE_DECLARE_NON_COPYABLE (SavingLock)
};
