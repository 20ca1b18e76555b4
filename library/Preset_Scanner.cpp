/*
 * Runs one maintenance job on a background thread, chosen by mode: refresh the current preset or
 * all presets against the web service's records, download every pack's presets, or export packs to
 * folders on the desktop and zip them. Processor trees are only read or changed through
 * onMessageThread, which posts the work and waits in short polls, so a stop request ends any wait.
 * Each preset is loaded, then checked, then saved and uploaded. Skips go to a report file on the
 * desktop, emptied when the scanner is made.
 */
#include "library/Preset_Scanner.h"

#include "core/FileReplacement.h"
#include "core/FolderLayout.h"
#include "core/InternalPlugin.h"
#include "core/PostedCallGuard.h"
#include "core/PresetFile.h"
#include "platform/ListedFileName.h"
#include "platform/MessageThread.h"
#include "platform/SafeFileName.h"
#include "platform/SpecialFolders.h"
#include "platform/WholeNumber.h"
#include "ui/DisplayWindow.h"
#include "web/ServiceAddresses.h"

namespace
{
    // The pack list's reply: its packs, and the names of each pack's presets.
    const juce::Identifier packsType ("packs"), packPresetsType ("presets");

    // Entries of these packs are always refreshed.
    constexpr const char* alwaysRefreshedPack = "Korvane Tone";
    constexpr const char* sfzText = "sfz";

    constexpr int pollMs = 100;
    constexpr int pollsForLoadToBegin = 31;
    constexpr int archiveCompressionLevel = 9;

    // U+2069 (POP DIRECTIONAL ISOLATE) ends the folder's name, as the staff's tools expect it.
    const juce::String exportFolderName = juce::String ("pack_installers") + juce::String::charToString ((juce::juce_wchar) 0x2069);

    // An id that is missing or no whole number reads as -1, the id of nothing.
    int idIn (const juce::ValueTree& tree, const juce::Identifier& key)
    {
        return WholeNumber::read (tree[key], WholeNumber::refuse).value_or (-1);
    }

    juce::String firstNonEmpty (const juce::ValueTree& tree, std::initializer_list<juce::Identifier> keys)
    {
        // Keys are tried in order: a later key counts only when every earlier one is missing or
        // empty.
        for (const auto& key : keys)
            if (const auto text = tree[key].toString(); text.isNotEmpty())
                return text;

        return {};
    }

    // The record of a preset lookup: the reply's first child, when it holds anything.
    juce::ValueTree recordOf (const ApiResult& reply)
    {
        const auto record = reply.tree.getChild (0);
        // A reply with no record gives an invalid tree, which each caller checks with isValid.
        return record.getNumProperties() > 0 ? record : juce::ValueTree();
    }
} // namespace

Preset_Scanner::Preset_Scanner (InternalPlugin* processorToScan)
    : juce::Thread (threadName),
      processor (processorToScan),
      logFile (reportFile()),
      exportFolder (exportFolderOnDesktop()),
      productName (processorToScan->getName())
{
    // Emptied once per job; a report that cannot be written is left out silently.
    replaceFileText (logFile, {});
}

Preset_Scanner::~Preset_Scanner()
{
    // A timeout of -1 waits without limit; since every wait in the jobs watches threadShouldExit,
    // run returns soon after the stop is signalled.
    stopThread (-1);
}

juce::File Preset_Scanner::reportFile()
{
    return SpecialFolders::desktop().getChildFile (reportFileName);
}

juce::File Preset_Scanner::exportFolderOnDesktop()
{
    return SpecialFolders::desktop().getChildFile (exportFolderName);
}

void Preset_Scanner::run()
{
    // Modes 3 and 4 both export; any other value ends the thread at once.
    switch (mode.load())
    {
        case 0:
            refreshCurrentPreset();
            break;
        case 1:
            refreshAllPresets();
            break;
        case 2:
            downloadAllPackPresets();
            break;
        case 3:
        case 4:
            exportPacks();
            break;
        default:
            break;
    }
}

