#pragma once

#include "web/API_Adaptor.h"

#include <juce_core/juce_core.h>

class InternalPlugin;

/** The staff's content maintenance job: a thread that runs one job over a processor's presets
    and ends. Mode 0 brings the current preset's metadata and asset in line with the web service
    and uploads it, mode 1 does that for every preset that needs it, mode 2 loads every preset of
    the product's packs (downloading what is missing), modes 3 and 4 export every pack as a
    folder and a ZIP archive on the desktop. What it did or skipped goes to a report file on the
    desktop; what the user should see goes through showMessage.

    Threads: the owning processor creates, starts, stops and deletes a scanner on the message
    thread (InternalPlugin::startContentRescan). The job runs on the scanner's own thread: its web
    requests are sent there through its own web client, while every read or change of the
    processor's trees and every preset operation is handed to the message thread, which owns
    them, and waited for. The job looks at the thread's exit request between its steps and while
    it waits, so the processor can stop it before going away; a call handed to the message thread
    and not yet started when the job stops never runs.
*/
class Preset_Scanner : public juce::Thread
{
public:
    explicit Preset_Scanner (InternalPlugin* processorToScan);
    ~Preset_Scanner() override;

    void run() override;

    /** Loads a preset and waits for the load; false when no load could be made (the name is no
        preset name, the preset could not be found or downloaded, or the job was stopped). */
    bool waitWhileLoading (const juce::String& presetName);

    /** Makes the current preset's metadata the web service's record; false (and nothing changed)
        when no record could be had. */
    bool checkPreset();
    void checkAssets();
    void uploadCurrentPreset();
    void refreshAllPresets();

    void downloadAllPackPresets();
    void exportPacks();
    void zipPackFolders();

    /** Whether a "presets" entry needs a refresh: it lacks something a refreshed preset has. */
    static bool needsRefresh (const juce::ValueTree& presetEntry);

    /** A name that can stand for one file or folder as it is, with no path in it. */
    static bool isPlainName (const juce::String& name);

    static juce::File reportFile();
    static juce::File exportFolderOnDesktop();

    static constexpr const char* threadName = "VW Content RESCANNER";
    static constexpr const char* reportFileName = "broken clip list.txt";
    static constexpr const char* reportPresetPrefix = ":preset: ";
    static constexpr const char* reportSkippedPrefix = ":skipped: ";
    static constexpr const char* errorsFileName = "errors";
    static constexpr const char* listPacksPath = "/presets/list_packs/";

    InternalPlugin* const processor;
    API_Adaptor api;
    const juce::File logFile;
    const juce::File exportFolder;
    std::atomic<int> mode { -1 };

private:
    /** Runs work on the message thread and waits for it; false when the job was stopped first,
        in which case work has not run and never will. */
    bool onMessageThread (const std::function<void()>& work);

    /** Sleeps in 100 ms steps while the processor loads or saves; false when stopped. */
    bool waitWhileBusy();
    bool pause();
    bool isProcessorBusy() const;

    void refreshCurrentPreset();
    void appendToReport (const juce::String& line) const;
    void reportSkipped (const juce::String& what, const juce::String& why) const;
    ApiResult takeLatestReply();
    void takeAssetRecord (const juce::ValueTree& record);
    void setMetaProperty (const juce::Identifier& key, const juce::var& value);
    void exportPack (const juce::ValueTree& packs, const juce::String& packName);
    void copyPresetFile (const juce::File& file, const juce::File& packFolder);
    juce::File productFolder() const;

    const juce::String productName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preset_Scanner)
};
