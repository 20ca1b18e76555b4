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

    /** Adds the entries that the record no longer names. */
    static void keep (const juce::File& record, const juce::StringArray& entries);

    /** Removes one entry, so the next scan describes that file again. */
    static void forget (const juce::File& record, const juce::String& entry);

private:
    static void write (const juce::File& record, const juce::StringArray& lines);
};
