#include "core/PresetFolderScan.h"

#include "core/PresetFile.h"
#include "platform/FolderMaker.h"
#include "platform/SafeFileName.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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
    std::unordered_map<juce::String, juce::String> entryPaths;

    for (const auto& entry : presets)
        entryPaths.emplace (entry[PresetFile::nameKey].toString(), entry[PresetFile::pathKey].toString());

    // The file that played before plays on, so a name keeps its sound from scan to scan; the
    // user's own copy comes before a pack's.
    const auto rank = [&] (const FoundPreset& preset) {
        const auto path = preset.file.getFullPathName();
        const auto entry = entryPaths.find (preset.name);
        const auto isEntrys = entry != entryPaths.end() && entry->second == path;
        return std::make_tuple (! isEntrys, ! PresetFile::isInUsersOwnPresets (folder, preset.file), path);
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
    std::unordered_map<juce::String, juce::ValueTree> entries;

    for (auto entry : presets)
        if (const auto name = entry[PresetFile::nameKey].toString(); name.isNotEmpty())
            entries.emplace (name, entry);

    juce::StringArray names;

    for (const auto& preset : found)
    {
        auto& entry = entries[preset.name];

        if (! entry.isValid())
        {
            entry = juce::ValueTree (entryType);
            presets.appendChild (entry, nullptr);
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
