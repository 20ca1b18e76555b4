#pragma once

#include "ui/ColorShiftingComponent.h"

#include <limits>

/** Shows a notice to the user in passing: a new self-deleting popup in the middle of the main
    display. Callable from any thread; returns at once and keeps no pointer.
*/
void showMessage (juce::String message);

/** The notice popup: a borderless, always-on-top window that shows its text, shrinks to half
    its size while it fades out over two seconds, and then deletes itself. Every notice of the
    program comes here, texts from outside among them, so the bound on what one shows lives here.

    It may be constructed on any thread: everything that touches its size, visibility or timer
    runs under the message-manager lock. A worker thread that is asked to exit while waiting for
    that lock leaves the popup hidden and idle until shut-down deletes it, and so does a plug-in
    whose last instance and editor have gone (SelfOwnedWindows, which deletes those shown before
    with that last one).

    Where the desktop cannot show see-through windows, the popup paints the program's windows
    under it as they were when it went on the desktop, fades onto them itself and is opaque, so
    its rounded corners never show black.
*/
class DisplayWindow : public ColorShiftingComponent,
                      public juce::Timer,
                      public juce::DeletedAtShutdown
{
public:
    explicit DisplayWindow (juce::String messageToShow);
    ~DisplayWindow() override;

    void paint (juce::Graphics&) override;
    void alphaChanged() override;
    void timerCallback() override;

    static constexpr int fadeMilliseconds = 2000;
    static constexpr int tickMilliseconds = 50;

    const juce::String& getMessage() const noexcept { return message; }

    /** The popup's size for a message: 15 pixels per character plus 80, never wider than widest
        (the screen it is shown on), by 60. A message that one readable line cannot hold at
        that width wraps, and the popup is as high as its lines, never higher than tallest. */
    static juce::Rectangle<int> sizeFor (const juce::String& message,
                                         int widest = std::numeric_limits<int>::max(),
                                         int tallest = std::numeric_limits<int>::max());

    /** The message's text on a popup of that full size: bold and textHeight high, on one line
        squeezed to no less than narrowestTextScale of its width, else wrapped into lines at the
        popup's width; centred, and inside the popup (lines it cannot hold are left out). The
        popup draws it so, scaled with the popup as it shrinks. */
    static juce::GlyphArrangement arrangeText (const juce::String& message, int width, int height);

    static constexpr float textHeight = 30.0f;
    static constexpr float narrowestTextScale = 0.8f;

    /** How a shown text treats its line breaks: a notice's one line makes them spaces, a box
        that wraps its text keeps them. */
    enum class LineBreaks
    {
        madeSpaces,
        kept
    };

    /** A text from outside as the program shows it: shownCharacters of its first maxCharacters
        characters (control and direction characters left out, tabs and line breaks made spaces
        unless line breaks are kept), followed by "..." when there were more. The text is cut
        before it is looked at, so any length costs the same. Every notice shows its text so; a
        screen that shows more of a reply's text passes its own length. Any thread. */
    static juce::String shownText (const juce::String& text,
                                   int maxCharacters = maxShownCharacters,
                                   LineBreaks lineBreaks = LineBreaks::madeSpaces);
    static constexpr int maxShownCharacters = 200;

    /** A notice that names things (files): the start, then the first of the names, at most
        maxNamed and only as many as fit whole into what a notice shows, and "and N more" for the
        rest; "N files" when not even the first fits. No name is ever cut. Any thread. */
    static juce::String namesNotice (const juce::String& start, const juce::StringArray& names, int maxNamed = 3);

    /** The notice layer's record, for whoever must know that a notice was shown after it has
        faded (the tests): how many popups have been shown so far, and the texts of those after
        the first count of them, as far as the record reaches (the last recordSize). Any thread.
    */
    static int getNumShown();
    static juce::StringArray getShownSince (int count);
    static constexpr int recordSize = 64;

private:
    void moveToDesktopAndAnimate();
    void paintNotice (juce::Graphics&);

    // What lay under the popup on a desktop without see-through windows, and where on screen.
    juce::Image backdrop;
    juce::Point<int> backdropOrigin;

    float tickCount = 0.0f;
    juce::String message;

    // The text as arranged on the popup's full size, which the paint scales to its size now.
    juce::GlyphArrangement text;
    juce::Rectangle<int> fullSize;
    std::unique_ptr<juce::ComponentAnimator> animator;
    bool animationStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};
