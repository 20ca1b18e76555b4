/*
 * Lays out and runs a non-modal file-picking window around an owned FileBrowserComponent. A
 * wrapped header text sits on top, the browser in the middle and a row of OK, Cancel and New
 * Folder buttons at the bottom. The dialog listens both to its buttons and to the browser, so
 * every selection change re-evaluates whether OK is enabled and whether New Folder is offered. OK
 * only broadcasts a change message for the listener to act on, and Cancel hides the window. New
 * Folder opens a modal text prompt whose callback creates the folder in the browser's current root
 * and refreshes the listing.
 */
#include "ui/VW_FileBrowserDialog.h"
#include "platform/SafeFileName.h"
#include "ui/PaintFunctions.h"
#include "ui/SelfOwnedWindows.h"
#include "ui/StyleSheet.h"

namespace
{
    // Buttons are 26 px tall. Their row reserves 20 px more, which the 10 px top and bottom
    // reduction in resized takes back.
    constexpr int buttonHeight = 26;
    constexpr int buttonRowHeight = buttonHeight + 20;
    constexpr int headerMargin = 6;
}

VW_FileBrowserDialog::VW_FileBrowserDialog (const juce::String& name, const juce::String& instructions,
                                            juce::FileBrowserComponent* browser)
    : juce::Component (name),
      fileBrowser (browser),
      instructionText (instructions)
{
    jassert (fileBrowser != nullptr);
    // Registered before anything else, so a dialog nobody deletes still goes when its plug-in
    // instance or editor does.
    SelfOwnedWindows::add (*this);

    okButton.setButtonText (TRANS (fileBrowser->getActionVerb()));
    cancelButton.setButtonText (TRANS ("Cancel"));
    newFolderButton.setButtonText (TRANS ("New Folder"));

    addAndMakeVisible (*fileBrowser);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    // New Folder starts hidden, and selectionChanged below decides whether it shows.
    addChildComponent (newFolderButton);

    okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

    for (auto* button : { &okButton, &cancelButton, &newFolderButton })
        button->addListener (this);

    fileBrowser->addListener (this);
    setRepaintsOnMouseActivity (true);
    // Sets OK's enabled state and New Folder's visibility for the browser's initial file and mode,
    // before any listener callback has arrived.
    selectionChanged();
}

VW_FileBrowserDialog::~VW_FileBrowserDialog()
{
    // Removed here while the dialog is still whole, since the browser member is only destroyed
    // after this body has run.
    fileBrowser->removeListener (this);
}

void VW_FileBrowserDialog::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The header is re-laid out at every resize, wrapped to the width less 12 px, which matches
    // the 6 px margin on both sides used in paint.
    headerText.createLayout (getLookAndFeel().createFileChooserHeaderText (getName(), instructionText), (float) (w - 12));

    // The header height is the text's height plus 10, capped at the window height. For example, 38
    // px of text in a 300 px window gives 48.
    const auto headerHeight = juce::jmin (h, juce::roundToInt (headerText.getHeight()) + 10);
    // The browser takes what remains between the header and the button row, never a negative
    // height: 300 − 48 − 46 = 206.
    fileBrowser->setBounds (0, headerHeight, w, juce::jmax (0, h - headerHeight - buttonRowHeight));

    // Buttons are placed inside the bottom row, inset 16 px sideways and 10 px vertically, which
    // leaves the 26 px button height. Each width is capped at what remains, so a narrow window
    // never yields negative bounds.
    auto row = juce::Rectangle<int> (0, h - buttonRowHeight, w, buttonRowHeight).reduced (16, 10);
    const auto widthFor = [this] (juce::TextButton& b) { return getLookAndFeel().getTextButtonWidthToFitText (b, buttonHeight); };

    // Placed right to left: OK gets 16 px more than its text needs, then a 16 px gap, then Cancel.
    // New Folder takes the left end of whatever is left.
    okButton.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), widthFor (okButton) + 16)));
    row.removeFromRight (juce::jmin (row.getWidth(), 16));
    cancelButton.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), widthFor (cancelButton))));
    newFolderButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), widthFor (newFolderButton))));
}

void VW_FileBrowserDialog::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Background first, then the hover panel, then the header on top, inset by headerMargin and
    // clipped to the window less 12 px.
    g.fillAll (findColour (StyleSheet::backgroundColourId));
    drawHoverPanel (g, *this);

    headerText.draw (g, juce::Rectangle<int> (headerMargin, headerMargin, juce::jmax (0, w - 12),
                                              juce::jmin (juce::jmax (0, h - 12), (int) headerText.getHeight()))
                            .toFloat());
}

void VW_FileBrowserDialog::selectionChanged()
{
    // OK follows the browser's current-file validity. New Folder appears only in save mode with an
    // existing directory as root.
    okButton.setEnabled (fileBrowser->currentFileIsValid());
    newFolderButton.setVisible (fileBrowser->isSaveMode() && fileBrowser->getRoot().isDirectory());
}

void VW_FileBrowserDialog::fileDoubleClicked (const juce::File&)
{
    // Updates OK's state for the double-clicked file before clicking it, so the click sees the
    // newest selection.
    selectionChanged();
    okButton.triggerClick();
}

void VW_FileBrowserDialog::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        // Without a listener the message reaches nobody, so OK does nothing.
        sendChangeMessage();
    }
    else if (button == &cancelButton)
    {
        // Cancel only hides the dialog. It stays alive and registered until an owner or
        // SelfOwnedWindows deletes it.
        setVisible (false);
    }
    else if (button == &newFolderButton)
    {
        openNewFolderPrompt();
    }
}

void VW_FileBrowserDialog::openNewFolderPrompt()
{
    // There is nothing to create into when the root is not an existing directory.
    if (! fileBrowser->getRoot().isDirectory())
        return;

    // The alert is heap-allocated. Because of the final true passed to enterModalState, the
    // framework deletes it when it is dismissed.
    auto* alert = new juce::AlertWindow (TRANS (newFolderTitle), TRANS ("Please enter the name for the folder"),
                                         juce::MessageBoxIconType::NoIcon, this);
    alert->addTextEditor (folderNameEditor, {}, {}, false);
    alert->addButton (TRANS ("Create Folder"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Each pointer becomes null if its component is deleted before the modal callback runs,
    // letting the callback bail out instead of touching a deleted component.
    juce::Component::SafePointer<VW_FileBrowserDialog> dialog (this);
    juce::Component::SafePointer<juce::AlertWindow> prompt (alert);

    alert->enterModalState (true, juce::ModalCallbackFunction::create ([dialog, prompt] (int result) {
                                // Result 0 comes from the Cancel button or Escape. 1 comes from
                                // Create Folder or Return.
                                if (result == 0 || dialog == nullptr || prompt == nullptr)
                                    return;

                                // Hiding does not destroy the prompt, so its text editor contents
                                // can still be read on the next line.
                                prompt->setVisible (false);
                                dialog->createNewFolder (prompt->getTextEditorContents (folderNameEditor));
                            }),
                            true);
}

void VW_FileBrowserDialog::createNewFolder (const juce::String& name)
{
    // Typed text: a name that comes out empty, "." or ".." creates nothing and says nothing.
    const auto folder = SafeFileName::inside (fileBrowser->getRoot(), name);

    // A default-constructed File from SafeFileName::inside means the typed name gave no usable
    // folder.
    if (folder == juce::File())
        return;

    // The warning box is asynchronous, and the listing below is refreshed whether creation
    // succeeded or not.
    if (! folder.createDirectory())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS (newFolderTitle),
                                                TRANS (newFolderFailedText));

    fileBrowser->refresh();
}
