#include "ui/ReachableFileFilter.h"
#include "platform/ListedFileName.h"
#include "platform/MessageThread.h"
#include "ui/DisplayWindow.h"

ReachableFileFilter::ReachableFileFilter (const juce::String& filePatterns, const juce::String& folderPatterns, const juce::String& filterDescription)
    : juce::WildcardFileFilter (filePatterns, folderPatterns, filterDescription)
{
}

bool ReachableFileFilter::isFileSuitable (const juce::File& file) const
{
    return isReachable (file) && juce::WildcardFileFilter::isFileSuitable (file);
}

bool ReachableFileFilter::isDirectorySuitable (const juce::File& file) const
{
    return isReachable (file) && juce::WildcardFileFilter::isDirectorySuitable (file);
}

bool ReachableFileFilter::isReachable (const juce::File& file) const
{
    // The browser lists one name once: beside a text twin, the twin is listed and the name
    // that is not UTF-8 is told.
    const auto reachable = ! ListedFileName::isUnreachable (file);

    if (reachable && ! ListedFileName::hasTwinNotUtf8 (file))
        return true;

    const auto folder = file.getParentDirectory().getFullPathName();
    const juce::ScopedLock sl (toldLock);

    // The notice holds only its text: it may show after the browser and the filter are gone.
    if (toldFolders.insert (folder).second)
        MessageThread::post ([text = DisplayWindow::namesNotice (ListedFileName::skippedNotice, juce::StringArray (folder))] {
            showMessage (text);
        });

    return reachable;
}