//==============================================================================
bool Preset_Scanner::onMessageThread (const std::function<void()>& work)
{
    if (MessageThread::isCurrent())
    {
        work();
        return true;
    }

    // Shared so that the posted call can still signal it after this function has returned on a
    // stop.
    auto done = std::make_shared<juce::WaitableEvent>();
    PostedCallGuard guard;
    guard.post ([&work, done] {
        work();
        done->signal();
    });

    // With pollMs at 100, a stop is noticed within about a tenth of a second even while the
    // message thread is busy.
    while (! done->wait (pollMs))
    {
        if (threadShouldExit())
        {
            // Waits for a call already running; one not yet started never runs.
            guard.cancel();
            // True only when the work completed, so callers on false do not use the values it
            // would have set.
            return done->wait (0);
        }
    }

    return true;
}

bool Preset_Scanner::isProcessorBusy() const
{
    return processor->isLoading() || processor->isSaving();
}

bool Preset_Scanner::pause()
{
    // A stop request wakes the wait at once.
    wait (pollMs);
    // False once a stop is asked, which ends every caller's polling loop.
    return ! threadShouldExit();
}

bool Preset_Scanner::waitWhileBusy()
{
    while (isProcessorBusy())
        if (! pause())
            return false;

    return ! threadShouldExit();
}

bool Preset_Scanner::waitWhileLoading (const juce::String& presetName)
{
    if (! isPlainName (presetName) || threadShouldExit())
        return false;

    // The download happens here, so that the message thread never waits for the service.
    const auto listed = processor->getProgramNames().contains (presetName, true);

    // The disk is checked both before and after: the download is tried only when neither the
    // program list nor the disk has the preset, and a download that wrote nothing returns false
    // without loading.
    if (! listed && ! processor->getPresetFile (presetName).existsAsFile())
        api.downloadPreset (presetName, productName, true);

    if (! listed && ! processor->getPresetFile (presetName).existsAsFile())
        return false;

    auto loaded = false;

    if (! onMessageThread ([&] { loaded = processor->loadPresetByName (presetName, true); }))
        return false;

    // The load may return before the processor turns busy: up to 31 polls of 100 ms, about 3.1
    // seconds, give it time to start; if it never does, the loop runs out and waitWhileBusy
    // returns at once.
    for (int poll = 0; poll < pollsForLoadToBegin && ! isProcessorBusy(); ++poll)
        if (! pause())
            return false;

    // loaded is checked last, so even a failed load waits out any loading already running.
    return waitWhileBusy() && loaded;
}

//==============================================================================
bool Preset_Scanner::checkPreset()
{
    juce::ValueTree meta;

    if (! onMessageThread ([&] { meta = processor->metaTree.createCopy(); }))
        return false;

    const auto presetName = firstNonEmpty (meta, { PresetFile::nameKey, PresetFile::presetNameKey });
    const auto id = idIn (meta, PresetFile::idKey);

    // The id is used when the preset carries one; otherwise the lookup goes by product and name.
    auto record = recordOf (id != -1 ? api.getPresetInfoById (id, true) : api.getPresetInfoByName (productName, presetName, true));

    if (! record.isValid())
        return false;

    // A record is taken only when its name and product equal the preset's; the second lookup,
    // which also tries the older name key, is taken without that check.
    const auto matches = record[PresetFile::nameKey].toString() == presetName && record[PresetFile::productNameKey].toString() == productName;

    if (! matches)
    {
        record = recordOf (api.getPresetInfoByName (productName, firstNonEmpty (meta, { PresetFile::nameKey, PresetFile::presetNameKey, PresetFile::olderPresetNameKey }), true));

        // No reply, or one without a record, is no reason to strip the preset's metadata.
        if (! record.isValid())
            return false;
    }

    // The record's properties replace all of them; the children ("asset") stay.
    return onMessageThread ([&] { processor->metaTree.copyPropertiesFrom (record, nullptr); });
}

