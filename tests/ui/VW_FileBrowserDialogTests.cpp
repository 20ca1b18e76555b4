/*
 * Tests the file browser dialog by building it on a JUCE FileBrowserComponent rooted at a
 * "pictures" folder in the home directory, then driving it through button clicks, direct browser
 * calls and the message loop. MessageCounter is registered on every dialog; it counts the dialog's
 * change messages and records the selection each time one arrives. modalAlert and closeAlerts find
 * and dismiss the alerts that the new-folder prompt and its warning put up. SetUp wipes the root
 * and recreates it holding only an empty me.png, and TearDown closes any alert before deleting the
 * root again.
 */
#include "support/MessagePump.h"
#include "ui/VW_FileBrowserDialog.h"
#include "ui/support/PixelTesting.h"

namespace
{
    // Counts change messages whose source is a VW_FileBrowserDialog and records the browser's
    // first selected file each time; the cast skips messages from any other broadcaster.
    struct MessageCounter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            if (auto* dialog = dynamic_cast<VW_FileBrowserDialog*> (source))
            {
                ++count;
                // This is read when the message is delivered, so chosen shows the selection at
                // delivery time, not at the moment the dialog broadcast.
                chosen = dialog->fileBrowser->getSelectedFile (0);
            }
        }

        int count = 0;
        juce::File chosen;
    };

    juce::AlertWindow* modalAlert()
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        // Looks only at the topmost modal component; it returns nullptr when nothing is modal or
        // when that component is not an AlertWindow.
        return manager->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (0)) : nullptr;
    }

    void closeAlerts()
    {
        // Dismisses one alert at a time and pumps 20 ms after each one, so the modal manager drops
        // it before the next check.
        while (auto* alert = modalAlert())
        {
            alert->exitModalState (0);
            pumpMessagesFor (20);
        }
    }
}

class FileBrowserDialogTest : public StyleSheetTest
{
protected:
    void SetUp() override
    {
        StyleSheetTest::SetUp();
        // Deleting before creating keeps files left by an earlier run out of the browser.
        root.deleteRecursively();
        root.createDirectory();
        // An empty file is enough, because the browser's filter matches on the .png extension.
        picture.create();
    }

    void TearDown() override
    {
        // Alerts are closed first so that no prompt stays modal into the next test.
        closeAlerts();
        root.deleteRecursively();
    }

    /** A dialog as its openers build it, on a browser of the given mode rooted at root. */
    std::unique_ptr<VW_FileBrowserDialog> openDialog (int modeFlags, const juce::File& browserRoot)
    {
        // The fixture keeps the filter because the browser receives only a raw pointer to it; each
        // call replaces the previous filter, so any dialog from an earlier call must be gone by
        // then.
        filter = std::make_unique<juce::WildcardFileFilter> ("*.jpg;*.jpeg;*.png", "*", "JPEG");
        // canSelectFiles is always added to the given mode; the browser is created with new,
        // handed to the dialog, and never deleted here.
        auto* browser = new juce::FileBrowserComponent (modeFlags | juce::FileBrowserComponent::canSelectFiles, browserRoot, filter.get(), nullptr);
        auto dialog = std::make_unique<VW_FileBrowserDialog> ("Select a Profile Image", "Select a profile image", browser);
        dialog->setLookAndFeel (&styleSheet());
        // The layout test measures against this 400 by 600 size.
        dialog->centreWithSize (400, 600);
        dialog->addChangeListener (&listener);
        return dialog;
    }

    juce::File root = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("pictures");
    juce::File picture = root.getChildFile ("me.png");
    std::unique_ptr<juce::WildcardFileFilter> filter;
    MessageCounter listener;
};

