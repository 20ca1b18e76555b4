/*
 * Names the thread; destruction waits up to 3000 ms for it to stop.
 */
#include "web/AutoUpdater.h"

AutoUpdater::AutoUpdater() : juce::Thread ("AutoUpdater Thread")
{
}

AutoUpdater::~AutoUpdater()
{
    stopThread (3000);
}
