#include "core/SavingLock.h"

#include <chrono>

namespace
{
    std::recursive_timed_mutex& lockOfThisProgram()
    {
        static std::recursive_timed_mutex lock;
        return lock;
    }

    thread_local SavingLock::LastSaves* lastSavesOnThisThread = nullptr;
} // namespace

SavingLock::SavingLock (const juce::File& folder, int waitMilliseconds)
    : inThisProgram (lockOfThisProgram(), std::defer_lock),
      lock (folder.getChildFile ("Saving.lock").getFullPathName())
{
    const auto start = juce::Time::getMillisecondCounter();

    if (inThisProgram.try_lock_for (std::chrono::milliseconds (juce::jmax (0, waitMilliseconds))))
        held = lock.enter (juce::jmax (0, waitMilliseconds - (int) (juce::Time::getMillisecondCounter() - start)));

    // Every wait counts against what the last saves may wait in all.
    if (auto* lastSaves = LastSaves::outermostOnThisThread())
        lastSaves->waitLeft = juce::jmax (0, lastSaves->waitLeft - (int) (juce::Time::getMillisecondCounter() - start));
}

SavingLock::~SavingLock()
{
    if (held)
        lock.exit();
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
