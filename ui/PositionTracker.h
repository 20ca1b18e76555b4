#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ColorShiftingComponent;

/** Repaints its owner when the owner's top-level window has moved, which the owner's own
    move callbacks cannot see. Polls every 100 ms on the message thread.
*/
class PositionTracker : public juce::Timer
{
public:
    explicit PositionTracker (ColorShiftingComponent& ownerToTrack);
    ~PositionTracker() override;

    void timerCallback() override;

private:
    ColorShiftingComponent& owner;
    juce::Point<int> lastTopLevelPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PositionTracker)
};
