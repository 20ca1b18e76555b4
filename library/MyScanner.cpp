#include "library/MyScanner.h"

#include "library/LibraryManager.h"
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

    const auto wildcard = manager->formatManager.getWildcardForAllFormats();

    for (int i = 0; i < folders.size() && ! threadShouldExit(); ++i)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folders[i]), true, wildcard, juce::File::findFiles))
        {
            if (threadShouldExit())
                break;

            const auto path = entry.getFile().getFullPathName();
            setStatusMessage (path);

            {
                // Gives up when asked to exit, so the manager can always stop us.
                const juce::MessageManagerLock messageThread (this);

                if (! messageThread.lockWasGained())
                    break;

                manager->addAudioFile (path, false);
            }

            setProgress ((double) i / (double) folders.size());
        }
    }

    threadComplete (false);
}

void MyScanner::threadComplete (bool)
{
    showMessage ("Scan Complete");
}
