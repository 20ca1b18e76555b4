#pragma once

#include "library/VW_PluginListPanel.h"

/** One scan of one plug-in format: a small window to choose the folders, then a modal progress
    window while a 20 ms timer describes one file per tick, then the panel's summary.

    The folders are listed by PluginFolderSearch (unreadable folders and folder loops are skipped
    and noted), and the files are described through juce::PluginDirectoryScanner with the panel's
    dead-man's-pedal file, so a file whose description crashed the program is skipped, and
    listed as failed, from then on.

    Message thread only: describing a file loads it synchronously inside one tick; insideTick
    keeps a tick from re-entering while that loading pumps messages.
*/
class VW_PluginListPanel::Scanner : private juce::Timer,
                                    private juce::ComponentListener
{
public:
    Scanner (VW_PluginListPanel& owner,
             juce::AudioPluginFormat& format,
             SettingsFile* settings,
             const juce::File& deadMansPedalFile,
             const juce::String& title,
             const juce::String& message);
    ~Scanner() override;

    /** The scan proper, over the folders now in the folder list. */
    void startScan();

    /** The folder chooser with its "DONE" button, which starts the scan. */
    class PathChooserWindow : public juce::Component
    {
    public:
        explicit PathChooserWindow (juce::FileSearchPathListComponent& list);

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::TextButton chooserDoneButton { "DONE" };

    private:
        juce::FileSearchPathListComponent* folderList;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathChooserWindow)
    };

    juce::FileSearchPathListComponent& getFolderList() noexcept { return folderList; }
    PathChooserWindow& getFolderChooser() noexcept { return folderChooser; }
    juce::AlertWindow& getProgressWindow() noexcept { return progressWindow; }

private:
    void timerCallback() override;
    void componentVisibilityChanged (juce::Component&) override;

    VW_PluginListPanel& ownerPanel;
    juce::AudioPluginFormat& pluginFormat;
    SettingsFile* settingsFile;
    juce::File deadMansPedal;
    std::unique_ptr<juce::PluginDirectoryScanner> directoryScanner;
    juce::AlertWindow progressWindow;
    juce::FileSearchPathListComponent folderList;
    juce::String fileBeingTested;
    double scanProgress = 0.0;
    bool scanDone = false;
    bool insideTick = false;
    bool scanStarted = false;
    juce::StringArray skippedFolderNotes;
    juce::StringArray crashedBefore;
    PathChooserWindow folderChooser { folderList };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Scanner)
};
