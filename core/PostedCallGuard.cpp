/*
 * Each guarded call tests the shared cancelled flag under the shared lock before it runs. The
 * wrapper holds its own reference to the state, so a call that runs after the guard is gone still
 * finds the flag set.
 */
#include "core/PostedCallGuard.h"
#include "platform/MessageThread.h"

PostedCallGuard::PostedCallGuard() : state (new State())
{
}

PostedCallGuard::~PostedCallGuard()
{
    cancel();
}

std::function<void()> PostedCallGuard::guarded (std::function<void()> call) const
{
    return [sharedState = state, call = std::move (call)] {
        const juce::ScopedLock sl (sharedState->lock);

        if (! sharedState->cancelled)
            call();
    };
}

void PostedCallGuard::post (std::function<void()> call)
{
    MessageThread::post (guarded (std::move (call)));
}

void PostedCallGuard::run (const std::function<void()>& call)
{
    const juce::ScopedLock sl (state->lock);

    if (! state->cancelled)
        call();
}

void PostedCallGuard::cancel()
{
    const juce::ScopedLock sl (state->lock);
    state->cancelled = true;
}
