#pragma once

/** Makes Xlib thread-safe and forgiving before JUCE opens the display. A console program is no
    JUCE application, so JUCE installs neither; without them a window opened under Xvfb with no
    window manager is killed by its first BadAtom error.
*/
struct XErrorGuard
{
    static void install();
};
