#include "platform/MessageThread.h"

bool MessageThread::isCurrent() noexcept
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

void MessageThread::run (std::function<void()> work)
{
    if (isCurrent())
        work();
    else
        post (std::move (work));
}

void MessageThread::post (std::function<void()> work)
{
    juce::MessageManager::callAsync (std::move (work));
}

MessageThread::Hold::Hold()
{
    // Once the loop has been told to stop, nothing runs there any more, and JUCE's lock would
    // wait for ever for a message that is never dispatched.
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (manager != nullptr && ! manager->hasStopMessageBeenSent() && ! isCurrent())
        lock.emplace();
}
