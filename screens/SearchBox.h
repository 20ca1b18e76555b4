#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The one-line search field of the search screen: a label edited on a single click that shows
    its placeholder word with a magnifier while nothing is typed, and puts the placeholder back
    (with notification) when its text is cleared.

    Message thread only.
*/
class SearchBox : public juce::Label
{
public:
    SearchBox (const juce::String& componentName, const juce::String& placeholderText);

    const juce::String& getPlaceholder() const noexcept { return placeholder; }

    /** Whether a text shows the magnifier and "Search" in place of itself: the placeholder word
        anywhere in it (any case), or blanks only. */
    static bool showsSearchIcon (const juce::String& text);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

protected:
    void textWasChanged() override;
    void editorShown (juce::TextEditor*) override;

private:
    void paintLabelText (juce::Graphics&, juce::Colour);

    juce::String placeholder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBox)
};
