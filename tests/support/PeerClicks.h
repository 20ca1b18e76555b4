#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A left button's press or release at a point of a component, sent through its window's peer as
    the system's mouse events arrive, so that global mouse listeners and focus follow as for a
    person's click. Does nothing for a component that is not on the desktop.
*/
inline void mouseThroughPeer (juce::Component& target, juce::Point<int> pointInTarget, bool down)
{
    auto* peer = target.getPeer();

    if (peer == nullptr)
        return;

    const auto position = peer->getComponent().getLocalPoint (&target, pointInTarget).toFloat();
    const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

/** A press and release at a point of a component, through its window's peer. */
inline void clickThroughPeer (juce::Component& target, juce::Point<int> pointInTarget)
{
    juce::Component::SafePointer<juce::Component> safe (&target);
    mouseThroughPeer (target, pointInTarget, true);

    if (safe != nullptr)
        mouseThroughPeer (target, pointInTarget, false);
}
