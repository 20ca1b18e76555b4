#include "core/PresetFolderScan.h"

#include "core/PresetFile.h"
#include "platform/FolderMaker.h"
#include "platform/SafeFileName.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
    // Attributes as text, without what a file may never decide.
    void copyAttributes (const juce::XmlElement& element, juce::NamedValueSet& into)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const juce::Identifier key (element.getAttributeName (i));

            if (key != PresetFile::stateKey && key != PresetFile::ownedKey)
                into.set (key, element.getAttributeValue (i));
        }
    }

    // When a preset file was written: of the files of one name that entries name, the one
    // written last plays.
    juce::int64 writtenAt (const juce::File& file)
    {
        return file.getLastModificationTime().toMilliseconds();
    }

    juce::ValueTree entryAmong (const std::vector<juce::ValueTree>& entriesOfName, const juce::String& path, const juce::String& pack)
    {
        for (const auto& entry : entriesOfName)
            if (entry[PresetFile::pathKey].toString() == path)
                return entry;

        for (const auto& entry : entriesOfName)
            if (entry[PresetFile::packKey].toString() == pack)
                return entry;

        return {};
    }

    // Before the first of the entries of its name, which come in the order of presets.
    void insertEntry (juce::ValueTree presets, const juce::ValueTree& entry, std::vector<juce::ValueTree>& entriesOfName)
    {
        presets.addChild (entry, entriesOfName.empty() ? -1 : presets.indexOf (entriesOfName.front()), nullptr);
        entriesOfName.insert (entriesOfName.begin(), entry);
    }

    std::vector<juce::ValueTree> entriesNamed (const juce::ValueTree& presets, const juce::String& name)
    {
        std::vector<juce::ValueTree> entries;

        for (const auto& entry : presets)
            if (entry[PresetFile::nameKey].toString() == name)
                entries.push_back (entry);

        return entries;
    }
}

bool PresetFolderScan::read (const juce::File& file, FoundPreset& preset)
{
    const auto root = PresetFile::read (file);

    if (root == nullptr)
        return false;

    preset = fromRoot (file, *root);
    return true;
}

PresetFolderScan::FoundPreset PresetFolderScan::fromRoot (const juce::File& file, const juce::XmlElement& root)
{
    FoundPreset preset;
    preset.file = file;
    preset.name = PresetFile::nameOf (file);
    copyAttributes (root, preset.attributes);

    // A file that names only its group belongs to a pack of that name.
    if (preset.attributes[PresetFile::packKey].toString().isEmpty())
    {
        const auto group = preset.attributes[PresetFile::presetGroupKey].toString();

        if (group.isNotEmpty())
            preset.attributes.set (PresetFile::packKey, group);
    }

    if (const auto* asset = root.getChildByName (PresetFile::assetType))
    {
        preset.hasAsset = true;
        copyAttributes (*asset, preset.asset);
    }

    return preset;
}

juce::File PresetFolderScan::packFolderFor (const juce::File& folder, const FoundPreset& preset)
{
    const auto pack = preset.attributes[PresetFile::packKey].toString();
    const auto packFolderName = SafeFileName::legalComponent (pack);

    // A preset in the user's own presets lies where the user put it, whatever pack it names.
    if (pack.isEmpty() || packFolderName.isEmpty() || PresetFile::isInUsersOwnPresets (folder, preset.file))
        return {};

    const auto parent = preset.file.getParentDirectory();

    if (parent.getFileName() == packFolderName || parent.getParentDirectory().getFileName() == packFolderName)
        return {};

    // The installer's rules: a pack never leads into the user's own presets or a hidden folder
    // that no scan lists; moveInto refuses links.
    const auto packFolder = SafeFileName::inside (folder, pack);
    return PresetFile::isPackPlace (folder, packFolder) ? packFolder : juce::File();
}

