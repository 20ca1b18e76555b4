/*
 * Shows the known plug-in list in a table and lets the user clear it, remove entries, open a
 * plug-in's folder, take dropped files and scan any scannable format. Each change to the list
 * comes back through changeListenerCallback, which re-sorts and redraws the table. A scan hides
 * the panel in scanFormat and owns a Scanner until finishedScan gets the scanner's lists of failed
 * files and notes. finishedScan then shows the panel again, marks the failed files and reports.
 * The crash record file is updated before a failed file leaves the list, and each format's last
 * search path is kept in a property set.
 */
#include "library/VW_PluginListPanel.h"

#include "library/PluginCrashRecord.h"
#include "library/VW_PluginListPanel_Scanner.h"
#include "library/VW_PluginListPanel_TableModel.h"
#include "platform/Launcher.h"
#include "platform/ListedFileName.h"
#include "ui/DisplayWindow.h"
#include "ui/PaintFunctions.h"

namespace
{
    // Joined with a format's name to key its last search path, so a format named "VST3" is stored
    // under "lastPluginScanPath_VST3".
    constexpr const char* lastSearchPathPrefix = "lastPluginScanPath_";
}

VW_PluginListPanel::VW_PluginListPanel (juce::AudioPluginFormatManager& formats,
                                        juce::KnownPluginList& plugins,
                                        const juce::File& deadMansPedalFile,
                                        SettingsFile* settings)
    : pluginFormatManager (formats),
      knownPlugins (plugins),
      settingsFile (settings),
      deadMansPedal (deadMansPedalFile)
{
    // The model exists before the table gets it, and the destructor takes it back from the table
    // before freeing it.
    tableModel = std::make_unique<TableModel> (*this, knownPlugins);
    TableModel::addColumns (pluginTable.getHeader());

    pluginTable.setHeaderHeight (22);
    pluginTable.setRowHeight (20);
    pluginTable.setModel (tableModel.get());
    pluginTable.setMultipleSelectionEnabled (true);
    addAndMakeVisible (pluginTable);

    addAndMakeVisible (doneButton);
    doneButton.addListener (this);

    addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    // The deletion check drops the menu's callback if the panel is deleted while the menu is open,
    // as the Done button can do.
    optionsButton.onClick = [this] {
        createOptionsMenu().showMenuAsync (juce::PopupMenu::Options()
                                               .withDeletionCheck (*this)
                                               .withTargetComponent (optionsButton));
    };

    setSize (panelWidth, panelHeight);
    // Listening starts before the first fill, so a change to the list made from now on reaches the
    // table.
    knownPlugins.addChangeListener (this);
    pluginTable.updateContent();
    pluginTable.getHeader().reSortTable();
}

VW_PluginListPanel::~VW_PluginListPanel()
{
    // Listening stops first, and the scanner, which was handed *this, goes before the model is
    // detached and freed.
    knownPlugins.removeChangeListener (this);
    currentScanner.reset();
    pluginTable.setModel (nullptr);
    tableModel.reset();
}

void VW_PluginListPanel::paint (juce::Graphics& g)
{
    drawGradientBox (g, *this);
    g.setColour (juce::Colour (0xffdaa520));
    g.drawText (titleText, juce::Rectangle<int> (0, 10, getWidth(), 25), juce::Justification::centred, false);
}

void VW_PluginListPanel::resized()
{
    // With a width of 400, quarter is 100: the table spans 380 px, and the bottom 30 px hold two
    // 100 px buttons at h - 29.
    const auto w = getWidth(), h = getHeight();
    const auto quarter = w / 4;

    pluginTable.setBounds (10, 34, w - 20, h - 64);

    if (optionsButton.isVisible())
        optionsButton.setBounds (4, h - 29, quarter, 25);

    doneButton.setBounds (w - quarter - 4, h - 29, quarter, 25);
}

void VW_PluginListPanel::filesDropped (const juce::StringArray& files, int, int)
{
    // A dropped path whose bytes are not UTF-8 cannot be reached by its text: it is told, not
    // silently found to be no plug-in.
    juce::Array<juce::File> dropped, foldersWithUnreachableNames;

    // Only absolute paths are checked for unreachable names; the scan below still gets every
    // dropped string.
    for (const auto& path : files)
        if (juce::File::isAbsolutePath (path))
            dropped.add (juce::File (path));

    ListedFileName::reachable (dropped, &foldersWithUnreachableNames);

    juce::OwnedArray<juce::PluginDescription> found;
    // Anything found is added to knownPlugins, whose change message refreshes the table.
    knownPlugins.scanAndAddDragAndDroppedFiles (pluginFormatManager, files, found);

    if (! foldersWithUnreachableNames.isEmpty())
    {
        juce::StringArray folders;

        for (const auto& folder : foldersWithUnreachableNames)
            folders.add (folder.getFullPathName());

        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS (titleText),
                                                DisplayWindow::namesNotice (ListedFileName::skippedNotice, folders));
    }
}

