#pragma once

#include <juce_core/juce_core.h>

/** The record of plug-in files that took the program down while a scan described them: the
    dead-man's-pedal file of juce::PluginDirectoryScanner, one file a line. The framework drops a
    line once it has skipped that file, but the known list (where the skip shows) is not read
    back at the next start, so the lines are kept until the user removes the failed file.

    Stateless; message thread (the scan and the plug-in list window).
*/
class PluginCrashRecord
{
public:
    static juce::StringArray read (const juce::File& record);

    /** Adds the entries that the record no longer names. False when the record could not be
        written (a full disk, a folder that takes no file): it is then left as it was. */
    static bool keep (const juce::File& record, const juce::StringArray& entries);

    /** Removes one entry, so the next scan describes that file again. False when the record
        could not be written: it then still names the entry. */
    static bool forget (const juce::File& record, const juce::String& entry);

    /** What the user is told when the record could not be written: notWrittenNotice and the
        record's path. */
    static juce::String describeNotWritten (const juce::File& record);

    /** Far above any record: a line is a plug-in's path. A record past it is kept aside
        (UnreadFile), so neither this nor the framework's scanner reads it. */
    static constexpr juce::int64 maxBytes = 4 << 20;

    /** Told, with the name the record is kept as, of a record that could not be read. */
    static constexpr const char* unreadNotice = "The record of plug-ins that crashed a scan could not be read and starts afresh; the old file is kept as ";

    static constexpr const char* notWrittenNotice = "The record of plug-ins that crashed a scan could not be written";

private:
    static bool write (const juce::File& record, const juce::StringArray& lines);
};