bool PresetFolderScan::moveInto (const juce::File& packFolder, FoundPreset& preset)
{
    const auto target = SafeFileName::inside (packFolder, preset.file.getFileName());

    // The pack's name comes from a file, so whatever stands in the pack folder's place (the
    // user's preset "Lead.fx", the preset itself, a link) stays: only an absent place or a real
    // folder takes the file. Another preset of that name in the pack folder is never written over.
    const auto isLink = packFolder.isSymbolicLink();
    const auto placeIsFree = ! isLink && ! packFolder.exists();
    const auto placeIsFolder = ! isLink && packFolder.isDirectory();

    if (target == juce::File() || ! (placeIsFree || placeIsFolder) || target.exists() || target.isSymbolicLink())
        return false;

    if (! FolderMaker::make (packFolder) || ! preset.file.moveFileTo (target))
        return false;

    preset.file = target;
    return true;
}

bool PresetFolderScan::find (const juce::File& folder,
                             const std::function<bool()>& shouldStop,
                             Found& found,
                             juce::Array<juce::File>& skipped,
                             juce::Array<juce::File>* foldersWithUnreachableNames)
{
    // Listed first: a file moved into a folder that the walk has not reached is not met twice.
    for (const auto& file : PresetFile::findAll (folder, true, foldersWithUnreachableNames))
    {
        if (shouldStop != nullptr && shouldStop())
            return false;

        FoundPreset preset;

        if (! read (file, preset))
        {
            skipped.add (file);
            continue;
        }

        if (const auto packFolder = packFolderFor (folder, preset); packFolder != juce::File())
            preset.outsideItsPack = ! moveInto (packFolder, preset);

        found.add (std::move (preset));
    }

    return true;
}

PresetFolderScan::Found PresetFolderScan::onePerName (const Found& found, const juce::ValueTree& presets, const juce::File& folder, juce::Array<juce::File>& unlisted)
{
    // The place in presets of the first entry of each name and path.
    const auto keyOf = [] (const juce::String& name, const juce::String& path) { return juce::String (name.length()) + ":" + name + path; };
    std::unordered_map<juce::String, int> entryPlaces;

    for (int i = 0; i < presets.getNumChildren(); ++i)
    {
        const auto entry = presets.getChild (i);
        entryPlaces.emplace (keyOf (entry[PresetFile::nameKey].toString(), entry[PresetFile::pathKey].toString()), i);
    }

    // The file that played before plays on, so a name keeps its sound from scan to scan: of
    // the files that entries name, the one written last (as entryPlayed chooses it). The user's
    // own copy comes before a pack's.
    const auto rank = [&] (const FoundPreset& preset) {
        const auto path = preset.file.getFullPathName();
        const auto entry = entryPlaces.find (keyOf (preset.name, path));
        const auto isEntrys = entry != entryPlaces.end();
        return std::make_tuple (! isEntrys,
                                isEntrys ? -writtenAt (preset.file) : juce::int64(),
                                isEntrys ? entry->second : 0,
                                ! PresetFile::isInUsersOwnPresets (folder, preset.file),
                                path);
    };

    std::unordered_map<juce::String, int> listedIndex;
    Found listed;

    for (const auto& preset : found)
    {
        const auto [known, isNew] = listedIndex.emplace (preset.name, listed.size());

        if (isNew)
        {
            listed.add (preset);
            continue;
        }

        auto& kept = listed.getReference (known->second);

        if (rank (preset) < rank (kept))
        {
            unlisted.add (kept.file);
            kept = preset;
        }
        else
        {
            unlisted.add (preset.file);
        }
    }

    return listed;
}

void PresetFolderScan::merge (const Found& found, juce::ValueTree presets, juce::StringArray& programNames)
{
    std::unordered_map<juce::String, std::vector<juce::ValueTree>> entries;

    for (auto entry : presets)
        if (const auto name = entry[PresetFile::nameKey].toString(); name.isNotEmpty())
            entries[name].push_back (entry);

    juce::StringArray names;

    for (const auto& preset : found)
    {
        auto& entriesOfName = entries[preset.name];
        auto entry = entryAmong (entriesOfName, preset.file.getFullPathName(), preset.attributes[PresetFile::packKey].toString());

        if (! entry.isValid())
        {
            entry = juce::ValueTree (entryType);
            insertEntry (presets, entry, entriesOfName);
        }

        entry.setProperty (PresetFile::nameKey, preset.name, nullptr);
        entry.setProperty (PresetFile::presetNameKey, preset.name, nullptr);
        entry.setProperty (PresetFile::pathKey, preset.file.getFullPathName(), nullptr);

        for (const auto& attribute : preset.attributes)
            if (! entry.hasProperty (attribute.name))
                entry.setProperty (attribute.name, attribute.value.toString(), nullptr);

        if (preset.hasAsset)
            takeOverKeepingOwnership (entry.getOrCreateChildWithName (PresetFile::assetType, nullptr), preset.asset);

        names.add (preset.name);
    }

    addProgramNames (names, programNames);
}

