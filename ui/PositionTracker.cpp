/*
 * Each tick reads the top-level component's position and repaints the owner only on a change; the
 * stored position starts at (0, 0), so the first tick repaints unless the window sits there.
 */
#include "ui/PositionTracker.h"
#include "ui/ColorShiftingComponent.h"

PositionTracker::PositionTracker (ColorShiftingComponent& ownerToTrack)
    : owner (ownerToTrack)
{
    startTimer (100);
}

PositionTracker::~PositionTracker()
{
    stopTimer();
}

void PositionTracker::timerCallback()
{
    const auto position = owner.getTopLevelComponent()->getPosition();

    if (position == lastTopLevelPosition)
        return;

    lastTopLevelPosition = position;
    owner.repaint();
}
