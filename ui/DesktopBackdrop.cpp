#include "ui/DesktopBackdrop.h"

#include "ui/DisplayWindow.h"

bool DesktopBackdrop::isNeeded()
{
    return ! juce::Desktop::canUseSemiTransparentWindows();
}

juce::Image DesktopBackdrop::capture (juce::Rectangle<int> screenArea, const juce::Component* excluded)
{
    if (screenArea.isEmpty())
        return {};

    juce::Image image (juce::Image::RGB, screenArea.getWidth(), screenArea.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);

    // The desktop lists its windows from the back to the front.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        // A notice fades and goes by itself: caught in a backdrop, it would stay there.
        if (window == nullptr || window == excluded || ! window->isVisible() || dynamic_cast<DisplayWindow*> (window) != nullptr)
            continue;

        const auto overlap = window->getScreenBounds().getIntersection (screenArea);

        if (overlap.isEmpty())
            continue;

        const auto local = window->getLocalArea (nullptr, overlap);
        g.drawImageAt (window->createComponentSnapshot (local), overlap.getX() - screenArea.getX(), overlap.getY() - screenArea.getY());
    }

    return image;
}
