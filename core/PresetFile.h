#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The ".fx" preset file: XML text whose root "Preset" carries the preset's metadata as
    attributes and the processor's host state as the attribute "state", lowercase hexadecimal
    bytes separated by blanks; its children are copies of the metadata's children ("asset").

    The text is the XML writer's default format (declaration, CR LF, attributes wrapped after
    60 characters), and a file is replaced by renaming a complete temporary sibling over it;
    a text that read() would refuse is never written.
    Names from outside become files only through SafeFileName. Stateless; any thread.
*/
struct PresetFile
{
    static constexpr const char* extension = ".fx";
    // Held as an identifier, as every name of the file is, so that reading a file back never
    // counts as a new name from outside (OutsideNames).
    static inline const juce::Identifier rootType { "Preset" };

    /** The pack folder of the user's own presets, which only the user's saves write into. */
    static constexpr const char* userPack = "User";

    /** The largest preset file taken from outside (a download, a pack's entry), and read. */
    static constexpr juce::int64 maxBytesFromOutside = 16 * 1024 * 1024;

    // The preset's host state and metadata, as the file's attributes and the presets tree's
    // entries carry them.
    static inline const juce::Identifier stateKey { "state" };
    static inline const juce::Identifier nameKey { "name" };
    static inline const juce::Identifier presetNameKey { "preset_name" };
    static inline const juce::Identifier olderPresetNameKey { "presetName" };
    static inline const juce::Identifier presetGroupKey { "preset_group" };
    static inline const juce::Identifier packKey { "pack" };
    static inline const juce::Identifier ownedKey { "owned" };
    static inline const juce::Identifier pathKey { "path" };
    static inline const juce::Identifier idKey { "id" };
    static inline const juce::Identifier userIdKey { "userId" };
    static inline const juce::Identifier productNameKey { "product_name" };
    static inline const juce::Identifier productVersionKey { "product_version" };
    static inline const juce::Identifier assetIdKey { "marvessa_asset_id" };
    static inline const juce::Identifier sampleBankKey { "SampleBankName" };
    static inline const juce::Identifier assetType { "asset" };

    /** The file's tree: the metadata's children, then its properties in order, then "state"
        (left out when the state text is empty). */
    static juce::ValueTree build (const juce::ValueTree& metadata, const juce::String& stateText);

    /** The metadata a preset saved under a new name starts from: what describes its sound and
        its place (pack, group, tags, comments, the store asset its sound uses, with its "asset"
        children), without what belongs to the preset it was made from (its store "id", author,
        producer, price, ownership and "path"). */
    static juce::ValueTree metadataForNewName (const juce::ValueTree& metadata);

    /** The file's text for a tree, written by CheckedXmlWriter; the number of properties and
        trees whose names no XML may hold, left out, is added to leftOut when given. */
    static juce::String toText (const juce::ValueTree& preset, int* leftOut = nullptr);

    /** What a write did; false when nothing was written (the old file then stays as it was). */
    struct Written
    {
        bool ok = false;
        bool tooLarge = false;     // the text is larger than maxBytesFromOutside, which no read takes
        bool beyondReader = false; // the text is past another bound of the reader (CheckedXml)
        int leftOut = 0;       // as toText counts them

        explicit operator bool() const noexcept { return ok; }
    };

    /** Writes the tree over the file by rename and stamps it with the current time. */
    static Written write (const juce::File& file, const juce::ValueTree& preset);

    /** The file's root element, or none when the file is larger than maxBytesFromOutside (checked
        before it is read), is no UTF-8 text or does not parse as XML (CheckedXml). */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    static juce::String stateToText (const juce::MemoryBlock& state);

    /** Hex digits in pairs; every other character is skipped. */
    static juce::MemoryBlock stateFromText (const juce::String& text);

    /** Whether a file of this version should have its metadata refreshed from the web service:
        the first of "product_version", "version" and "pluginVersion" that is present decides,
        and anything more than 0.1 below the current version (or no version at all) asks. */
    static bool asksForMetadataRefresh (const juce::XmlElement& root, float currentVersion);

    /** The preset file of a name directly in folder, or juce::File() when the name cannot be a
        file name there. */
    static juce::File fileFor (const juce::File& folder, const juce::String& presetName);

    /** The preset name a file stands for: its name without folder and extension. */
    static juce::String nameOf (const juce::File& file) { return file.getFileNameWithoutExtension(); }

    /** Whether a pack's file may be put at target: inside the presets folder, never in the
        user's own presets and never in a hidden place, which no scan would list. The folders
        and the file need not exist yet; links are the caller's to check, where it writes. Pure
        function of the paths. */
    static bool isPackPlace (const juce::File& presetFolder, const juce::File& target);

    /** Whether a file or folder lies in the user's own presets: a folder "User" (in any case:
        on a file system that does not tell cases apart, "user" is "User") anywhere on its way
        below the presets folder. Only the user's saves write there, and the scan moves nothing
        out of there. Pure function of the paths. */
    static bool isInUsersOwnPresets (const juce::File& presetFolder, const juce::File& file);

    /** Every preset file below folder (or directly in it), hidden temporary files left out, and
        files whose names are not UTF-8 too (ListedFileName): their folders, and those of folders
        whose names are not UTF-8, which cannot be entered, are added to
        foldersWithUnreachableNames when it is given. */
    static juce::Array<juce::File> findAll (const juce::File& folder,
                                            bool recursive,
                                            juce::Array<juce::File>* foldersWithUnreachableNames = nullptr);
};
