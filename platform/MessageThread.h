#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

/** The project's one answer to "is this the message thread?" and its one way to hand work to it.

    The message thread is JUCE's: the program's main thread in the standalone program, and in a
    plug-in whichever thread the plug-in client made it (on Linux the client's own thread, or the
    host's run loop once the host attaches one). Hosts call a plug-in on threads of their own too,
    sometimes while holding the message-manager lock (JUCE's Linux VST3 client deletes the
    processor so). A thread that holds the lock is NOT the message thread here: work it runs
    through run() is posted, and runs once the host lets the message thread go on. So a caller
    never waits for posted work while it may hold that lock.
*/
class MessageThread
{
public:
    /** Whether the calling thread is the message thread. Wait-free and lock-free, so the audio
        thread may ask too: it compares with the thread JUCE names, without JUCE's own lock. That
        name changes only when a plug-in client hands the message thread to the host's run loop.
    */
    static bool isCurrent() noexcept;

    /** Whether the calling thread is the message thread and that thread is the host's (or the
        program's) own, not one the plug-in module started for itself: a Linux VST3 host hands
        over its run loop only with an editor, and until then the module runs its messages on a
        thread of its own, from which the host may not be called. */
    static bool isHostsOwn() noexcept;

    /** Runs work now on the message thread; from any other thread posts it there. Without a
        message loop posted work is dropped, and with it what it holds.
    */
    static void run (std::function<void()> work);

    /** Posts work to the message thread, to run after what is queued there, even when called on
        the message thread itself (a caller still inside a callback of the object it hands on).
        The project's one way to post: work that reaches an object checks that the object still
        exists there (a SafePointer, a WeakReference of the message thread, PostedCallGuard).
    */
    static void post (std::function<void()> work);

    /** Keeps the message thread still between two of its messages while it lives, so that an
        object deleted on another thread can leave the message thread's objects (listener lists,
        timers) while no callback runs. Nothing happens on the message thread itself, for a thread
        that holds the lock already, or when there is no message loop any more. The holder must
        not own anything the message thread may wait for.

        A message thread that takes no message within the bound is not dispatching (a host's
        message thread may be waiting for the very thread that deletes): then nothing is held,
        and isHeld() says so. The message thread runs none of its callbacks meanwhile.
    */
    class Hold
    {
    public:
        explicit Hold (int boundMilliseconds = defaultBoundMilliseconds);
        ~Hold();

        /** Whether the calling thread may now use what belongs to the message thread: it is that
            thread, holds it, or no message loop runs any more. */
        bool isHeld() const noexcept { return held; }

        static constexpr int defaultBoundMilliseconds = 2000;

    private:
        std::optional<juce::MessageManager::Lock> lock;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (Hold)
    };
};
