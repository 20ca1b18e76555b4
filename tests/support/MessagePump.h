#pragma once

#include <juce_events/juce_events.h>
#include <functional>

/** Runs the message loop until the condition holds or the bound has passed; returns whether
    the condition held. Asynchronous behaviour is waited for this way, never by fixed sleeps.
    Sanitizer builds wait four times the bound.
*/
bool pumpMessagesUntil (const std::function<bool()>& condition, int boundMilliseconds = 10000);

/** Runs the message loop for the given time, for checks that something does not happen. */
void pumpMessagesFor (int milliseconds);
