/*
 * Makes a label into a search field that holds its placeholder as its text while empty: mouseDown
 * swaps the placeholder for a blank before the base class opens the editor, textWasChanged puts
 * the placeholder back once the text is emptied, and paint draws the frame with either the
 * magnifier and "Search" or the text. Listeners thus receive either the placeholder or what was
 * typed.
 */
#include "screens/SearchBox.h"

#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

namespace
{
    constexpr float iconStrokeWidth = 1.3f;
    constexpr const char* searchWord = "search";
    constexpr const char* shownSearchWord = "Search";
} // namespace

SearchBox::SearchBox (const juce::String& name, const juce::String& placeholderText)
    : juce::Label (name),
      placeholder (placeholderText)
{
    setJustificationType (juce::Justification::centred);
    // Editing opens on a single click, not a double one, and losing the focus keeps the typed
    // text.
    setEditable (true, false, false);
    setWantsKeyboardFocus (true);
    setColour (juce::Label::textColourId, StyleSheet::defaultColour (StyleSheet::textColourId));
    // No notification, so no listener reacts to the first placeholder.
    setText (placeholder, juce::dontSendNotification);
}

bool SearchBox::showsSearchIcon (const juce::String& text)
{
    // E.g. "Research" and "   " show the magnifier; "drums" shows itself.
    return text.containsIgnoreCase (searchWord) || text.trim().isEmpty();
}

void SearchBox::mouseDown (const juce::MouseEvent& e)
{
    // A blank, not an empty text: an empty one would put the placeholder straight back.
    if (getText() == placeholder)
        setText (" ", juce::dontSendNotification);

    juce::Label::mouseDown (e);
}

void SearchBox::textWasChanged()
{
    // Sent with notification, so listeners learn that the text was cleared.
    if (getText().isEmpty())
        setText (placeholder, juce::sendNotification);
}

void SearchBox::editorShown (juce::TextEditor* textEditor)
{
    // The base class first; then the editor is recoloured, both the text it already holds and what
    // is typed next.
    juce::Label::editorShown (textEditor);

    if (textEditor == nullptr)
        return;

    textEditor->setColour (juce::TextEditor::backgroundColourId, StyleSheet::defaultColour (StyleSheet::backgroundColourId));
    textEditor->applyColourToAllText (findColour (juce::Label::textWhenEditingColourId));
    textEditor->setColour (juce::TextEditor::textColourId, findColour (juce::Label::textWhenEditingColourId));
}

void SearchBox::paintLabelText (juce::Graphics& g, juce::Colour colour)
{
    g.setColour (colour.withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (getFont());

    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    // As many lines as whole font heights fit in the area, at least one: a 16-pixel area in a
    // 15-pixel font gives one line.
    g.drawFittedText (getText(), area, juce::Justification::centred,
                      juce::jmax (1, (int) ((float) area.getHeight() / getFont().getHeight())),
                      getMinimumHorizontalScale());
}

void SearchBox::paint (juce::Graphics& g)
{
    // Set at each paint, so the next editor takes the style sheet's current text colour.
    setColour (juce::Label::textWhenEditingColourId, StyleSheet::defaultColour (StyleSheet::textColourId));
    const auto faded = StyleSheet::defaultColour (StyleSheet::backgroundColourId).withBrightness (0.8f);

    if (! isBeingEdited())
        paintLabelText (g, faded);

    g.setColour (StyleSheet::defaultColour (StyleSheet::deepestBackgroundColourId));
    // The fill leaves a one-pixel rim at every edge.
    g.fillRect (1, 1, getWidth() - 2, getHeight() - 2);
    g.setColour (faded);

    const juce::Rectangle<int> textArea (4, 2, getWidth() - 8, getHeight() - 4);

    if (showsSearchIcon (getText()))
    {
        if (auto* style = StyleSheet::getDefault(); style != nullptr && style->getIcon (StyleSheet::searchIcon) != nullptr)
        {
            // A square 10 pixels shorter than the box at its right end, e.g. 10 by 10 at x width -
            // 15 in a box 20 high; without a style sheet or icon only the word is drawn.
            const auto side = (float) (getHeight() - 10);
            const juce::Rectangle<float> square ((float) getWidth() - side - 5.0f, 5.0f, side, side);
            auto icon = style->getIcon (StyleSheet::searchIcon)->getPath();
            icon.applyTransform (icon.getTransformToScaleToFit (square, true, juce::Justification::centred));
            g.strokePath (icon, juce::PathStrokeType (iconStrokeWidth));
        }

        g.drawText (shownSearchWord, textArea, juce::Justification::centredLeft, false);
    }
    else
    {
        g.drawText (getText(), textArea, juce::Justification::centredLeft, false);
    }

    // The panel background is drawn last, over the text and the icon.
    drawPanelBackground (g, *this);
}
