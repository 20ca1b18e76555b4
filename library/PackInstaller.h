#pragma once

#include "core/PresetFile.h"

#include <juce_core/juce_core.h>

/** Unpacks a downloaded preset pack (a ZIP archive whose entries are paths below the user base
    folder) into the preset folders, whole or not at all.

    Every entry is checked before anything is written: only entries whose final path lies inside
    the presets folder are taken; symbolic links, entries that leave it ("..", absolute paths) or
    land anywhere else (settings, user data, library files), entries that PresetFile::isPackPlace
    refuses (the user's own presets, hidden places), links, names that would not stay as they are
    (shortened, cleaned, control characters), two entries of one name, names or paths longer in
    bytes than the file system takes, and entries whose place holds a folder are refused, and
    with them the pack; so is a pack without a preset. An entry whose name is no UTF-8 names no
    file: it is left out, its folder in the archive told, and every other entry installs as
    usual. Entries, sizes and the total are capped, so a crafted archive cannot fill the disk or
    keep the message thread for long. The entries are then unpacked into a staging folder inside
    the presets folder, each checked against its stated size and CRC-32 and written through
    replaceFileContents as scratch, so that a full disk stops the install without a sync for a
    copy that is thrown away; each staged copy's bytes are synced once, and only then renamed
    over the older copies; when a rename still fails, the renames before it are undone. The
    folders the presets landed in are synced last.
    Stateless; any thread.
*/
struct PackInstaller
{
    /** Ok when every file entry of the archive was written; failed, with the reason in words for
        the user, when the archive could not be read, is too large, or one of its entries was
        refused, did not unpack to what the archive says or could not be put in place. A failed
        install has changed no file. The folders that held entries whose names are not UTF-8 are
        added to foldersWithNamesNotUtf8 (when given) as the archive's file name and the path in
        it, whether or not the install went on. */
    static juce::Result install (const juce::File& archive,
                                 const juce::File& baseFolder,
                                 const juce::File& presetFolder,
                                 juce::StringArray* foldersWithNamesNotUtf8 = nullptr);

    static constexpr int maxEntries = 4096;
    static constexpr juce::int64 maxEntryBytes = PresetFile::maxBytesFromOutside;
    static constexpr juce::int64 maxTotalBytes = 256 * 1024 * 1024;

    /** The largest archive worth downloading: the entries' data at the total cap, with room for
        their headers, names and the directory. */
    static constexpr juce::int64 maxArchiveBytes = maxTotalBytes + 64 * 1024 * 1024;
};
