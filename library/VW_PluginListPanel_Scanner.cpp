/*
 * Runs one scan of one format in stages. The constructor starts at once when the format offers no
 * default folders; otherwise it shows the folder chooser, and hiding that window starts the scan
 * through componentVisibilityChanged. startScan reads the crash record, lists the candidate files
 * and opens the modal progress window. Each timer tick then describes one file until none are left
 * or the window stops being modal. The last tick writes the crash record back and hands the
 * failures and notes to the owner panel, which deletes the scanner.
 */
#include "library/VW_PluginListPanel_Scanner.h"

#include "library/PluginCrashRecord.h"
#include "library/PluginFolderSearch.h"
#include "ui/SettingsWindow.h"
#include "ui/StyleSheet.h"

VW_PluginListPanel::Scanner::PathChooserWindow::PathChooserWindow (juce::FileSearchPathListComponent& list)
    : folderList (&list)
{
    addAndMakeVisible (list);
    addAndMakeVisible (chooserDoneButton);
    // The button only hides the window; the listener added in the Scanner's constructor sees the
    // hide and starts the scan.
    chooserDoneButton.onClick = [this] { setVisible (false); };
}

void VW_PluginListPanel::Scanner::PathChooserWindow::paint (juce::Graphics& g)
{
    SettingsWindow::paintPanel (*this, g, "Select folders to scan...");
}

void VW_PluginListPanel::Scanner::PathChooserWindow::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The list gets 35 pixels at the top for the painted title and 30 at the bottom for the button
    // row: a 360x250 window gives it 340x185 at (10, 35).
    folderList->setBounds (10, 35, w - 20, h - 65);
    chooserDoneButton.setBounds (w - 110, h - 25, 100, 20);
}

//==============================================================================
VW_PluginListPanel::Scanner::Scanner (VW_PluginListPanel& owner,
                                      juce::AudioPluginFormat& format,
                                      SettingsFile* settings,
                                      const juce::File& deadMansPedalFile,
                                      const juce::String& title,
                                      const juce::String& message)
    : ownerPanel (owner),
      pluginFormat (format),
      settingsFile (settings),
      deadMansPedal (deadMansPedalFile),
      progressWindow (title, message, juce::MessageBoxIconType::NoIcon)
{
    auto folders = pluginFormat.getDefaultLocationsToSearch();

    // Without default folders the chooser is skipped, and the scan runs over the folder list's
    // path, which has not been set at this point.
    if (folders.getNumPaths() == 0)
    {
        startScan();
        return;
    }

    // With settings, the folders stored for this format replace the defaults.
    if (settingsFile != nullptr)
        folders = getLastSearchPath (*settingsFile, pluginFormat);

    folderList.setSize (500, 300);
    folderList.setPath (folders);

    // Looked up on the list itself: its rows do not follow the panel's colours.
    folderList.setColour (juce::TextEditor::highlightColourId, folderList.findColour (StyleSheet::controlColourId, false));
    folderList.setColour (juce::ListBox::textColourId, folderList.findColour (StyleSheet::textColourId, false));

    // The chooser is a member shown as its own temporary desktop window, so it goes away with the
    // scanner.
    folderChooser.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    folderChooser.setVisible (true);
    folderChooser.centreWithSize (360, 250);
    folderChooser.toFront (true);
    folderChooser.addComponentListener (this);
}

VW_PluginListPanel::Scanner::~Scanner()
{
    stopTimer();
    folderChooser.removeComponentListener (this);

    // The framework forgets a crash once it has skipped the file; the next start must not. A
    // finished scan has kept the record already and told the user if it could not; a scan that
    // goes with its window has nobody left to tell.
    if (scanStarted)
        PluginCrashRecord::keep (deadMansPedal, crashedBefore);

    // A scanner deleted mid-scan must not leave its progress window in the modal state.
    if (progressWindow.isCurrentlyModal (false))
        progressWindow.exitModalState (0);
}

void VW_PluginListPanel::Scanner::componentVisibilityChanged (juce::Component& component)
{
    // Only a hide of the chooser counts; being shown, or changes to other components, start
    // nothing.
    if (&component == &folderChooser && ! folderChooser.isVisible())
        startScan();
}

void VW_PluginListPanel::Scanner::startScan()
{
    // Hiding the chooser tells this listener again.
    if (scanStarted)
        return;

    scanStarted = true;
    folderChooser.setVisible (false);

    // The record is read before the framework's scanner exists, because the framework drops a
    // crash entry once it has skipped the file; keep() writes these entries back.
    crashedBefore = PluginCrashRecord::read (deadMansPedal);
    const auto folders = folderList.getPath();
    // Only ".vst3" files become candidates; folders that were skipped come back as notes for the
    // summary.
    auto found = PluginFolderSearch::search (folders, ".vst3");
    skippedFolderNotes = found.notes;

    // The folders are listed here, so the framework's own search (which follows folder loops)
    // is given none.
    directoryScanner = std::make_unique<juce::PluginDirectoryScanner> (ownerPanel.knownPlugins, pluginFormat,
                                                                       juce::FileSearchPath(), true,
                                                                       deadMansPedal, false);
    directoryScanner->setFilesOrIdentifiersToScan (found.candidates);

    if (settingsFile != nullptr)
    {
        // The folders are stored when the scan starts, so they are remembered even if it is
        // cancelled.
        setLastSearchPath (*settingsFile, pluginFormat, folders);
        settingsFile->saveIfNeeded();
    }

    // Cancel, or Escape, ends the modal state with 0; the timer treats a window that is no longer
    // modal as a cancelled scan.
    progressWindow.addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    progressWindow.addProgressBarComponent (scanProgress);
    progressWindow.enterModalState (true, nullptr, false);

    startTimer (20);
}

void VW_PluginListPanel::Scanner::timerCallback()
{
    // Describing a file can pump messages, and a nested tick would call scanNextFile again while
    // it is still running.
    if (insideTick)
        return;

    insideTick = true;

    // Describes one file, skipping files already in the list, and returns false once no files are
    // left.
    if (directoryScanner->scanNextFile (true, fileBeingTested))
    {
        scanProgress = directoryScanner->getProgress();
        // Restarting sets the next tick 20 ms after this file finished, however long it took.
        startTimer (20);
    }
    else
    {
        scanDone = true;
    }

    insideTick = false;

    // After a cancel, the scan stops once the file in progress is done.
    if (! progressWindow.isCurrentlyModal (true))
        scanDone = true;

    if (! scanDone)
    {
        progressWindow.setMessage (TRANS ("Testing") + ":\n\n" + fileBeingTested);
        return;
    }

    stopTimer();

    // The notes are copied so that a crash record that could not be written adds a note without
    // changing the member.
    auto notes = skippedFolderNotes;

    if (! PluginCrashRecord::keep (deadMansPedal, crashedBefore))
        notes.add (PluginCrashRecord::describeNotWritten (deadMansPedal));

    // The panel deletes this scanner.
    ownerPanel.finishedScan (directoryScanner->getFailedFiles(), notes);
}
