#pragma once

#include "ui/PositionTracker.h"

/** The base of the system's own windows, panels and widgets. Their paints depend on hover,
    focus and the place on screen, so this repaints the whole component whenever any of these may
    have changed, and it hands its explicit colours to each child it gets.

    Message thread only, except construction: the base may be built on another thread before
    the caller takes the message-manager lock (the notice popup does so).
*/
class ColorShiftingComponent : public juce::Component,
                               public juce::ComponentMovementWatcher
{
public:
    ColorShiftingComponent();
    ~ColorShiftingComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override {}
    void childrenChanged() override;
    void resized() override;
    void moved() override;
    void colourChanged() override {}

    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    PositionTracker positionTracker { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShiftingComponent)
};