void VW_PluginListPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    pluginTable.getHeader().reSortTable();
    pluginTable.updateContent();
    pluginTable.repaint();
}

void VW_PluginListPanel::buttonClicked (juce::Button* button)
{
    if (button != &doneButton)
        return;

    // The panel deletes itself, so after this nothing may touch its members, and no caller may use
    // it after a click on Done.
    removeFromDesktop();
    delete this;
}

//==============================================================================
juce::String VW_PluginListPanel::lastSearchPathKey (juce::AudioPluginFormat& format)
{
    return lastSearchPathPrefix + format.getName();
}

juce::FileSearchPath VW_PluginListPanel::getLastSearchPath (juce::PropertySet& settings, juce::AudioPluginFormat& format)
{
    const auto key = lastSearchPathKey (format);

    // A stored value that trims to empty is removed, so the format's default locations apply
    // instead of an empty search path.
    if (settings.containsKey (key) && settings.getValue (key).trim().isEmpty())
        settings.removeValue (key);

    return juce::FileSearchPath (settings.getValue (key, format.getDefaultLocationsToSearch().toString()));
}

void VW_PluginListPanel::setLastSearchPath (juce::PropertySet& settings, juce::AudioPluginFormat& format, const juce::FileSearchPath& folders)
{
    const auto key = lastSearchPathKey (format);

    // An empty path removes the key, so the next getLastSearchPath falls back to the defaults.
    if (folders.getNumPaths() == 0)
        settings.removeValue (key);
    else
        settings.setValue (key, folders.toString());
}

//==============================================================================
juce::PopupMenu VW_PluginListPanel::createOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem (TRANS ("Clear list"), [this] { knownPlugins.clear(); });
    menu.addSeparator();

    for (auto* format : pluginFormatManager.getFormats())
    {
        if (! format->canScanForPlugins())
            continue;

        const auto name = format->getName();
        const auto types = knownPlugins.getTypes();
        // The item is greyed out when no known type uses this format.
        const auto hasAny = std::any_of (types.begin(), types.end(), [&] (const auto& d) { return d.pluginFormatName == name; });

        menu.addItem ("Remove all " + name + " plug-ins", hasAny, false, [this, name] {
            // Iterates over a fresh copy of the types, so each removeType leaves the loop's array
            // unchanged.
            for (const auto& d : knownPlugins.getTypes())
                if (d.pluginFormatName == name)
                    knownPlugins.removeType (d);
        });
    }

    menu.addSeparator();
    menu.addItem (TRANS ("Remove selected plug-in from list"), pluginTable.getNumSelectedRows() > 0, false, [this] { removeSelectedRows(); });
    menu.addItem (TRANS ("Remove any plug-ins whose files no longer exist"), [this] { removeMissingPlugins(); });
    menu.addSeparator();

    // The row is read when the menu is built, so the action targets that row even if the selection
    // changes. With no selection it is -1, and the item is disabled.
    const auto selectedRow = pluginTable.getSelectedRow();
    menu.addItem (TRANS ("Show folder containing selected plug-in"), canShowFolderOf (selectedRow), false, [this, selectedRow] { showFolderOf (selectedRow); });
    menu.addSeparator();

    for (auto* format : pluginFormatManager.getFormats())
        if (format->canScanForPlugins())
            menu.addItem ("Scan for new or updated " + format->getName() + " plug-ins", [this, format] { scanFormat (*format); });

    return menu;
}

juce::PopupMenu VW_PluginListPanel::createMenuForRow (int row)
{
    juce::PopupMenu menu;

    // Gives an empty menu for a row outside the table.
    if (juce::isPositiveAndBelow (row, tableModel->getNumRows()))
    {
        menu.addItem (TRANS ("Remove plug-in from list"), [this, row] { removeRow (row); });
        menu.addItem (TRANS ("Show folder containing plug-in"), canShowFolderOf (row), false, [this, row] { showFolderOf (row); });
    }

    return menu;
}

void VW_PluginListPanel::removeSelectedRows()
{
    const auto selected = pluginTable.getSelectedRows();

    // Goes from the highest index down so each removal leaves the lower rows in place. With rows 2
    // and 5 selected, removing 5 first keeps 2 pointing at the same entry.
    for (int i = selected.size(); --i >= 0;)
        removeRow (selected[i]);
}

