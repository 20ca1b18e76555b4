#pragma once

#include "ui/ColorShiftingComponent.h"

/** Shows a notice to the user in passing: a new self-deleting popup in the middle of the main
    display. Callable from any thread; returns at once and keeps no pointer.
*/
void showMessage (juce::String message);

/** The notice popup: a borderless, always-on-top window that shows its text, shrinks to half
    its size while it fades out over two seconds, and then deletes itself.

    It may be constructed on any thread: everything that touches its size, visibility or timer
    runs under the message-manager lock. A worker thread that is asked to exit while waiting for
    that lock leaves the popup hidden and idle until shut-down deletes it.
*/
class DisplayWindow : public ColorShiftingComponent,
                      public juce::Timer,
                      public juce::DeletedAtShutdown
{
public:
    explicit DisplayWindow (juce::String messageToShow);
    ~DisplayWindow() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    static constexpr int fadeMilliseconds = 2000;
    static constexpr int tickMilliseconds = 50;

    const juce::String& getMessage() const noexcept { return message; }

    /** The popup's size for a message: 15 pixels per character plus 80, by 60. */
    static juce::Rectangle<int> sizeFor (const juce::String& message);

private:
    void moveToDesktopAndAnimate();

    float tickCount = 0.0f;
    juce::String message;
    std::unique_ptr<juce::ComponentAnimator> animator;
    bool animationStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayWindow)
};
