#pragma once

#include "core/SettingsFile.h"
#include "ui/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The window of the known plug-in list: a five-column table of the known plug-ins followed by
    the files that failed to load, an "Options..." menu (clear, remove, show folder, scan) and a
    "Done" button that deletes the window. Files dropped on it are described and added.

    A scan is run by the owned Scanner; it hides the panel until it ends. Crashes are recorded
    in the dead-man's-pedal file: a plug-in that took the program down while it was described is
    skipped, and shown failed, by every later scan.

    Message thread only. The list's own lock guards the descriptions the table copies.
*/
class VW_PluginListPanel : public ColorShiftingComponent,
                           public juce::FileDragAndDropTarget,
                           public juce::ChangeListener,
                           public juce::Button::Listener,
                           public juce::DeletedAtShutdown
{
public:
    class TableModel;
    class Scanner;

    VW_PluginListPanel (juce::AudioPluginFormatManager& formats,
                        juce::KnownPluginList& plugins,
                        const juce::File& deadMansPedalFile,
                        SettingsFile* settings);
    ~VW_PluginListPanel() override;

    static constexpr const char* titleText = "Plugins Available";
    static constexpr const char* scanCompleteTitle = "Scan complete";
    static constexpr const char* failedFileText = "Deactivated after failing to initialise correctly";
    static constexpr int panelWidth = 400, panelHeight = 600;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button*) override;

    /** The folders to offer for a format: the stored ones, else the format's defaults. */
    static juce::FileSearchPath getLastSearchPath (juce::PropertySet& settings, juce::AudioPluginFormat& format);
    static void setLastSearchPath (juce::PropertySet& settings, juce::AudioPluginFormat& format, const juce::FileSearchPath& folders);
    static juce::String lastSearchPathKey (juce::AudioPluginFormat& format);

    juce::PopupMenu createOptionsMenu();
    juce::PopupMenu createMenuForRow (int row);

    /** Removes the selected rows, from the last to the first. */
    void removeSelectedRows();

    /** Hides the panel and starts a scan of the format. */
    void scanFormat (juce::AudioPluginFormat& format);

    /** Called by the scanner when it has ended: deletes it and tells the user what failed. */
    void finishedScan (const juce::StringArray& failedFiles, const juce::StringArray& skippedFolderNotes);

    /** The "Scan complete" text, or empty when nothing failed or was skipped. */
    static juce::String describeScanProblems (const juce::StringArray& failedFiles, const juce::StringArray& skippedFolderNotes);

    juce::TableListBox& getTable() noexcept { return pluginTable; }
    juce::TextButton& getOptionsButton() noexcept { return optionsButton; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }
    Scanner* getCurrentScanner() const noexcept { return currentScanner.get(); }
    const juce::File& getDeadMansPedalFile() const noexcept { return deadMansPedal; }

private:
    void removeRow (int row);
    void showFolderOf (int row);
    bool canShowFolderOf (int row) const;
    juce::File fileOfRow (int row) const;
    void removeMissingPlugins();

    juce::AudioPluginFormatManager& pluginFormatManager;
    juce::KnownPluginList& knownPlugins;
    juce::TableListBox pluginTable;
    juce::TextButton optionsButton { "Options..." };
    juce::TextButton doneButton { "Done" };
    SettingsFile* settingsFile;
    juce::File deadMansPedal;
    std::unique_ptr<TableModel> tableModel;
    std::unique_ptr<Scanner> currentScanner;
    bool returnToDesktopAfterScan = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_PluginListPanel)
};
