#include "support/RealKeyboard.h"

#include "support/MessagePump.h"
#include "support/XTestConnection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace
{
    // The display server runs apart from the program: on a loaded machine its events can take
    // seconds to arrive.
    constexpr int takenInBoundMilliseconds = 10000;

    void keyEvent (::Display* display, KeyCode key, bool down)
    {
        XTestFakeKeyEvent (display, key, down ? True : False, CurrentTime);
    }

    /** Presses and lets go of the key that gives the symbol, with the shift key when the symbol
        is on the key's second level; false when no key gives it. */
    bool tap (::Display* display, KeySym symbol)
    {
        const auto key = XKeysymToKeycode (display, symbol);

        if (key == 0)
            return false;

        const auto shifted = XkbKeycodeToKeysym (display, key, 0, 0) != symbol;
        const auto shift = XKeysymToKeycode (display, XK_Shift_L);

        if (shifted)
            keyEvent (display, shift, true);

        keyEvent (display, key, true);
        keyEvent (display, key, false);

        if (shifted)
            keyEvent (display, shift, false);

        XSync (display, False);
        return true;
    }

    juce::TextEditor* focusedEditor()
    {
        return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    }
} // namespace

bool RealKeyboard::type (const juce::String& text)
{
    auto* display = xtestConnection();

    // A click that opens an editor (a label's) gives it the focus from the message loop.
    if (display == nullptr || ! pumpMessagesUntil ([] { return focusedEditor() != nullptr; }, takenInBoundMilliseconds))
        return false;

    auto* editor = focusedEditor();

    const juce::Component::SafePointer<juce::TextEditor> target (editor);
    const auto before = editor->getTotalNumChars() - (int) editor->getHighlightedRegion().getLength();

    for (const auto c : text)
    {
        // Printable ASCII characters are their own key symbols.
        if (c < 0x20 || c > 0x7e || ! tap (display, (KeySym) c))
            return false;
    }

    return pumpMessagesUntil ([&] { return target != nullptr && target->getTotalNumChars() == before + text.length(); },
                              takenInBoundMilliseconds);
}

bool RealKeyboard::pressReturn()
{
    auto* display = xtestConnection();

    if (display == nullptr)
        return false;

    const juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());

    if (! tap (display, XK_Return))
        return false;

    // A return key ends a label's editing: the editor loses the focus or goes.
    return pumpMessagesUntil ([&] { return focused == nullptr || juce::Component::getCurrentlyFocusedComponent() != focused.getComponent(); },
                              takenInBoundMilliseconds);
}
