#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The page overlay: a borderless, always-on-top window over the main display's user area that
    dims everything behind it and shows one page in its middle.

    It owns the page. Clicking the dimmed area (once the button is let go), the page being shown
    or hidden, or the page being deleted by someone else deletes the overlay (and with it the
    page); nothing keeps a pointer to it, and shut-down (in a plug-in, its last instance or
    editor: SelfOwnedWindows) deletes one that is still open. Where the
    desktop cannot show see-through windows, it paints the program's windows as they were when
    it opened under its dimming, and is opaque: the program stays in sight instead of a black
    screen.

    Message thread only.
*/
class Screen : public juce::Component,
               public juce::ComponentListener,
               public juce::DeletedAtShutdown
{
public:
    /** Takes ownership of page; a null page leaves the overlay hidden and off the desktop. */
    explicit Screen (juce::Component* page);
    ~Screen() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    juce::Component* getContent() const noexcept { return content; }

    /** What a page without a width is shown at. */
    static constexpr int defaultPageWidth = 300, defaultPageHeight = 450;

    /** Black at alpha 0.7. */
    static constexpr juce::uint32 dimColour = 0xb2000000;

private:
    juce::Component* content = nullptr;
    juce::Image backdrop;
    bool pressedOnDimmedArea = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screen)
};
