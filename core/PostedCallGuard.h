#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Calls posted to the message thread on behalf of an object that any thread may delete.

    juce::WeakReference is not thread-safe: testing one on the message thread while a worker
    deletes its object is a race. Here the test and the call run under one lock, and the owner's
    destructor calls cancel() before anything else: once cancel() has returned, no call of the
    owner's runs. cancel() waits only for a call that is already running, never for the message
    queue, so a worker holding a lock the message thread wants for something else cannot deadlock
    on it.

    post() and cancel() may be called on any thread; the calls run on the message thread.
*/
class PostedCallGuard
{
public:
    PostedCallGuard();
    ~PostedCallGuard();

    /** call, wrapped so that it does nothing once cancel() has been called: hand it to
        MessageThread::run, which runs it now on the message thread or posts it there. */
    std::function<void()> guarded (std::function<void()> call) const;

    /** Runs call on the message thread later, even when posted from there, unless cancel() has
        been called by then. */
    void post (std::function<void()> call);

    /** Runs call now, on the calling thread, unless cancel() has been called: for callbacks
        that the owner's broadcasters deliver while another thread may be deleting the owner.
    */
    void run (const std::function<void()>& call);

    /** Stops every posted call that has not started, after waiting for one that is running. */
    void cancel();

private:
    struct State : public juce::ReferenceCountedObject
    {
        juce::CriticalSection lock;
        bool cancelled = false;
    };

    const juce::ReferenceCountedObjectPtr<State> state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostedCallGuard)
};
