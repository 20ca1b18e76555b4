#include "core/UnreadFile.h"

#include "platform/MessageThread.h"
#include "ui/DisplayWindow.h"

#include <cstdio>
#include <fcntl.h>

juce::File UnreadFile::keepAside (const juce::File& file)
{
    const auto aside = file.getParentDirectory().getNonexistentChildFile (file.getFileName() + suffix, {}, false);

    if (::renameat2 (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_FDCWD, aside.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) != 0)
        return {};

    return aside;
}

void UnreadFile::tell (const juce::String& notice, const juce::File& keptAs)
{
    MessageThread::run ([text = notice + keptAs.getFileName()] { showMessage (text); });
}
