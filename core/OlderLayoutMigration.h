#pragma once

#include <juce_core/juce_core.h>

/** Copies the older all-users layout of the system's files into the user's own: the processor's
    preset folder and the downloads folder, file by file where the user's copy is missing, empty
    or older. Each processor runs it once (InternalPlugin::migrateOldLayout).

    Anyone on the computer may write into the all-users folder, so the copy follows no symbolic
    link there and takes only plain files; and a user's file is only ever replaced by a complete
    copy of a newer, non-empty one: the copy goes to a temporary sibling that is renamed over the
    user's file once it is whole. The user's own folders are trusted as they are.

    Any thread; migrations of several processors run one after another under one lock.
*/
struct OlderLayoutMigration
{
    /** Copies oldBase/"Presets"/<processorName> into presetsTarget/<processorName> and
        oldBase/"Downloads" into downloadsTarget, creating both targets. Returns the number of
        files copied.
    */
    static int run (const juce::String& processorName,
                    const juce::File& oldBase,
                    const juce::File& presetsTarget,
                    const juce::File& downloadsTarget);

    /** Copies every plain file below source to the same relative place below target, where the
        file there is missing, empty, or older than the source's; target is created. A copied file
        carries the time of the copy. Returns the number of files copied.
    */
    static int copyNewerFiles (const juce::File& source, const juce::File& target);
};