void VW_PluginListPanel::removeRow (int row)
{
    // Rows list the known types first, then the failed files. With 3 types, row 4 is failed[1].
    const auto types = knownPlugins.getTypes();

    if (juce::isPositiveAndBelow (row, types.size()))
        knownPlugins.removeType (types.getReference (row));
    else if (const auto failed = knownPlugins.getBlacklistedFiles(); juce::isPositiveAndBelow (row - types.size(), failed.size()))
    {
        const auto file = failed[row - types.size()];

        // Removing a file that once crashed a scan lets the next scan try it again. A record
        // that cannot be written would still skip it: the row stays, and the user hears why.
        if (! PluginCrashRecord::forget (deadMansPedal, file))
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS (titleText),
                                                    PluginCrashRecord::describeNotWritten (deadMansPedal));
            return;
        }

        // Runs only after the crash record has forgotten the file.
        knownPlugins.removeFromBlacklist (file);
    }
}

void VW_PluginListPanel::removeMissingPlugins()
{
    const auto types = knownPlugins.getTypes();

    // A type whose format is not registered keeps stillExists false and is removed.
    for (int i = types.size(); --i >= 0;)
    {
        const auto& desc = types.getReference (i);
        auto stillExists = false;

        for (auto* format : pluginFormatManager.getFormats())
        {
            if (format->getName() == desc.pluginFormatName)
            {
                // Only the first format with a matching name is asked.
                stillExists = format->doesPluginStillExist (desc);
                break;
            }
        }

        if (! stillExists)
            knownPlugins.removeType (desc);
    }
}

juce::File VW_PluginListPanel::fileOfRow (int row) const
{
    const auto types = knownPlugins.getTypes();

    if (! juce::isPositiveAndBelow (row, types.size()))
        return {};

    // An identifier that is not an absolute path gives a nonexistent File, so showing its folder
    // stays disabled.
    const auto& id = types.getReference (row).fileOrIdentifier;
    return juce::File::isAbsolutePath (id) ? juce::File (id) : juce::File();
}

bool VW_PluginListPanel::canShowFolderOf (int row) const
{
    return fileOfRow (row).exists();
}

void VW_PluginListPanel::showFolderOf (int row)
{
    if (const auto file = fileOfRow (row); file.exists())
        Launcher::current().openDocument (file.getParentDirectory());
}

//==============================================================================
void VW_PluginListPanel::scanFormat (juce::AudioPluginFormat& format)
{
    // The flag is ORed so that a scan started while the panel is already hidden still returns it
    // to the desktop afterwards.
    returnToDesktopAfterScan = returnToDesktopAfterScan || isOnDesktop();
    setVisible (false);
    removeFromDesktop();

    // The old scanner is destroyed before the new one is built, so at most one exists.
    currentScanner.reset();
    currentScanner = std::make_unique<Scanner> (*this, format, settingsFile, deadMansPedal,
                                                TRANS ("Scanning for plug-ins..."),
                                                TRANS ("Searching for all possible plug-in files..."));
}

// Returns an empty string when both lists are empty, and finishedScan then shows nothing. A failed
// "/x/A.vst3" is listed as "A.vst3", and sections are separated by a blank line.
juce::String VW_PluginListPanel::describeScanProblems (const juce::StringArray& failedFiles, const juce::StringArray& skippedFolderNotes)
{
    juce::StringArray shortNames;

    for (const auto& failed : failedFiles)
        shortNames.add (juce::File::isAbsolutePath (failed) ? juce::File (failed).getFileName() : failed);

    juce::StringArray sections;

    if (! shortNames.isEmpty())
        sections.add (TRANS ("Note that the following files appeared to be plugin files, but failed to load correctly")
                      + ":\n\n" + shortNames.joinIntoString (", "));

    if (! skippedFolderNotes.isEmpty())
        sections.add (skippedFolderNotes.joinIntoString ("\n"));

    return sections.joinIntoString ("\n\n");
}

void VW_PluginListPanel::finishedScan (const juce::StringArray& failedFilesOfScanner, const juce::StringArray& notesOfScanner)
{
    // Both belong to the scanner, which goes below.
    const auto failedFiles = failedFilesOfScanner;
    const auto skippedFolderNotes = notesOfScanner;

    // The panel is visible again before any message box about the scan opens.
    setVisible (true);

    if (returnToDesktopAfterScan)
    {
        returnToDesktopAfterScan = false;
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        toFront (true);
    }

    // Shown failed in the table until the user removes them, and not loaded again till then.
    for (const auto& failed : failedFiles)
        knownPlugins.addToBlacklist (failed);

    // The lists were copied above because the references passed in dangle once the scanner is
    // gone.
    currentScanner.reset();

    if (const auto text = describeScanProblems (failedFiles, skippedFolderNotes); text.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, TRANS (scanCompleteTitle), text);

    // Brings the table up to date through changeListenerCallback after the blacklist additions.
    knownPlugins.sendChangeMessage();
}