void Preset_Scanner::checkAssets()
{
    juce::ValueTree meta;
    juce::String sampleBank;

    if (! onMessageThread ([&] {
            meta = processor->metaTree.createCopy();
            sampleBank = processor->stateTree[PresetFile::sampleBankKey].toString();
        }))
        return;

    // An asset that was missing at the start reads as -1 throughout.
    const auto hadAsset = meta.getChildWithName (PresetFile::assetType).isValid();
    auto assetId = idIn (meta.getChildWithName (PresetFile::assetType), PresetFile::idKey);

    // A positive asset id already present is written to assetIdKey, and no request is made.
    if (assetId > 0)
    {
        showMessage ("ALL GOOD : " + meta[PresetFile::nameKey].toString());
        setMetaProperty (PresetFile::assetIdKey, assetId);
        return;
    }

    // An id of -1 in the reply means the lookup found nothing. A found record is always stored in
    // the asset child, but assetId changes only when the preset had an asset at the start.
    const auto takeReply = [&] {
        const auto reply = takeLatestReply();
        const auto replyId = idIn (reply.tree, PresetFile::idKey);

        if (replyId == -1)
            return false;

        takeAssetRecord (reply.tree);

        if (hadAsset)
            assetId = replyId;

        return true;
    };

    // The stored asset id is asked first; the title lookup below runs only when that gave no
    // positive id and a sample bank is named, e.g. bank "Strings" is looked up as "Strings
    // Sample".
    if (const auto storedId = idIn (meta, PresetFile::assetIdKey); storedId > 0)
    {
        api.getAudioInfoById (storedId, true);
        takeReply();
    }

    if (assetId <= 0 && sampleBank.isNotEmpty())
    {
        api.getAudioInfoByTitle (sampleBank + " Sample", true, productName);
        showMessage ((takeReply() ? "FIXED : " : "FAIL !! ") + sampleBank);
    }

    if (assetId > 0)
        setMetaProperty (PresetFile::assetIdKey, assetId);
}

void Preset_Scanner::uploadCurrentPreset()
{
    auto saved = false;
    juce::File written;

    // A stop during the save or the wait uploads nothing.
    if (! onMessageThread ([&] { saved = processor->savePreset (&written); }) || ! waitWhileBusy())
        return;

    juce::ValueTree meta;
    juce::String presetName;

    if (! onMessageThread ([&] {
            meta = processor->metaTree.createCopy();
            presetName = processor->getCurrentPresetName();
        }))
        return;

    // The processor has told the user; an older file must not go up with the new metadata.
    if (! saved)
    {
        reportSkipped (presetName, "not saved, not uploaded");
        return;
    }

    // The file just written: another preset of this name may lie elsewhere.
    if (written.existsAsFile())
        API_Adaptor::uploadPreset (meta, written.getFullPathName());
}

void Preset_Scanner::refreshCurrentPreset()
{
    if (checkPreset())
    {
        checkAssets();
        uploadCurrentPreset();
        return;
    }

    juce::String presetName;
    // Its result is not checked: on a stop presetName stays empty and the report line names no
    // preset.
    onMessageThread ([&] { presetName = firstNonEmpty (processor->metaTree, { PresetFile::nameKey, PresetFile::presetNameKey }); });
    reportSkipped (presetName, "no record from the web service");
}

bool Preset_Scanner::needsRefresh (const juce::ValueTree& entry)
{
    const auto pack = entry[PresetFile::packKey];

    // A preset is skipped only when every one of these holds; any one failing brings it back for a
    // refresh, e.g. an entry without an asset child is always refreshed.
    const auto skipped = entry.hasProperty (PresetFile::idKey)
                         && entry.hasProperty (PresetFile::packKey)
                         && pack.toString() != alwaysRefreshedPack
                         && ! pack.toString().equalsIgnoreCase (sfzText)
                         && ! entry[PresetFile::productNameKey].toString().equalsIgnoreCase (sfzText)
                         && entry[PresetFile::idKey] != entry[PresetFile::assetIdKey]
                         && idIn (entry, PresetFile::assetIdKey) > 0
                         && entry.getChildWithName (PresetFile::assetType).isValid();

    return ! skipped;
}

