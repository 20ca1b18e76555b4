#include "core/SavingLock.h"

SavingLock::SavingLock (const juce::File& folder)
    : lock (folder.getChildFile ("Saving.lock").getFullPathName()),
      held (lock.enter (waitMilliseconds))
{
}

SavingLock::~SavingLock()
{
    if (held)
        lock.exit();
}