TEST_F (FileBrowserDialogTest, OkNotifiesOnlyForAValidChoiceAndADoubleClickChoosesOnce)
{
    auto dialog = openDialog (juce::FileBrowserComponent::openMode, root);
    auto& browser = *dialog->fileBrowser;

    EXPECT_EQ (dialog->okButton.getButtonText(), "Open");
    EXPECT_FALSE (dialog->okButton.isEnabled()) << "nothing chosen yet";
    EXPECT_FALSE (dialog->newFolderButton.isVisible()) << "open mode has no new folder";
    EXPECT_TRUE (dialog->okButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (dialog->cancelButton.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));

    // OK starts disabled, so this click must send nothing; 100 ms of pumping gives any
    // asynchronous message time to arrive before the count is read.
    dialog->okButton.triggerClick();
    pumpMessagesFor (100);
    EXPECT_EQ (listener.count, 0) << "a disabled OK sends nothing";

    // A double-click selects the file first, then reports the double-click.
    browser.setFileName (picture.getFileName());
    browser.fileDoubleClicked (picture);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.count > 0; }));
    // Pumping on after the first message would catch a second one, which is how the test shows the
    // double-click chose only once.
    pumpMessagesFor (100);
    EXPECT_EQ (listener.count, 1);
    EXPECT_TRUE (dialog->okButton.isEnabled());
    EXPECT_EQ (listener.chosen, picture);

    // With the listener removed, a click on the now-enabled OK must leave the count at one.
    dialog->removeChangeListener (&listener);
    dialog->okButton.triggerClick();
    pumpMessagesFor (100);
    EXPECT_EQ (listener.count, 1) << "no listener, no message";
}

TEST_F (FileBrowserDialogTest, CancelHidesTheDialogAndSendsNothing)
{
    auto dialog = openDialog (juce::FileBrowserComponent::openMode, root);
    dialog->setVisible (true);
    dialog->fileBrowser->setFileName (picture.getFileName());
    dialog->fileBrowser->fileDoubleClicked (picture);
    // The double-click's single message is the baseline; the cancel click must not add another.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.count == 1; }));

    dialog->cancelButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialog->isVisible(); }));
    pumpMessagesFor (100);

    EXPECT_EQ (listener.count, 1);
    EXPECT_NE (dialog->fileBrowser, nullptr) << "the hidden dialog still owns its browser";
}

TEST_F (FileBrowserDialogTest, NewFolderIsOfferedInSaveModeOnAnExistingRootOnly)
{
    struct Case
    {
        int mode;
        juce::File browserRoot;
        bool offered;
    };

    // Only the two modes on an existing root are in the table; the missing-root case is checked at
    // the end, after the root is deleted.
    for (const auto& c : { Case { juce::FileBrowserComponent::openMode, root, false },
                           Case { juce::FileBrowserComponent::saveMode, root, true } })
    {
        auto dialog = openDialog (c.mode, c.browserRoot);
        EXPECT_EQ (dialog->newFolderButton.isVisible(), c.offered) << c.mode;
    }

    auto save = openDialog (juce::FileBrowserComponent::saveMode, root);
    EXPECT_EQ (save->okButton.getButtonText(), "Save");
    EXPECT_FALSE (save->okButton.isEnabled()) << "no name yet";

    save->fileBrowser->setFileName ("new.png");
    // OK is enabled asynchronously, so the test pumps until it is rather than checking at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return save->okButton.isEnabled(); })) << "any name that is not a folder";

    // A root that went away takes the button away at the next selection update.
    root.deleteRecursively();
    // Calls selectionChanged by hand instead of waiting for the browser to report a change.
    save->selectionChanged();
    EXPECT_FALSE (save->newFolderButton.isVisible());
}

TEST_F (FileBrowserDialogTest, TheNewFolderPromptMakesASafeFolderInTheRoot)
{
    auto dialog = openDialog (juce::FileBrowserComponent::saveMode, root);

    dialog->newFolderButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([] { return modalAlert() != nullptr; }));

    auto* alert = modalAlert();
    EXPECT_EQ (alert->getName(), "New Folder");
    ASSERT_NE (alert->getTextEditor (VW_FileBrowserDialog::folderNameEditor), nullptr);
    alert->getTextEditor (VW_FileBrowserDialog::folderNameEditor)->setText ("Head Shots");
    // Exit code 1 answers the prompt as its OK button would; the folder then appears
    // asynchronously.
    alert->exitModalState (1);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return root.getChildFile ("Head Shots").isDirectory(); }));

    // Typed names stay one folder inside the root; names that come out empty make nothing.
    const struct
    {
        const char* typed;
        const char* made;
    } cases[] = { { "../outside", "outside" }, { "a/b", "b" }, { "..", nullptr }, { ".", nullptr }, { "", nullptr }, { "  ", nullptr } };

    for (const auto& c : cases)
    {
        // A case that should make nothing is checked by an unchanged count of folders in the root.
        const auto before = root.getNumberOfChildFiles (juce::File::findDirectories);
        dialog->createNewFolder (c.typed);

        if (c.made != nullptr)
            EXPECT_TRUE (root.getChildFile (c.made).isDirectory()) << c.typed;
        else
            EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findDirectories), before) << c.typed;
    }

    // A sibling of the root named outside would exist only if the "../" had escaped the root.
    EXPECT_FALSE (root.getSiblingFile ("outside").exists());
    EXPECT_EQ (modalAlert(), nullptr) << "no warning for a name that comes out empty";
}

