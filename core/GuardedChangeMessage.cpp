/*
 * Posts the owner's change message through a guard that end() cancels; sends made before a
 * delivery starts collapse into one.
 */
#include "core/GuardedChangeMessage.h"

GuardedChangeMessage::GuardedChangeMessage (juce::ChangeBroadcaster& owner) : broadcaster (owner)
{
}

GuardedChangeMessage::~GuardedChangeMessage()
{
    end();
}

void GuardedChangeMessage::send()
{
    if (pending.exchange (true))
        return;

    deliveries.post ([this] {
        // Cleared first: a listener's own change is delivered again.
        pending = false;
        broadcaster.sendSynchronousChangeMessage();
    });
}

void GuardedChangeMessage::end()
{
    deliveries.cancel();
}
