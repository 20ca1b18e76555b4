#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the program's own windows show in an area of the screen, for windows that must look
    see-through on a desktop that cannot show semi-transparent windows (a plain X server without
    a compositing manager shows their see-through pixels as black). Such a window paints the
    backdrop under itself and is opaque.

    Message thread only.
*/
class DesktopBackdrop
{
public:
    /** Whether windows must paint a backdrop to look see-through. */
    static bool isNeeded();

    /** The visible desktop windows of the program that lie in screenArea, drawn back to front
        over black, leaving out excluded and every notice; the area's top-left is the image's
        origin.
    */
    static juce::Image capture (juce::Rectangle<int> screenArea, const juce::Component* excluded);
};
