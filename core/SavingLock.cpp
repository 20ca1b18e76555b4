#include "core/SavingLock.h"

#include "platform/MessageThread.h"

SavingLock::SavingLock (const juce::File& folder, int waitMilliseconds)
    : lock (folder.getChildFile ("Saving.lock").getFullPathName()),
      held (lock.enter (waitMilliseconds))
{
}

SavingLock::~SavingLock()
{
    if (held)
        lock.exit();
}

int SavingLock::lastSaveWaitMillisecondsHere()
{
    return MessageThread::isCurrent() ? messageThreadLastSaveWaitMilliseconds : lastSaveWaitMilliseconds;
}
