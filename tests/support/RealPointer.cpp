#include "support/RealPointer.h"

#include "support/DesktopComponents.h"
#include "support/MessagePump.h"
#include "support/XTestConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
    constexpr unsigned int leftButton = 1;
    // The display server runs apart from the program: on a loaded machine its events can take
    // seconds to arrive.
    constexpr int takenInBoundMilliseconds = 10000;

    /** Where a point of the desktop lies in the display's own pixels. */
    juce::Point<int> physical (juce::Point<int> screenPosition)
    {
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPosition);
    }

    juce::Point<int> screenPositionOf (const juce::Component& c, std::optional<juce::Point<int>> pointInComponent)
    {
        return c.localPointToGlobal (pointInComponent.value_or (c.getLocalBounds().getCentre()));
    }

    bool buttonEvent (bool down)
    {
        auto* display = xtestConnection();

        if (display == nullptr)
            return false;

        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto presses = juce::Desktop::getInstance().getMouseButtonClickCounter();

        XTestFakeButtonEvent (display, leftButton, down ? True : False, CurrentTime);
        XSync (display, False);

        // The framework counts each press its windows receive, and holds the button down until
        // one of them receives the release.
        return pumpMessagesUntil ([&] {
            return down ? juce::Desktop::getInstance().getMouseButtonClickCounter() != presses : ! mouse.isDragging();
        }, takenInBoundMilliseconds);
    }

    /** The press and the release of a click, sent together as a person's quick click is: the
        framework reads a release that comes 300 ms or more after its press as the end of a long
        press (a label opens no editor on one), and a press waited for on a loaded machine can
        take that long to be taken in. Waits until the program has taken in both. */
    bool clickEvents()
    {
        auto* display = xtestConnection();

        if (display == nullptr)
            return false;

        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const auto presses = juce::Desktop::getInstance().getMouseButtonClickCounter();

        XTestFakeButtonEvent (display, leftButton, True, CurrentTime);
        XTestFakeButtonEvent (display, leftButton, False, CurrentTime);
        XSync (display, False);

        return pumpMessagesUntil ([&] {
            return juce::Desktop::getInstance().getMouseButtonClickCounter() != presses && ! mouse.isDragging();
        }, takenInBoundMilliseconds);
    }

    juce::AccessibilityHandler* menuItemHandler (juce::Component& c, const juce::String& text)
    {
        if (auto* handler = c.getAccessibilityHandler(); handler != nullptr
            && handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
            return handler;

        for (auto* child : c.getChildren())
            if (auto* found = menuItemHandler (*child, text))
                return found;

        return nullptr;
    }
} // namespace

_XDisplay* xtestConnection()
{
    static ::Display* const display = [] {
        auto* d = XOpenDisplay (nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        if (d != nullptr && ! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
        {
            XCloseDisplay (d);
            d = nullptr;
        }

        return d;
    }();

    return display;
}

bool RealPointer::isAvailable()
{
    return xtestConnection() != nullptr;
}

void RealPointer::moveTo (juce::Point<int> screenPosition)
{
    if (auto* display = xtestConnection())
    {
        const auto p = physical (screenPosition);
        XTestFakeMotionEvent (display, DefaultScreen (display), p.x, p.y, CurrentTime);
        XSync (display, False);
    }
}

void RealPointer::moveTo (const juce::Component& c, std::optional<juce::Point<int>> pointInComponent)
{
    moveTo (screenPositionOf (c, pointInComponent));
}

bool RealPointer::press (juce::Point<int> screenPosition)
{
    moveTo (screenPosition);
    return buttonEvent (true);
}

bool RealPointer::press (const juce::Component& c, std::optional<juce::Point<int>> pointInComponent)
{
    return press (screenPositionOf (c, pointInComponent));
}

bool RealPointer::release()
{
    return buttonEvent (false);
}

bool RealPointer::click (juce::Point<int> screenPosition)
{
    moveTo (screenPosition);
    return clickEvents();
}

bool RealPointer::click (const juce::Component& c, std::optional<juce::Point<int>> pointInComponent)
{
    return click (screenPositionOf (c, pointInComponent));
}

void RealPointer::clickEmbedded (const juce::Component& c, juce::Point<int> pointInComponent)
{
    moveTo (c, pointInComponent);

    if (auto* display = xtestConnection())
    {
        XTestFakeButtonEvent (display, leftButton, True, CurrentTime);
        XTestFakeButtonEvent (display, leftButton, False, CurrentTime);
        XSync (display, False);
    }
}

bool RealPointer::chooseMenuItem (const juce::String& text)
{
    const auto menus = menuWindowsOnDesktop();

    if (menus.isEmpty())
        return false;

    juce::Component::SafePointer<juce::Component> menu (menus.getLast());
    const auto found = juce::Time::getMillisecondCounter();
    auto* handler = menuItemHandler (*menu, text);

    if (handler == nullptr)
        return false;

    auto& item = handler->getComponent();
    moveTo (item);

    // The menu highlights the item under the pointer from its own timer; a person's hand also
    // takes longer than the menu's guard against the release of the click that opened it.
    const auto highlighted = pumpMessagesUntil ([&] {
        return menu == nullptr
            || (handler->getCurrentState().isFocused()
                && juce::Time::getMillisecondCounter() > found + (juce::uint32) menuIgnoresReleasesMilliseconds);
    }, takenInBoundMilliseconds);

    if (! highlighted || menu == nullptr)
        return false;

    if (! click (item))
        return false;

    // The menu goes once it has taken the item.
    return pumpMessagesUntil ([&] { return menu == nullptr || ! menu->isVisible(); }, takenInBoundMilliseconds);
}
