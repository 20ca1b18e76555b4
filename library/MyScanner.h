#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LibraryManager;

/** One library folder scan: walks its folders recursively (the loop-safe walk of
    PluginFolderSearch, so folder links that loop neither repeat nor hang it) for every file that
    the manager's audio formats open and adds each to the library (tags off), between the
    notices "Scanning ..." and "Scan Complete"; files with an audio file's name that could not
    be read are named in one notice before the last. Its progress window is never shown.

    Made and owned by the manager on the message thread, which stops it before the manager goes.
    The thread reads nothing of the manager but its formats; each file is added under the
    message-manager lock, because the library's trees belong to the message thread.
*/
class MyScanner : public juce::ThreadWithProgressWindow
{
public:
    MyScanner (LibraryManager& owner, const juce::StringArray& foldersToScan);
    ~MyScanner() override;

    void run() override;
    void threadComplete (bool userPressedCancel) override;

    static constexpr int stopTimeoutMs = 10000;

    /** The start of the one notice that names the audio files a scan could not read. */
    static constexpr const char* unreadableNotice = "Audio files that could not be read:";

private:
    LibraryManager* manager;
    juce::StringArray folders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyScanner)
};