void Preset_Scanner::refreshAllPresets()
{
    juce::ValueTree presets;

    // The loop runs over a copy, so presets added or removed on the message thread meanwhile do
    // not change it.
    if (! onMessageThread ([&] { presets = processor->presetsTree.createCopy(); }))
        return;

    for (const auto& entry : presets)
    {
        if (threadShouldExit())
            return;

        if (! needsRefresh (entry))
            continue;

        const auto presetName = firstNonEmpty (entry, { PresetFile::nameKey, PresetFile::presetNameKey });

        if (! isPlainName (presetName))
        {
            reportSkipped (presetName, "not a preset name");
            continue;
        }

        showMessage ("REFRESH - " + presetName);
        // Written before loading, so a preset whose load hangs or stops the run is still named.
        appendToReport (reportPresetPrefix + presetName);

        if (! waitWhileLoading (presetName))
            reportSkipped (presetName, "not loaded");
        else if (! checkPreset())
            reportSkipped (presetName, "no record from the web service");
        else
        {
            checkAssets();
            uploadCurrentPreset();
        }
    }
}

//==============================================================================
void Preset_Scanner::downloadAllPackPresets()
{
    const auto url = ServiceAddresses::serviceUrl (listPacksPath).withParameter ("product", productName);
    // A failed reply gives an invalid tree here, and the job ends with a single skipped line.
    const auto packs = api.sendRequest (url, true).tree.getChildWithName (packsType);

    if (! packs.isValid())
    {
        reportSkipped (listPacksPath, "no packs in the reply");
        return;
    }

    for (const auto& pack : packs)
    {
        const auto names = pack.getChildWithName (packPresetsType);

        // A pack's preset names are the property values of its presets child; the property names
        // are not used.
        for (int i = 0; i < names.getNumProperties(); ++i)
        {
            if (threadShouldExit())
                return;

            const auto presetName = names.getProperty (names.getPropertyName (i)).toString();

            // Loading is what downloads a missing preset, so nothing more is done with it here.
            if (! isPlainName (presetName))
                reportSkipped (presetName, "not a preset name");
            else if (! waitWhileLoading (presetName))
                reportSkipped (presetName, "not loaded");
        }
    }
}

juce::File Preset_Scanner::productFolder() const
{
    // Spaces become underscores, e.g. a product named "Bass One" exports under "Bass_One".
    return exportFolder.getChildFile (productName.replaceCharacter (' ', '_'));
}

void Preset_Scanner::exportPacks()
{
    juce::ValueTree packs;

    if (! onMessageThread ([&] { packs = processor->getPacks().createCopy(); }))
        return;

    for (const auto& pack : packs)
    {
        if (threadShouldExit())
            return;

        exportPack (packs, pack[PresetFile::nameKey].toString());
    }

    // Zips every folder below the product folder, including folders left by earlier exports.
    zipPackFolders();
}

void Preset_Scanner::exportPack (const juce::ValueTree& packs, const juce::String& packName)
{
    // isPlainName refuses separators, so the pack name is one path component; an empty File from
    // either check means it is refused.
    const auto packFolder = isPlainName (packName) ? SafeFileName::inside (productFolder(), packName) : juce::File();

    if (packFolder == juce::File())
    {
        reportSkipped (packName, "not a pack name");
        return;
    }

    packFolder.createDirectory();

    // Created empty when absent; nothing here writes to it.
    if (const auto errors = exportFolder.getChildFile (errorsFileName); ! errors.exists())
        errors.create();

    const auto names = packs.getChildWithProperty (PresetFile::nameKey, packName).getChildWithName (packPresetsType);

    for (int i = 0; i < names.getNumProperties(); ++i)
    {
        if (threadShouldExit())
            return;

        const auto presetName = names.getProperty (names.getPropertyName (i)).toString();

        if (! isPlainName (presetName))
        {
            reportSkipped (presetName, "not a preset name");
            continue;
        }

        if (! waitWhileLoading (presetName))
        {
            reportSkipped (presetName, "not loaded");
            continue;
        }

        // The file the program was read from: another preset of this name may lie elsewhere.
        juce::File file;

        if (! onMessageThread ([&] { file = processor->presetFileOf (presetName); }))
            return;

        // An empty path means the processor knows no file for that name.
        if (file.getFullPathName().isNotEmpty() && file.exists())
            copyPresetFile (file, packFolder);
    }
}

