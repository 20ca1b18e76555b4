// The framework's display layer is reached through its own X headers, which it includes only on
// request, before its first header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/DisplayEventQueue.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

DisplayEventQueue::DisplayEventQueue()
{
    startTimer (checkIntervalMilliseconds);
}

DisplayEventQueue::~DisplayEventQueue()
{
    stopTimer();
}

void DisplayEventQueue::timerCallback()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    auto& x11 = *juce::X11Symbols::getInstance();
    int waiting = 0;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x11.xEventsQueued (display, QueuedAlready);
    }

    // The handler takes every event Xlib holds, and reads the connection once more.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11.xConnectionNumber (display));
}
