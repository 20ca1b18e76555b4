#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A person's mouse. The pointer moves, presses and releases through the X server (its XTest
    extension), so each event reaches whichever window lies at that place on the screen and the
    whole path of a real click follows: the window peer's mouse-down, the keyboard focus moving
    to the clicked component, a pop-up menu taking and giving back the focus, and the display
    server's own grab of the pointer while a button is held.

    A press or release pumps the message loop until the program has taken it in, with a bound,
    and says whether it did: one that reaches no window of the program (a window gone meanwhile,
    or the bare desktop) returns false. A point given in a component is in its own coordinates;
    without one it is the component's centre. Message thread only.
*/
class RealPointer
{
public:
    /** Whether the display offers the XTest extension; nothing else here works without it. */
    static bool isAvailable();

    /** Moves the pointer over the point, without a button. */
    static void moveTo (const juce::Component&, std::optional<juce::Point<int>> pointInComponent = {});
    static void moveTo (juce::Point<int> screenPosition);

    /** Moves there and presses the left button, which stays down until release. */
    static bool press (const juce::Component&, std::optional<juce::Point<int>> pointInComponent = {});
    static bool press (juce::Point<int> screenPosition);

    /** Lets the left button go wherever the pointer is. */
    static bool release();

    /** A press and a release at the point, as a person clicks: sent together, and waited for
        until the program has taken in both. */
    static bool click (const juce::Component&, std::optional<juce::Point<int>> pointInComponent = {});
    static bool click (juce::Point<int> screenPosition);

    /** A press and a release at the point of a window that another copy of the framework
        serves (a hosted plug-in's editor inside the component): the test's own framework never
        sees them, so nothing is waited for; the caller pumps until what the click does shows.
    */
    static void clickEmbedded (const juce::Component&, juce::Point<int> pointInComponent);

    /** Picks the item with that text from the newest pop-up menu on the screen, as a person
        does: the pointer rests on the item until the menu highlights it, then clicks it.
        Returns false when no menu shows such an item or the menu does not take it.
    */
    static bool chooseMenuItem (const juce::String& text);

    /** How long a menu ignores a button let go after it opened, so that the release of the
        click that opened it picks nothing (the framework's rule).
    */
    static constexpr int menuIgnoresReleasesMilliseconds = 250;
};
