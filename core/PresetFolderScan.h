#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** The preset scan in two halves, so that the value trees stay on one thread.

    find() walks a plug-in preset folder on a worker thread: it reads every ".fx" file below it,
    moves a file whose pack folder is elsewhere into <folder>/<pack> (never one in the user's own
    presets), and returns what each file
    holds as plain data. It changes no value tree. merge() then brings a library's preset
    entries and the program names in line with what was found; its caller runs it on the thread
    that owns those trees (the message thread).

    A file that does not parse (or is larger than any preset) is skipped, listed and left where
    it is. A move never deletes anything:
    a file whose pack folder's place is taken stays where it is, marked outsideItsPack. Ownership ("owned") is never
    taken from a file: only the web service grants it. Pack folders come from the file's
    attributes, so they go through SafeFileName and never lead outside the folder.
*/
struct PresetFolderScan
{
    struct FoundPreset
    {
        juce::String name;
        juce::File file;
        juce::NamedValueSet attributes; // the root's, as text, without "state" and "owned"
        juce::NamedValueSet asset;      // the first "asset" child's, without "owned"
        bool hasAsset = false;
        bool outsideItsPack = false; // its pack folder is elsewhere, and the move was not made
    };

    using Found = juce::Array<FoundPreset>;

    /** Reads the preset files below folder, moving misplaced ones into their pack folder, and
        lists in skipped the files it could not read (damaged, empty, unreadable, a link that
        leads nowhere or round in a loop, refused by the checked parser), and in
        foldersWithUnreachableNames (when given) the folders of files whose names are not UTF-8,
        which it leaves alone; returns false (and stops at once) when shouldStop holds before a
        file. */
    static bool find (const juce::File& folder,
                      const std::function<bool()>& shouldStop,
                      Found& found,
                      juce::Array<juce::File>& skipped,
                      juce::Array<juce::File>* foldersWithUnreachableNames = nullptr);

    /** One file's contents; false when it does not parse. Moves nothing. */
    static bool read (const juce::File& file, FoundPreset& preset);

    /** The same from the file's root element, read already. */
    static FoundPreset fromRoot (const juce::File& file, const juce::XmlElement& root);

    /** The pack folder a preset belongs in, when it lies elsewhere: juce::File() when it is in
        place (its folder or that folder's parent is named like the pack), lies in the user's
        own presets (PresetFile::isInUsersOwnPresets), has no pack, the pack cannot be a folder
        name, or PresetFile::isPackPlace refuses its folder (the user's own presets, a hidden
        folder). */
    static juce::File packFolderFor (const juce::File& folder, const FoundPreset& preset);

    /** Moves the preset's file into packFolder when that place is free or a real folder (not a
        file or a link) and holds no file of its name; false, with the preset in its old place,
        when the move is not made. Deletes nothing. */
    static bool moveInto (const juce::File& packFolder, FoundPreset& preset);

    /** The found presets with one preset per name (compared with case), in their order: of the
        files of one name, one that an entry of that name in presets names as its "path" (of
        several, the one entryPlayed gives), else one in the user's own presets, else the first
        by path. The files of the others are added to unlisted. */
    static Found onePerName (const Found& found, const juce::ValueTree& presets, const juce::File& folder, juce::Array<juce::File>& unlisted);

    /** Adds or completes one entry per found preset in presets (its entryOf, else a new one by
        addEntry), sets its "name", "preset_name" and "path", adds the attributes it lacks and
        takes over its "asset"; adds the names to programNames (without duplicates) and sorts
        them ignoring case. Entries whose file has gone stay. */
    static void merge (const Found& found, juce::ValueTree presets, juce::StringArray& programNames);

    /** The entry of a preset file among the entries of its name: the one whose "path" is the
        file's, else the one of the file's pack (the library knows a preset by its pack and
        name), else none. Another pack's preset of that name keeps its own entry. */
    static juce::ValueTree entryOf (const juce::ValueTree& presets, const juce::String& name, const juce::String& path, const juce::String& pack);

    /** Puts an entry into presets before the other entries of its name, so that it is the
        first of them; returns it. */
    static juce::ValueTree addEntry (juce::ValueTree presets, juce::ValueTree entry);

    /** The file a preset's entry or metadata names as the one it was read from, while that is a
        preset file of exactly this name below folder; else juce::File(). */
    static juce::File fileOf (const juce::ValueTree& metadata, const juce::String& name, const juce::File& folder);

    /** The entry whose preset a name plays: of the entries of that name whose "path" names a
        preset file of that name below folder, the one whose file was written last (what was
        saved last under the name, whatever pack it went into), the first of them in presets
        when their times are equal; else the first entry of the name (invalid when none). */
    static juce::ValueTree entryPlayed (const juce::ValueTree& presets, const juce::String& name, const juce::File& folder);

    /** The program names of the preset files below folder, from the files' names alone (no
        file is read), without duplicates and sorted ignoring case, as merge keeps them. */
    static juce::StringArray listNames (const juce::File& folder);

    /** Adds the names that programNames lacks and keeps it sorted ignoring case, names that
        differ only in case in one order of their own. */
    static void addProgramNames (const juce::StringArray& names, juce::StringArray& programNames);

    /** Makes an entry hold exactly one file's attributes (keeping the ownership it has), with
        "name", "preset_name" and "path" naming that file. */
    static void takeOver (const FoundPreset& preset, juce::ValueTree entry);

    /** Makes the tree hold exactly these properties, keeping an "owned" it already has. */
    static void takeOverKeepingOwnership (juce::ValueTree tree, const juce::NamedValueSet& properties);

    static constexpr const char* entryType = "Preset";

    /** The start of the notice that names the preset files a scan skipped. */
    static constexpr const char* skippedNotice = "Preset files skipped (damaged, empty or unreadable):";

    /** The start of the notice that names the preset files not listed for another of their name. */
    static constexpr const char* unlistedNotice = "Preset files not listed, as another preset has the same name:";
};
