#include "library/PluginCrashRecord.h"

#include "core/FileReplacement.h"

juce::StringArray PluginCrashRecord::read (const juce::File& record)
{
    juce::StringArray lines;

    if (record.existsAsFile())
        record.readLines (lines);

    lines.removeEmptyStrings();
    return lines;
}

void PluginCrashRecord::keep (const juce::File& record, const juce::StringArray& entries)
{
    auto lines = read (record);
    const auto before = lines.size();

    for (const auto& entry : entries)
        lines.addIfNotAlreadyThere (entry);

    if (lines.size() != before)
        write (record, lines);
}

void PluginCrashRecord::forget (const juce::File& record, const juce::String& entry)
{
    auto lines = read (record);

    if (lines.contains (entry))
    {
        lines.removeString (entry);
        write (record, lines);
    }
}

void PluginCrashRecord::write (const juce::File& record, const juce::StringArray& lines)
{
    if (record.getFullPathName().isEmpty())
        return;

    // A record cut short by a full disk would let a crashing plug-in be scanned again.
    replaceFileText (record, lines.joinIntoString ("\n"));
}
