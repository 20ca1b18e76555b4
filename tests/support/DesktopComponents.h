#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The components of a type that are windows on the desktop now. Message thread. */
template <typename ComponentType>
juce::Array<ComponentType*> componentsOnDesktop()
{
    juce::Array<ComponentType*> found;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
            found.add (c);

    return found;
}

/** The framework's popup-menu windows on the desktop, the newest last. Message thread. */
inline juce::Array<juce::Component*> menuWindowsOnDesktop()
{
    juce::Array<juce::Component*> windows;

    for (auto* c : componentsOnDesktop<juce::Component>())
        if (c->getName() == "menu" && c->isVisible())
            windows.add (c);

    return windows;
}
