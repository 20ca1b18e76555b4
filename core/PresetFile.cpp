/*
 * Builds, writes and reads ".fx" preset files, and turns host state into hex text and back. build
 * assembles the tree from metadata and state text, and toText turns it into XML through
 * CheckedXmlWriter. write checks that text against the same byte limit and reader bounds that read
 * applies before it replaces the file, so the reader takes back what is written. The path
 * functions judge places below the presets folder, and findAll lists preset files. All functions
 * are static and share no state.
 */
#include "core/PresetFile.h"

#include "core/FileReplacement.h"
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"
#include "platform/ListedFileName.h"
#include "platform/SafeFileName.h"

#include <array>
#include <map>
#include <unordered_set>

juce::ValueTree PresetFile::build (const juce::ValueTree& metadata, const juce::String& stateText)
{
    juce::ValueTree preset (rootType);

    // Deep copies, so the caller's metadata keeps its own children and the preset shares no nodes
    // with it.
    for (const auto& child : metadata)
        preset.appendChild (child.createCopy(), nullptr);

    // "state" always comes last, whatever the metadata held.
    for (int i = 0; i < metadata.getNumProperties(); ++i)
        if (const auto name = metadata.getPropertyName (i); name != stateKey)
            preset.setProperty (name, metadata[name], nullptr);

    // Any "state" in the metadata was skipped above, so an empty state text leaves the file with
    // no "state" at all.
    if (stateText.isNotEmpty())
        preset.setProperty (stateKey, stateText, nullptr);

    return preset;
}

juce::String PresetFile::toText (const juce::ValueTree& preset, int* leftOut)
{
    int count = 0;
    // fromTree counts the names it leaves out, and toString adds its own to the same count; a null
    // element gives empty text, which write refuses.
    const auto xml = CheckedXmlWriter::fromTree (preset, count);
    const auto text = xml != nullptr ? CheckedXmlWriter::toString (*xml, {}, &count) : juce::String();

    // Adds rather than assigns, so counts can be totalled over several calls; Written starts
    // leftOut at zero.
    if (leftOut != nullptr)
        *leftOut += count;

    return text;
}

PresetFile::Written PresetFile::write (const juce::File& file, const juce::ValueTree& preset)
{
    Written written;
    const auto text = toText (preset, &written.leftOut);
    // Counted in UTF-8 bytes, as read measures the file: a 17 MiB text is refused here before
    // anything on disk is touched.
    written.tooLarge = text.getNumBytesAsUTF8() > (size_t) maxBytesFromOutside;
    // Parsed back only when the size passes, so tooLarge and beyondReader are never both set.
    written.beyondReader = ! written.tooLarge && text.isNotEmpty() && ! CheckedXml::readsBack (text, maxBytesFromOutside);

    // Each refusal returns before replaceFileText, leaving the old file as it was and ok false.
    if (text.isEmpty() || written.tooLarge || written.beyondReader || ! replaceFileText (file, text))
        return written;

    // Stamped only after a successful replace; scans choose among files of one name by this time.
    file.setLastModificationTime (juce::Time::getCurrentTime());
    written.ok = true;
    return written;
}

std::unique_ptr<juce::XmlElement> PresetFile::read (const juce::File& file)
{
    return CheckedXml::read (file, maxBytesFromOutside);
}

juce::String PresetFile::stateToText (const juce::MemoryBlock& state)
{
    // Each byte becomes two lowercase digits, with groups of one byte separated by a space: bytes
    // 0x0A and 0xFF give "0a ff".
    return juce::String::toHexString (state.getData(), (int) state.getSize(), 1);
}

juce::MemoryBlock PresetFile::stateFromText (const juce::String& text)
{
    // As MemoryBlock::loadFromHexString reads it, which earlier versions used: a letter beyond
    // "f" counts on from 10, anything else is skipped and a last odd digit is dropped. Read
    // over the text's bytes through a table instead of its characters (a character beyond
    // ASCII is skipped either way, and so is each of its bytes): a preset's largest state then
    // takes a fraction of the time.
    static const auto values = [] {
        // -1 marks a skipped byte; digits map to 0 to 9 and letters in either case to 10 to 35, so
        // "g" is 16.
        std::array<juce::int8, 256> table;
        table.fill (-1);

        for (int c = 0; c < 10; ++c)
            table[(size_t) ('0' + c)] = (juce::int8) c;

        for (int c = 0; c < 26; ++c)
            table[(size_t) ('a' + c)] = table[(size_t) ('A' + c)] = (juce::int8) (c + 10);

        return table;
    }();

    // Each output byte takes at least two input bytes, so half the text's byte count is enough
    // room; it is cut to size at the end.
    juce::MemoryBlock state (text.getNumBytesAsUTF8() / 2);
    auto* out = static_cast<juce::uint8*> (state.getData());
    size_t size = 0;
    int high = -1;

    for (auto* c = reinterpret_cast<const juce::uint8*> (text.toRawUTF8()); *c != 0; ++c)
    {
        // Bytes of a character beyond ASCII are all 0x80 or above, and the table leaves them at
        // -1.
        const int value = values[*c];

        if (value < 0)
            continue;

        if (high < 0)
        {
            high = value;
            continue;
        }

        // "4f" gives 0x4f; the result is cut to eight bits.
        out[size++] = (juce::uint8) ((high << 4) | value);
        high = -1;
    }

    // A last unpaired digit is still in high and is dropped here.
    state.setSize (size);
    return state;
}

