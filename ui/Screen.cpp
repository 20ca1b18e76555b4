#include "ui/Screen.h"

#include "platform/MessageThread.h"
#include "ui/DesktopBackdrop.h"
#include "ui/SelfOwnedWindows.h"

#include <utility>

Screen::Screen (juce::Component* page)
{
    SelfOwnedWindows::add (*this);

    if (page == nullptr)
        return;

    content = page;
    addAndMakeVisible (content);
    content->addComponentListener (this);
    content->toFront (false);
    content->setAlwaysOnTop (true);
    content->setVisible (true);

    if (content->getWidth() == 0)
        content->setSize (defaultPageWidth, defaultPageHeight);

    content->centreWithSize (content->getWidth(), content->getHeight());

    setVisible (true);
    setOpaque (false);
    setAlwaysOnTop (true);
    setInterceptsMouseClicks (true, true);

    // Without a display (a headless run) the overlay is only as big as its page.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        setBounds (display->userArea);

        // Before it is on the desktop: an opaque window gets a window without transparency.
        if (DesktopBackdrop::isNeeded())
        {
            backdrop = DesktopBackdrop::capture (display->userArea, this);
            setOpaque (true);
        }

        addToDesktop (juce::ComponentPeer::windowIsTemporary);
    }
    else
    {
        setBounds (content->getLocalBounds());
    }

    content->centreWithSize (content->getWidth(), content->getHeight());
    repaint();
}

Screen::~Screen()
{
    if (content != nullptr)
    {
        content->removeComponentListener (this);
        delete std::exchange (content, nullptr);
    }
}

void Screen::mouseDown (const juce::MouseEvent&)
{
    pressedOnDimmedArea = true;
}

void Screen::mouseUp (const juce::MouseEvent&)
{
    if (! std::exchange (pressedOnDimmedArea, false))
        return;

    // Gone while the button is held, the window would take the display server's release with
    // it: the program would hold the button down and swallow the next press. So the overlay
    // closes once the release has been handled. The pointer is safe: another close may come first.
    MessageThread::post ([safe = juce::Component::SafePointer<Screen> (this)] { delete safe.getComponent(); });
}

void Screen::paint (juce::Graphics& g)
{
    if (backdrop.isValid())
        g.drawImageAt (backdrop, 0, 0);

    g.fillAll (juce::Colour (dimColour));
}

void Screen::resized()
{
    if (content != nullptr)
        content->centreWithSize (content->getWidth(), content->getHeight());

    repaint();
}

void Screen::componentVisibilityChanged (juce::Component&)
{
    delete this;
}

void Screen::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    content = nullptr;
    delete this;
}
