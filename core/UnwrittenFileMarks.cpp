/*
 * Records unwritten files as empty sibling marks, then later reports and removes them; both paths
 * pass names to tell, which shows one comma-joined notice through the message thread, and nothing
 * when the list is empty.
 */
#include "core/UnwrittenFileMarks.h"

#include "platform/MessageThread.h"
#include "ui/DisplayWindow.h"

namespace
{
    void tell (const juce::StringArray& names)
    {
        if (! names.isEmpty())
            MessageThread::run ([text = UnwrittenFileMarks::notice + names.joinIntoString (", ")] { showMessage (text); });
    }
} // namespace

juce::File UnwrittenFileMarks::markOf (const juce::File& file)
{
    // For example, settings.xml gets the mark settings.xml.unsaved in the same folder.
    return file.getSiblingFile (file.getFileName() + suffix);
}

void UnwrittenFileMarks::mark (const juce::Array<juce::File>& files)
{
    juce::StringArray unmarked;

    for (const auto& file : files)
        if (! markOf (file).create())
            unmarked.add (file.getFileName());

    // Without a mark the next start cannot tell: told now, for whoever still sees it.
    tell (unmarked);
}

void UnwrittenFileMarks::tellMarked (const juce::Array<juce::File>& files)
{
    juce::StringArray marked;

    for (const auto& file : files)
    {
        if (const auto mark = markOf (file); mark.existsAsFile())
        {
            marked.add (file.getFileName());
            // Removing the mark keeps the next call from telling of it again.
            mark.deleteFile();
        }
    }

    tell (marked);
}