bool PresetFile::asksForMetadataRefresh (const juce::XmlElement& root, float currentVersion)
{
    for (const auto* key : { "product_version", "version", "pluginVersion" })
    {
        // -1 stands for absent, so a stored -1 also passes on to the next key. With the current
        // version at 1.4, a file at 1.2 asks (1.3 < 1.4) and one at 1.35 does not.
        const auto version = (float) root.getDoubleAttribute (key, -1.0);

        if (version != -1.0f)
            return (double) version + 0.1 < (double) currentVersion;
    }

    return true;
}

juce::File PresetFile::fileFor (const juce::File& folder, const juce::String& presetName)
{
    // A name with no legal file name component gets no file.
    if (SafeFileName::legalComponent (presetName).isEmpty())
        return {};

    return SafeFileName::inside (folder, presetName + extension);
}

bool PresetFile::isPackPlace (const juce::File& presetFolder, const juce::File& target)
{
    // The loop below then checks every path step from target up to, but not including, the presets
    // folder: folder/Pack/.cache/a.fx fails at ".cache".
    if (! target.isAChildOf (presetFolder) || isInUsersOwnPresets (presetFolder, target))
        return false;

    for (auto f = target; f.isAChildOf (presetFolder); f = f.getParentDirectory())
        if (f.getFileName().startsWithChar ('.'))
            return false;

    return true;
}

bool PresetFile::isInUsersOwnPresets (const juce::File& presetFolder, const juce::File& file)
{
    // Includes the file's own name, and the comparison always ignores case.
    for (auto f = file; f.isAChildOf (presetFolder); f = f.getParentDirectory())
        if (f.getFileName().equalsIgnoreCase (userPack))
            return true;

    return false;
}

juce::Array<juce::File> PresetFile::findAll (const juce::File& folder, bool recursive, juce::Array<juce::File>* foldersWithUnreachableNames)
{
    if (! folder.isDirectory())
        return {};

    const auto pattern = juce::String ("*") + extension;

    // With no list to fill, only the reachable names of a plain "*.fx" search are kept.
    if (foldersWithUnreachableNames == nullptr)
        return ListedFileName::reachable (folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, recursive,
                                                                 pattern, juce::File::FollowSymlinks::no));

    // Links are not followed: a link to elsewhere must not bring files outside the folder into
    // the scan's moves. Every name is listed where they are told: a folder whose name is not
    // UTF-8 is listed as a file that is not there, and cannot be entered.
    juce::Array<juce::File> presets;
    ListedFileName::Listing listing;
    std::map<juce::String, std::unordered_set<juce::String>> unreachableFolders; // each folder read once

    const auto isUnreachableFolder = [&] (const juce::File& file) {
        const auto parent = file.getParentDirectory();
        auto known = unreachableFolders.find (parent.getFullPathName());

        if (known == unreachableFolders.end())
            known = unreachableFolders.emplace (parent.getFullPathName(), ListedFileName::unreachableFolderNames (parent)).first;

        return known->second.count (file.getFileName()) > 0;
    };

    // Lists every file rather than "*.fx" so that entries that are not reached and are not preset
    // names can still be tested as unreachable folders.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, recursive, "*",
                                                   juce::File::FollowSymlinks::no))
    {
        // Ignores case only where the file system does.
        const auto isPresetName = file.getFileName().matchesWildcard (pattern, ! juce::File::areFileNamesCaseSensitive());

        if (listing.reaches (file))
        {
            if (isPresetName)
                presets.add (file);
        }
        else if (const auto told = ListedFileName::folderOfUnreachable (file); told != juce::File() && (isPresetName || isUnreachableFolder (file)))
        {
            // Each folder is recorded once, however many of its names are unreachable.
            foldersWithUnreachableNames->addIfNotAlreadyThere (told);
        }
    }

    return presets;
}

juce::ValueTree PresetFile::metadataForNewName (const juce::ValueTree& metadata)
{
    static const juce::Identifier kept[] { nameKey, presetNameKey, packKey, presetGroupKey, "group_subdir", "tags", "comments",
                                           productNameKey, productVersionKey, assetIdKey, sampleBankKey };

    // A metadata tree with no valid type yields a "meta" tree.
    juce::ValueTree fresh (metadata.getType().isValid() ? metadata.getType() : juce::Identifier ("meta"));

    for (const auto& key : kept)
        if (metadata.hasProperty (key))
            fresh.setProperty (key, metadata[key], nullptr);

    // Only "asset" children carry over; other children are dropped.
    for (const auto& child : metadata)
        if (child.hasType (assetType))
            fresh.appendChild (child.createCopy(), nullptr);

    return fresh;
}
