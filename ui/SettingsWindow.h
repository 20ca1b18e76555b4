#pragma once

#include "core/MySharedData.h"

/** The titled panel with a close button "X" that wraps a page, usually inside a Screen.

    It owns the page. "X" hides the panel, which its overlay takes as closing; a page that hides
    itself, or is deleted, deletes the panel (and with it the page). paintPanel is the shared body of every titled panel.

    Message thread only.
*/
class SettingsWindow : public juce::Component,
                       public juce::Button::Listener,
                       public juce::ComponentListener
{
public:
    /** Takes ownership of page and sizes the panel around it. */
    SettingsWindow (const juce::String& title, juce::Component* page);
    ~SettingsWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    void buttonClicked (juce::Button*) override;
    void componentVisibilityChanged (juce::Component&) override;

    /** A page deleted elsewhere is forgotten, and the panel goes with it. */
    void componentBeingDeleted (juce::Component&) override;

    /** The tinted body, a 30 pixel title bar and the title centred in it. */
    static void paintPanel (juce::Component&, juce::Graphics&, const juce::String& title);

    juce::Component* getContent() const noexcept { return content.get(); }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    const juce::String& getTitle() const noexcept { return title; }

    static constexpr int titleHeight = 30, margin = 10;

private:
    // Only held: the panel keeps the shared data alive while a page inside may use it.
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::String title;
    std::unique_ptr<juce::Component> content;
    juce::TextButton closeButton { "X" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