TEST_F (FileBrowserDialogTest, AFolderThatCannotBeMadeIsReportedAndTheDialogStays)
{
    auto dialog = openDialog (juce::FileBrowserComponent::saveMode, root);
    // A plain file already holds the name, so making a folder there fails.
    root.getChildFile ("taken").create();

    dialog->createNewFolder ("taken");

    ASSERT_TRUE (pumpMessagesUntil ([] { return modalAlert() != nullptr; }));
    EXPECT_EQ (modalAlert()->getName(), "New Folder");
    // One button and no name editor tell the warning apart from the prompt, which has the editor.
    EXPECT_EQ (modalAlert()->getNumButtons(), 1) << "the warning box, not the prompt";
    EXPECT_EQ (modalAlert()->getTextEditor (VW_FileBrowserDialog::folderNameEditor), nullptr);
    EXPECT_TRUE (root.getChildFile ("taken").existsAsFile());
}

TEST_F (FileBrowserDialogTest, ThePromptsAnswerAfterTheDialogWasDeletedDoesNothing)
{
    auto dialog = openDialog (juce::FileBrowserComponent::saveMode, root);
    dialog->newFolderButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([] { return modalAlert() != nullptr; }));

    auto* alert = modalAlert();
    alert->getTextEditor (VW_FileBrowserDialog::folderNameEditor)->setText ("Late");
    // The dialog is destroyed while its prompt is still modal, so answering afterwards must make
    // no folder.
    dialog.reset();
    alert->exitModalState (1);
    pumpMessagesFor (200);

    EXPECT_FALSE (root.getChildFile ("Late").exists());
}

TEST_F (FileBrowserDialogTest, LaysOutTheBrowserAboveARowOfButtonsAndPaintsAsAPanel)
{
    auto dialog = openDialog (juce::FileBrowserComponent::saveMode, root);
    const auto bounds = dialog->getLocalBounds();

    // The browser ends at 600 − 46 = 554 and the buttons start at 600 − 36 = 564, which leaves 10
    // px between them; the 26 px buttons end 10 px above the bottom.
    EXPECT_EQ (dialog->fileBrowser->getBottom(), bounds.getHeight() - 46);
    EXPECT_EQ (dialog->fileBrowser->getWidth(), 400);
    EXPECT_GT (dialog->fileBrowser->getY(), 10) << "below the header";

    for (auto* button : { &dialog->okButton, &dialog->cancelButton, &dialog->newFolderButton })
    {
        EXPECT_EQ (button->getHeight(), 26) << button->getButtonText();
        EXPECT_EQ (button->getY(), 600 - 36) << button->getButtonText();
    }

    // The row keeps 16 px margins: OK's right edge is at 384, Cancel ends 16 px left of OK, and
    // New Folder starts at x 16.
    EXPECT_EQ (dialog->okButton.getRight(), 400 - 16);
    EXPECT_EQ (dialog->cancelButton.getRight(), dialog->okButton.getX() - 16);
    EXPECT_EQ (dialog->newFolderButton.getX(), 16);

    const auto image = renderComponent (*dialog);
    // The corner pixel must match the style sheet's background colour.
    EXPECT_TRUE (coloursClose (image.getPixelAt (0, 0), styleSheet().findColour (StyleSheet::backgroundColourId)));
}
