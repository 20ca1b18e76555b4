#include "core/PresetFile.h"

#include "core/FileReplacement.h"
#include "platform/CheckedXml.h"
#include "platform/SafeFileName.h"

juce::ValueTree PresetFile::build (const juce::ValueTree& metadata, const juce::String& stateText)
{
    juce::ValueTree preset (rootType);

    for (const auto& child : metadata)
        preset.appendChild (child.createCopy(), nullptr);

    // "state" always comes last, whatever the metadata held.
    for (int i = 0; i < metadata.getNumProperties(); ++i)
        if (const auto name = metadata.getPropertyName (i); name != stateKey)
            preset.setProperty (name, metadata[name], nullptr);

    if (stateText.isNotEmpty())
        preset.setProperty (stateKey, stateText, nullptr);

    return preset;
}

juce::String PresetFile::toText (const juce::ValueTree& preset)
{
    if (const auto xml = preset.createXml())
        return xml->toString();

    return {};
}

bool PresetFile::write (const juce::File& file, const juce::ValueTree& preset)
{
    const auto text = toText (preset);

    if (text.isEmpty() || ! replaceFileText (file, text))
        return false;

    file.setLastModificationTime (juce::Time::getCurrentTime());
    return true;
}

std::unique_ptr<juce::XmlElement> PresetFile::read (const juce::File& file)
{
    return CheckedXml::read (file, maxBytesFromOutside);
}

juce::String PresetFile::stateToText (const juce::MemoryBlock& state)
{
    return juce::String::toHexString (state.getData(), (int) state.getSize(), 1);
}

juce::MemoryBlock PresetFile::stateFromText (const juce::String& text)
{
    juce::MemoryBlock state;
    state.loadFromHexString (text);
    return state;
}

bool PresetFile::asksForMetadataRefresh (const juce::XmlElement& root, float currentVersion)
{
    for (const auto* key : { "product_version", "version", "pluginVersion" })
    {
        const auto version = (float) root.getDoubleAttribute (key, -1.0);

        if (version != -1.0f)
            return (double) version + 0.1 < (double) currentVersion;
    }

    return true;
}

juce::File PresetFile::fileFor (const juce::File& folder, const juce::String& presetName)
{
    if (SafeFileName::legalComponent (presetName).isEmpty())
        return {};

    return SafeFileName::inside (folder, presetName + extension);
}

bool PresetFile::isPackPlace (const juce::File& presetFolder, const juce::File& target)
{
    if (! target.isAChildOf (presetFolder) || isInUsersOwnPresets (presetFolder, target))
        return false;

    for (auto f = target; f.isAChildOf (presetFolder); f = f.getParentDirectory())
        if (f.getFileName().startsWithChar ('.'))
            return false;

    return true;
}

bool PresetFile::isInUsersOwnPresets (const juce::File& presetFolder, const juce::File& file)
{
    for (auto f = file; f.isAChildOf (presetFolder); f = f.getParentDirectory())
        if (f.getFileName().equalsIgnoreCase (userPack))
            return true;

    return false;
}

juce::Array<juce::File> PresetFile::findAll (const juce::File& folder, bool recursive)
{
    if (! folder.isDirectory())
        return {};

    // Links are not followed: a link to elsewhere must not bring files outside the folder into
    // the scan's moves.
    return folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, recursive,
                                  juce::String ("*") + extension, juce::File::FollowSymlinks::no);
}

juce::ValueTree PresetFile::metadataForNewName (const juce::ValueTree& metadata)
{
    static const juce::Identifier kept[] { nameKey, presetNameKey, packKey, presetGroupKey, "group_subdir", "tags", "comments",
                                           productNameKey, productVersionKey, assetIdKey, sampleBankKey };

    juce::ValueTree fresh (metadata.getType().isValid() ? metadata.getType() : juce::Identifier ("meta"));

    for (const auto& key : kept)
        if (metadata.hasProperty (key))
            fresh.setProperty (key, metadata[key], nullptr);

    for (const auto& child : metadata)
        if (child.hasType (assetType))
            fresh.appendChild (child.createCopy(), nullptr);

    return fresh;
}