void Preset_Scanner::copyPresetFile (const juce::File& file, const juce::File& packFolder)
{
    // The copies keep the preset folders' layout below the user base folder.
    const auto target = packFolder.getChildFile (file.getRelativePathFrom (userBaseFolder));

    // A target equal to the file would copy it onto itself; a target outside the pack folder comes
    // from a file not below userBaseFolder, whose relative path climbs out with "..".
    if (target == file || ! target.isAChildOf (packFolder))
        return;

    target.getParentDirectory().createDirectory();

    // An empty folder in the way goes; anything else is replaced only by a complete copy.
    if (target.isDirectory())
        target.deleteFile();

    if (! replaceFileWithCopyOf (target, file))
        reportSkipped (file.getFileName(), "not written");
}

void Preset_Scanner::zipPackFolders()
{
    const auto products = productFolder();
    products.createDirectory();

    for (const auto& folder : products.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        if (threadShouldExit())
            return;

        // The archive lies inside its own folder, e.g. folder "Drums" gets "Drums/Drums.zip"; a
        // folder already of that name leaves that pack unzipped.
        const auto archive = folder.getChildFile (folder.getFileName() + ".zip");

        if (archive.isDirectory())
            continue;

        juce::ZipFile::Builder builder;
        juce::Array<juce::File> foldersWithUnreachableNames;

        // The archive of an earlier export is no content of the new one, nor is a file that
        // cannot be read by its name.
        for (const auto& file : ListedFileName::reachable (folder.findChildFiles (juce::File::findFiles, true, "*"), &foldersWithUnreachableNames))
            if (file != archive)
                builder.addFile (file, archiveCompressionLevel, file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));

        for (const auto& skipped : foldersWithUnreachableNames)
            reportSkipped (skipped.getFullPathName(), "file names that are not UTF-8");

        // A false from the builder's writing or a failed replacement gives a skipped line.
        if (! replaceFileWith (archive, [&builder] (juce::OutputStream& out) { return builder.writeToStream (out, nullptr); }))
            reportSkipped (archive.getFileName(), "not written");
    }
}

//==============================================================================
bool Preset_Scanner::isPlainName (const juce::String& name)
{
    // A name such as "Pads/Warm" is refused for its separator; one that SafeFileName cannot make
    // legal gives an empty component and is refused.
    return ! name.containsAnyOf ("/\\") && SafeFileName::legalComponent (name).isNotEmpty();
}

void Preset_Scanner::appendToReport (const juce::String& line) const
{
    // The nullptr leaves line endings as given, so each line ends in the CR LF added here.
    logFile.appendText (line + "\r\n", false, false, nullptr);
}

void Preset_Scanner::reportSkipped (const juce::String& what, const juce::String& why) const
{
    appendToReport (reportSkippedPrefix + what + " (" + why + ")");
}

ApiResult Preset_Scanner::takeLatestReply()
{
    // The list holds this scanner's replies only; it is emptied so that a failed request that
    // stored nothing is never answered by an older reply.
    auto reply = api.getLatestResult();
    api.results.clear();
    return reply;
}

void Preset_Scanner::takeAssetRecord (const juce::ValueTree& record)
{
    onMessageThread ([&] {
        // A ValueTree copy is a handle to the same data, so the changes below reach the
        // processor's metadata.
        auto meta = processor->metaTree;
        auto asset = meta.getChildWithName (PresetFile::assetType);

        if (! asset.isValid())
        {
            asset = juce::ValueTree (PresetFile::assetType);
            meta.appendChild (asset, nullptr);
        }

        // Properties of the record are copied over the asset's; its children are not touched.
        asset.copyPropertiesFrom (record, nullptr);
    });
}

void Preset_Scanner::setMetaProperty (const juce::Identifier& key, const juce::var& value)
{
    onMessageThread ([&] { processor->metaTree.setProperty (key, value, nullptr); });
}
