/*
 * Repaints the whole component on hover, visibility, size and position changes, including parent
 * moves reported by the movement watcher, and passes its explicit colours down to its children.
 */
#include "ui/ColorShiftingComponent.h"

ColorShiftingComponent::ColorShiftingComponent()
    : juce::ComponentMovementWatcher (this)
{
}

ColorShiftingComponent::~ColorShiftingComponent() = default;

void ColorShiftingComponent::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ColorShiftingComponent::mouseExit (const juce::MouseEvent&) { repaint(); }
void ColorShiftingComponent::visibilityChanged() { repaint(); }
void ColorShiftingComponent::resized() { repaint(); }
void ColorShiftingComponent::moved() { repaint(); }
void ColorShiftingComponent::componentMovedOrResized (bool, bool) { repaint(); }

void ColorShiftingComponent::childrenChanged()
{
    // Each change copies the colours to every child again, not only to new ones.
    for (auto* child : getChildren())
        copyAllExplicitColoursTo (*child);
}
