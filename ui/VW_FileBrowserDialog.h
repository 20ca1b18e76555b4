#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The system's file-picking window: a file browser with a header, OK, "Cancel" and, in save
    mode, "New Folder". It is not modal: OK sends a change message, and the listener reads the
    chosen file from fileBrowser and deletes the dialog. Cancel only hides it; a dialog nobody
    deleted goes at shut-down (in a plug-in, with its last instance or editor: SelfOwnedWindows).

    Message thread only.
*/
class VW_FileBrowserDialog : public juce::Component,
                             public juce::Button::Listener,
                             public juce::FileBrowserListener,
                             public juce::ChangeBroadcaster,
                             public juce::DeletedAtShutdown
{
public:
    /** Takes ownership of the browser, which must not be null. */
    VW_FileBrowserDialog (const juce::String& name, const juce::String& instructions, juce::FileBrowserComponent* browser);
    ~VW_FileBrowserDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    void selectionChanged() override;
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override;
    void browserRootChanged (const juce::File&) override {}

    /** Makes a folder of the typed name (made safe) in the browser's root and refreshes the listing; a
        failure shows the framework's warning box. */
    void createNewFolder (const juce::String& name);

    std::unique_ptr<juce::FileBrowserComponent> fileBrowser;
    juce::TextButton okButton, cancelButton, newFolderButton;

    static constexpr const char* newFolderTitle = "New Folder";
    static constexpr const char* newFolderFailedText = "Couldn't create the folder!";
    static constexpr const char* folderNameEditor = "Folder Name";

private:
    void openNewFolderPrompt();

    juce::String instructionText;
    juce::TextLayout headerText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_FileBrowserDialog)
};
