#pragma once

#include <juce_core/juce_core.h>

/** Unpacks a downloaded preset pack (a ZIP archive whose entries are paths below the user base
    folder) into the preset folders.

    Only entries whose final path lies inside the presets folder are written; symbolic links,
    entries that leave it ("..", absolute paths) or land anywhere else (settings, user data,
    library files) are refused. Each file replaces an older copy through a temporary sibling.
    Entries, sizes and the total are capped, so a crafted archive cannot fill the disk or keep
    the message thread for long. Stateless; any thread.
*/
struct PackInstaller
{
    /** True when every file entry of the archive was written; false when the archive could not
        be read, is too large, or one of its entries was refused or failed (writing stops at
        the first entry that fails to write). */
    static bool install (const juce::File& archive, const juce::File& baseFolder, const juce::File& presetFolder);

    static constexpr int maxEntries = 4096;
    static constexpr juce::int64 maxEntryBytes = 16 * 1024 * 1024;
    static constexpr juce::int64 maxTotalBytes = 256 * 1024 * 1024;
};
