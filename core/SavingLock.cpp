#include "core/SavingLock.h"

namespace
{
    juce::CriticalSection& lockOfThisProgram()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    /** Takes the lock, trying again every millisecond until the time has passed: it is held for
        moments, and the framework's lock has no wait of a bounded time. */
    bool enterWithin (juce::CriticalSection& lock, int waitMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMilliseconds);

        while (! lock.tryEnter())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    thread_local SavingLock::LastSaves* lastSavesOnThisThread = nullptr;
} // namespace

SavingLock::SavingLock (const juce::File& folder, int waitMilliseconds)
    : lock (folder.getChildFile ("Saving.lock").getFullPathName())
{
    const auto start = juce::Time::getMillisecondCounter();
    heldInThisProgram = enterWithin (lockOfThisProgram(), waitMilliseconds);

    if (heldInThisProgram)
        held = lock.enter (juce::jmax (0, waitMilliseconds - (int) (juce::Time::getMillisecondCounter() - start)));

    // Every wait counts against what the last saves may wait in all.
    if (auto* lastSaves = LastSaves::outermostOnThisThread())
        lastSaves->waitLeft = juce::jmax (0, lastSaves->waitLeft - (int) (juce::Time::getMillisecondCounter() - start));
}

SavingLock::~SavingLock()
{
    if (held)
        lock.exit();

    if (heldInThisProgram)
        lockOfThisProgram().exit();
}

SavingLock::LastSaves::LastSaves()
    : outer (lastSavesOnThisThread)
{
    lastSavesOnThisThread = this;
}

SavingLock::LastSaves::~LastSaves()
{
    lastSavesOnThisThread = outer;
}

SavingLock::LastSaves* SavingLock::LastSaves::outermostOnThisThread()
{
    auto* outermost = lastSavesOnThisThread;

    while (outermost != nullptr && outermost->outer != nullptr)
        outermost = outermost->outer;

    return outermost;
}

int SavingLock::LastSaves::waitLeftMilliseconds()
{
    const auto* outermost = outermostOnThisThread();
    return outermost != nullptr ? outermost->waitLeft : lastSavesWaitMilliseconds;
}