juce::ValueTree PresetFolderScan::entryOf (const juce::ValueTree& presets, const juce::String& name, const juce::String& path, const juce::String& pack)
{
    return entryAmong (entriesNamed (presets, name), path, pack);
}

juce::ValueTree PresetFolderScan::addEntry (juce::ValueTree presets, juce::ValueTree entry)
{
    auto entriesOfName = entriesNamed (presets, entry[PresetFile::nameKey].toString());
    insertEntry (presets, entry, entriesOfName);
    return entry;
}

juce::ValueTree PresetFolderScan::entryPlayed (const juce::ValueTree& presets, const juce::String& name, const juce::File& folder)
{
    const auto entriesOfName = entriesNamed (presets, name);
    juce::ValueTree played;
    juce::int64 playedWrittenAt = 0;

    for (const auto& entry : entriesOfName)
        if (const auto file = fileOf (entry, name, folder); file != juce::File())
            if (const auto at = writtenAt (file); ! played.isValid() || at > playedWrittenAt)
            {
                played = entry;
                playedWrittenAt = at;
            }

    return played.isValid() || entriesOfName.empty() ? played : entriesOfName.front();
}

juce::File PresetFolderScan::fileOf (const juce::ValueTree& metadata, const juce::String& name, const juce::File& folder)
{
    const auto path = metadata[PresetFile::pathKey].toString();

    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File file (path);
    return file.isAChildOf (folder) && PresetFile::nameOf (file) == name && file.existsAsFile() ? file : juce::File();
}

juce::StringArray PresetFolderScan::listNames (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : PresetFile::findAll (folder, true))
        names.add (PresetFile::nameOf (file));

    juce::StringArray programNames;
    addProgramNames (names, programNames);
    return programNames;
}

void PresetFolderScan::addProgramNames (const juce::StringArray& names, juce::StringArray& programNames)
{
    std::unordered_set<juce::String> known (programNames.begin(), programNames.end());
    const auto numNamesBefore = programNames.size();

    for (const auto& name : names)
        if (known.insert (name).second)
            programNames.add (name);

    // The list is kept sorted, so only a list that grew needs it again. Names that differ only
    // in case keep one order too, whichever file was found first: a program number that a host
    // keeps names the same preset next time.
    if (programNames.size() != numNamesBefore)
        std::sort (programNames.begin(), programNames.end(), [] (const juce::String& a, const juce::String& b) {
            const auto order = a.compareIgnoreCase (b);
            return order != 0 ? order < 0 : a.compare (b) < 0;
        });
}

void PresetFolderScan::takeOverKeepingOwnership (juce::ValueTree tree, const juce::NamedValueSet& properties)
{
    const auto hadOwned = tree.hasProperty (PresetFile::ownedKey);
    const auto owned = tree.getProperty (PresetFile::ownedKey);
    juce::ValueTree source (tree.getType());

    for (const auto& property : properties)
        source.setProperty (property.name, property.value, nullptr);

    if (hadOwned)
        source.setProperty (PresetFile::ownedKey, owned, nullptr);

    tree.copyPropertiesFrom (source, nullptr);
}

void PresetFolderScan::takeOver (const FoundPreset& preset, juce::ValueTree entry)
{
    takeOverKeepingOwnership (entry, preset.attributes);
    entry.setProperty (PresetFile::nameKey, preset.name, nullptr);
    entry.setProperty (PresetFile::presetNameKey, preset.name, nullptr);
    entry.setProperty (PresetFile::pathKey, preset.file.getFullPathName(), nullptr);
}
