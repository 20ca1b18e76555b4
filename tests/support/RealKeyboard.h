#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A person's keyboard: keys go down and up through the X server (its XTest extension), so they
    reach whichever component holds the keyboard focus, the way a typed key does.

    Each call pumps the message loop until the focused component has taken the keys in, with a
    bound, and says whether it did. Message thread only; RealPointer::isAvailable tells whether
    the display offers XTest.
*/
class RealKeyboard
{
public:
    /** Types the text key by key into the text editor that has the focus (waiting for one to
        get it), with the shift key where the display's keyboard needs it. Only printable ASCII
        characters that the display's keyboard has keys for can be typed; false when one has
        none, when no text editor got the focus, or when it did not take the keys in. */
    static bool type (const juce::String& text);

    /** Presses and lets go of the return key. */
    static bool pressReturn();
};
