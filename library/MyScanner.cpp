#include "library/MyScanner.h"

#include "library/LibraryManager.h"
#include "library/PluginFolderSearch.h"
#include "platform/ListedFileName.h"
#include "ui/DisplayWindow.h"

MyScanner::MyScanner (LibraryManager& owner, const juce::StringArray& foldersToScan)
    // No progress bar: the window is never shown, and a bar's timer would read the progress
    // that this thread writes.
    : juce::ThreadWithProgressWindow ("Scanning ...", false, false, stopTimeoutMs, {}),
      manager (&owner),
      folders (foldersToScan)
{
}

MyScanner::~MyScanner()
{
    stopThread (stopTimeoutMs);
}

void MyScanner::run()
{
    showMessage ("Scanning ...");

    const auto patterns = juce::StringArray::fromTokens (manager->formatManager.getWildcardForAllFormats(), ";,", "\"'");
    const auto isAudioFileName = [&patterns] (const juce::String& name) {
        for (const auto& pattern : patterns)
            if (pattern.trim().isNotEmpty() && name.matchesWildcard (pattern.trim(), ! juce::File::areFileNamesCaseSensitive()))
                return true;

        return false;
    };

    juce::StringArray unreadable;
    juce::Array<juce::File> foldersWithUnreachableNames;

    for (int i = 0; i < folders.size() && ! threadShouldExit(); ++i)
    {
        // The one loop-safe walk: a folder link back to a parent is skipped, a folder reached
        // twice is walked once.
        juce::FileSearchPath folder;
        folder.add (juce::File (folders[i]));
        juce::StringArray skipped;
        auto gaveUp = false;

        PluginFolderSearch::walk (folder, [&] (const juce::File& file) {
            if (gaveUp || ! file.existsAsFile() || ! isAudioFileName (file.getFileName()))
                return ! gaveUp;

            const auto path = file.getFullPathName();
            setStatusMessage (path);

            {
                // Gives up when asked to exit, so the manager can always stop us.
                const juce::MessageManagerLock messageThread (this);

                if (! messageThread.lockWasGained())
                {
                    gaveUp = true;
                    return false;
                }

                if (! manager->addAudioFile (path, false).isValid() && ! LibraryManager::isPreviewFile (file))
                    unreadable.add (file.getFileName());
            }

            setProgress ((double) i / (double) folders.size());
            return true;
        }, skipped, [this, &gaveUp] { return gaveUp || threadShouldExit(); }, &foldersWithUnreachableNames);
    }

    // Once for the whole scan, however many there are.
    if (! unreadable.isEmpty())
        showMessage (DisplayWindow::namesNotice (unreadableNotice, unreadable));

    if (! foldersWithUnreachableNames.isEmpty())
    {
        juce::StringArray paths;

        for (const auto& folder : foldersWithUnreachableNames)
            paths.add (folder.getFullPathName());

        showMessage (DisplayWindow::namesNotice (ListedFileName::skippedNotice, paths));
    }

    threadComplete (false);
}

void MyScanner::threadComplete (bool)
{
    showMessage ("Scan Complete");
}
