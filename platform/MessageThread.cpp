#include "platform/MessageThread.h"

#include <thread>

bool MessageThread::isCurrent() noexcept
{
    const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

bool MessageThread::isHostsOwn() noexcept
{
    // A thread the host or the program made is no juce::Thread; the module's own one is.
    return isCurrent() && juce::Thread::getCurrentThread() == nullptr;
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

MessageThread::Hold::Hold (int boundMilliseconds)
{
    // Once the loop has been told to stop, nothing runs there any more, and JUCE's lock would
    // wait for ever for a message that is never dispatched.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (manager == nullptr || manager->hasStopMessageBeenSent() || manager->currentThreadHasLockedMessageManager())
    {
        held = true;
        return;
    }

    // JUCE's lock waits until the message thread takes its message or the wait is aborted.
    lock.emplace();
    juce::WaitableEvent answered;
    std::thread bound ([this, &answered, boundMilliseconds] {
        if (! answered.wait (boundMilliseconds))
            lock->abort();
    });

    held = lock->tryEnter();
    answered.signal();
    bound.join();
}

MessageThread::Hold::~Hold()
{
    if (held && lock.has_value())
        lock->exit();
}
