#include "library/LibraryManager.h"
#include "ui/VW_FileBrowserDialog.h"

#include "core/FolderLayout.h"
#include "core/SavingLock.h"
#include "core/SharedTreeCopy.h"
#include "core/UnwrittenFileMarks.h"
#include "core/ValueTreeFile.h"
#include "library/AudioTagReader.h"
#include "library/LibraryReader.h"
#include "library/LocalAudioFile.h"
#include "library/MyScanner.h"
#include "library/PackInstaller.h"
#include "platform/FolderMaker.h"
#include "platform/LinkFreePath.h"
#include "platform/ListedFileName.h"
#include "platform/MessageThread.h"
#include "platform/SafeFileName.h"
#include "platform/SoundFileAudioFormat.h"
#include "platform/WholeNumber.h"
#include "ui/DisplayWindow.h"
#include "web/SearchQuery.h"
#include "web/ServiceAddresses.h"
#include "web/UrlFileMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
    const juce::Identifier settingsType { "settings" };
    const juce::Identifier pathListType { "PathList" };
    const juce::Identifier pathType { "pathType" };
    const juce::Identifier pathKey { "path" };
    const juce::Identifier uidKey { "UID" };
    const juce::String settingsFileName { "Settings" };
    const juce::Identifier clipsKey { "clips" };
    const juce::Identifier searchRowType { "audio" };
    const juce::Identifier sourceKey { "source" };
    const juce::Identifier rowPathKey { "path" };
    const juce::Identifier previewLinkKey { "preview_link" };
    const juce::Identifier downloadLinkKey { "download_link" };
    const juce::String marketplaceSource { "Marvessa" };
    const juce::Identifier idKey { "id" };
    const juce::Identifier audioFileKey { "audioFile" };
    const juce::Identifier onlineLocationKey { "onlineLocation" };
    const juce::Identifier directoriesType { "directories" };
    const juce::Identifier directoryType { "dir" };
    const juce::Identifier titleKey { "title" };
    const juce::Identifier fileNameKey { "filename" };
    const juce::Identifier nameKey { "name" };
    const juce::Identifier originalFileKey { "originalFile" };
    const juce::Identifier artistKey { "artist" };
    const juce::Identifier albumKey { "album" };
    const juce::Identifier genreKey { "genre" };
    const juce::Identifier lengthKey { "length" };
    const juce::Identifier durationKey { "duration" };
    const juce::Identifier sampleType { "Sample" };
    const juce::Identifier trackType { "Track" };
    const juce::String unknownTag { "unknown" };
    const juce::String previewStemEnding { "_p" };
    const juce::String packExtension { ".zip" };

    /** The file of a stored path, or juce::File() for a path that names no absolute file. */
    juce::File fileAt (const juce::String& path)
    {
        return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    double secondsOf (const juce::AudioFormatReader& reader)
    {
        return (double) (float) reader.lengthInSamples / reader.sampleRate;
    }

    /** The folder below which the library's own sample downloads lie. */
    juce::File ownSamplesFolder()
    {
        return userBaseFolder.getChildFile ("Samples");
    }

    /** Whether a row's file may be deleted: it lies in the program's own downloads or presets,
        its path names it as it is (no "~", ".", ".." or doubled separators that would make it
        another file) and no link lies on the way. A row's path comes from stored files and web
        replies, so anywhere else is the user's, never the library's to delete. */
    bool isOwnLibraryFile (const juce::String& path)
    {
        const auto file = fileAt (path);

        if (! path.startsWithChar ('/') || file.getFullPathName() != path)
            return false;

        for (const auto& folder : { downloadsFolder, ownSamplesFolder(), presetsFolder })
            if (file.isAChildOf (folder) && LinkFreePath::holds (folder, file))
                return true;

        return false;
    }

    juce::ValueTree findDepthFirst (const juce::ValueTree& node, const juce::Identifier& property, const juce::var& value)
    {
        if (node.hasProperty (property) && node[property] == value)
            return node;

        for (const auto& child : node)
            if (auto found = findDepthFirst (child, property, value); found.isValid())
                return found;

        return {};
    }
}

const juce::StringArray& LibraryManager::categoryNames()
{
    static const juce::StringArray names { "Samples", "Tracks", "Presets", "Packs" };
    return names;
}

juce::File LibraryManager::fileFor (const juce::String& name)
{
    return libraryFolder.getChildFile (name);
}

LibraryManager::LibraryManager() : sharedSettings (fileFor (settingsFileName))
{
    thumbnailCache = std::make_unique<juce::AudioThumbnailCache> (40);

    FolderMaker::make (ownSamplesFolder().getChildFile ("Downloads"));

    // Made before the reader starts: the reader and the settings file below both create files
    // in it at once, and the one that lost the race to make the folder would make no file.
    FolderMaker::make (libraryFolder);

    for (auto* category : { &tracksTree, &samplesTree, &presetsTree, &packsTree })
        libraryRoot.addChild (*category, 0, nullptr);

    // Listeners are in place before the reader starts changing the trees on its thread.
    libraryRoot.addListener (this);
    presetsTree.addListener (this);

    reader = std::make_unique<LibraryReader> (*this);

    SoundFileAudioFormat::registerFormats (formatManager);

    UnwrittenFileMarks::tellMarked (libraryFiles());

    const auto settingsFile = fileFor (settingsFileName);

    if (! settingsFile.exists())
        settingsFile.create();

    sharedSettings.noteVersionBeforeReading();
    const auto stored = ValueTreeFile::readOrKeepAside (settingsFile, settingsType, ValueTreeFile::smallFile, unreadFileNotice);
    settingsMayBeReplaced = stored.mayBeReplaced();
    storedSettings = LibraryFileMerge (stored.tree);
    loadSettings (stored.tree);

    // The web client's listener list belongs to the message thread, whatever thread makes us.
    messageThreadCalls.post ([this] { api.addChangeListener (this); });
}

LibraryManager::~LibraryManager()
{
    messageThreadCalls.cancel();
    changeMessage.end();

    // A scan adds to the trees until it is stopped; it gives up its wait for the message
    // thread as soon as it is asked to.
    scanners.clear();
    reader->stopThread (10000);

    // Elsewhere the entry dies with api: waiting for the message thread could wait for ever.
    if (MessageThread::isCurrent())
        api.removeChangeListener (this);

    libraryRoot.removeListener (this);
    presetsTree.removeListener (this);

    writeLibraryFiles();

    reader.reset();
    thumbnailCache.reset();
}

/** A library file as this library writes it (a category, or the library settings), merged by
    entry (LibraryFileMerge) with what other programs wrote to it since it was read. A merge that
    took in another program's "Sample" or "Track" entries also takes the next id past theirs, and
    gives every entry an id of its own before the write.

    The version merged with is noted (as LibraryFileMerge keeps it) only when a later merge needs
    it: noting a category costs about as much as merging it. */
class LibraryManager::LibraryFileCopy : public SharedTreeCopy
{
public:
    LibraryFileCopy (LibraryManager& owner, juce::ValueTree file, LibraryFileMerge& storedWhenRead, const ValueTreeFile::Bounds& fileBounds,
                     ValueTreeFile::Excess whatDoesNotFit, ValueTreeFile::KeepingPriority priority = {})
        : SharedTreeCopy (file, fileBounds, whatDoesNotFit, std::move (priority)),
          library (owner),
          read (storedWhenRead)
    {
    }

    bool write (juce::OutputStream& out) override
    {
        if (holdsIds())
        {
            const juce::ScopedLock sl (library.lock);

            if (idsMayBeShared)
                library.giveEachEntryAnIdOfItsOwn();

            idsMayBeShared = false;
            tree.setProperty (uidKey, library.nextId, nullptr);
        }

        return SharedTreeCopy::write (out);
    }

    void merge (const juce::File& version) override
    {
        if (const auto now = SharedTreeCopy::read (version))
        {
            mergeAgainstBase (*now);
            read = LibraryFileMerge();
            later.reset();
            laterTree = *now;
        }
    }

    void written (const juce::File* displaced) override
    {
        if (displaced == nullptr)
            return;

        LibraryFileMerge asWritten (tree);

        if (const auto version = SharedTreeCopy::read (*displaced))
            mergeAgainstBase (*version);

        read = LibraryFileMerge();
        later = std::move (asWritten);
        laterTree = {};
    }

private:
    bool holdsIds() const { return tree == library.samplesTree || tree == library.tracksTree; }

    void mergeAgainstBase (const juce::ValueTree& version)
    {
        if (laterTree.isValid())
        {
            later.emplace (laterTree);
            laterTree = {};
        }

        (later.has_value() ? *later : read).mergeInto (tree, version);

        // Both programs took ids from the same stored one: neither takes one of the other's again.
        if (holdsIds())
        {
            const juce::ScopedLock sl (library.lock);
            library.nextId = juce::jmax (library.nextId, WholeNumber::read (version[uidKey], WholeNumber::refuse, 1).value_or (firstId));
            idsMayBeShared = true;
        }
    }

    LibraryManager& library;

    // What the file held when it was read, until a later version is merged; that one, once a
    // merge needs it, or the tree it was read as.
    LibraryFileMerge& read;
    std::optional<LibraryFileMerge> later;
    juce::ValueTree laterTree;
    bool idsMayBeShared = false;
};

void LibraryManager::writeLibraryFiles()
{
    if (libraryFolder.exists() && ! libraryFolder.isDirectory())
        libraryFolder.deleteFile();

    FolderMaker::make (libraryFolder);

    // The library's last save, on whatever thread ends it: it waits for the locks other programs
    // hold only so long in all, then goes on without them.
    const SavingLock::LastSaves lastSaves;
    const auto& names = categoryNames();
    juce::Array<juce::File> unwritten;

    for (int i = 0; i < names.size(); ++i)
    {
        if (! reader->mayReplaceCategoryFile (i))
            continue;

        LibraryFileCopy copy (*this, libraryRoot.getChildWithName (names[i]), reader->storedCategory (i), ValueTreeFile::libraryCategory,
                              ValueTreeFile::Excess::leaveOutEntries, keepingPriority);

        if (! saveLibraryFile (reader->categoryFile (i), copy))
            unwritten.add (fileFor (names[i]));
    }

    if (settingsMayBeReplaced)
    {
        juce::ValueTree settings (settingsType);
        saveSettings (settings);
        LibraryFileCopy copy (*this, settings, storedSettings, ValueTreeFile::smallFile, ValueTreeFile::Excess::leaveOut);

        if (! saveLibraryFile (sharedSettings, copy))
            unwritten.add (fileFor (settingsFileName));
    }

    UnwrittenFileMarks::mark (unwritten);
}

bool LibraryManager::saveLibraryFile (SharedFile& file, LibraryFileCopy& copy)
{
    if (file.replace (copy, SharedFile::Wait::lastSave()) != SharedFile::Outcome::written)
        return false;

    copy.tellWritten (file.getFile());
    return true;
}

void LibraryManager::giveEachEntryAnIdOfItsOwn()
{
    // Each entry's id with its place, "Samples" first; of those that share an id, the first keeps it.
    const auto numSamples = samplesTree.getNumChildren();
    const auto entryAt = [&] (int place) { return place < numSamples ? samplesTree.getChild (place) : tracksTree.getChild (place - numSamples); };
    std::vector<std::pair<int, int>> ids; // id, place

    for (int place = 0; place < numSamples + tracksTree.getNumChildren(); ++place)
        if (const auto id = WholeNumber::read (entryAt (place)[uidKey], WholeNumber::refuse); id.has_value())
            ids.emplace_back (*id, place);

    std::sort (ids.begin(), ids.end());

    const auto isTaken = [&ids] (int id) {
        return std::binary_search (ids.begin(), ids.end(), std::pair (id, 0), [] (const auto& a, const auto& b) { return a.first < b.first; });
    };

    for (size_t i = 1; i < ids.size(); ++i)
    {
        if (ids[i].first != ids[i - 1].first)
            continue;

        auto id = takeNextId();

        while (isTaken (id))
            id = takeNextId();

        entryAt (ids[i].second).setProperty (uidKey, id, nullptr);
    }
}

juce::Array<juce::File> LibraryManager::libraryFiles()
{
    juce::Array<juce::File> files;

    for (const auto& name : categoryNames())
        files.add (fileFor (name));

    files.add (fileFor (settingsFileName));
    return files;
}

void LibraryManager::loadSettings (const juce::ValueTree& settings)
{
    for (const auto& entry : settings.getChildWithName (pathListType))
    {
        const auto path = entry[pathKey].toString();

        // Only absolute paths name a folder; anything else in the file is dropped like a
        // folder that no longer exists.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File folder (path);

        if (folder.exists())
            userFolders.add (folder);
    }
}

void LibraryManager::saveSettings (juce::ValueTree settings) const
{
    auto pathList = settings.getOrCreateChildWithName (pathListType, nullptr);

    for (const auto& folder : userFolders)
    {
        juce::ValueTree entry (pathType);
        entry.setProperty (pathKey, folder.getFullPathName(), nullptr);
        pathList.appendChild (entry, nullptr);
    }
}

bool LibraryManager::isLoading() const
{
    return reader != nullptr && reader->isThreadRunning();
}

juce::ValueTree LibraryManager::getPresetsFor (const juce::String& pluginName) const
{
    if (reader != nullptr)
        reader->waitForThreadToExit (-1);

    return presetsTree.getChildWithName (pluginName);
}

void LibraryManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    messageThreadCalls.run ([this, source] {
        if (auto* finished = dynamic_cast<Downloader*> (source))
        {
            addFinishedDownload (*finished);
            return;
        }

        if (source == &api)
        {
            handleReplies();
            return;
        }

        if (auto* dialog = dynamic_cast<VW_FileBrowserDialog*> (source))
        {
            addFolderAndScan (dialog->fileBrowser->getSelectedFile (0));

            // The dialog is still walking its listeners: it goes once they are done, whether or
            // not the manager is still there; the message thread deletes components and checks.
            MessageThread::post ([safe = juce::Component::SafePointer<VW_FileBrowserDialog> (dialog)] {
                delete safe.getComponent();
            });
            return;
        }

        announceChange();
    });
}

void LibraryManager::addFinishedDownload (const Downloader& finished)
{
    // A listener heard before this one may have started the next job already.
    const auto path = finished.getDownloadedTarget().getFullPathName();

    if (path.isEmpty())
        return;

    addAudioFile (path, true);

    if (auto entry = findItemByFile (path); entry.isValid())
        entry.setProperty (onlineLocationKey, finished.getDownloadedSource().toString (true), nullptr);
}

void LibraryManager::handleReplies()
{
    if (api.results.size() > API_Adaptor::purgeAboveResults)
        api.purgeOldResults();

    const ApiResultList replies (api.results);
    const auto searchAddress = ServiceAddresses::serviceUrl (searchAudioPath).toString (false);

    juce::Array<juce::ValueTree> stillStored;

    for (int i = 0; i < replies.size(); ++i)
        stillStored.add (replies.getResult (i).tree);

    handledReplies.removeIf ([&] (const juce::ValueTree& tree) { return ! stillStored.contains (tree); });

    // Newest first: the newest search reply sets the page numbers, older ones only add rows.
    bool pagesTaken = false;

    for (int i = replies.size(); --i >= 0;)
    {
        const auto reply = replies.getResult (i);
        const auto isSearch = reply.getAddress() == searchAddress;
        const auto handledBefore = handledReplies.contains (reply.tree);

        if (! handledBefore && (isSearch || reply.text == API_Adaptor::downloadedText))
        {
            handledReplies.add (reply.tree);

            if (isSearch)
                addSearchRows (reply.tree, ! pagesTaken);
            else
                installIfPack (reply);
        }

        pagesTaken = pagesTaken || isSearch;
        announceChange();
    }
}

void LibraryManager::addSearchRows (const juce::ValueTree& reply, bool takePages)
{
    for (const auto& clip : reply.getChildWithName (clipsKey))
    {
        juce::ValueTree row (searchRowType);
        ApiResult::copyKeptProperties (clip, row);
        row.setProperty (sourceKey, marketplaceSource, nullptr);

        if (row.hasProperty (previewLinkKey))
            row.setProperty (rowPathKey, row[previewLinkKey], nullptr);
        else if (row.hasProperty (downloadLinkKey))
            row.setProperty (rowPathKey, row[downloadLinkKey], nullptr);

        searchResults.appendChild (row, nullptr);
    }

    if (takePages)
    {
        const auto pagination = reply.getChildWithName (SearchQuery::paginationType);
        api.currentQuery.pageCount = WholeNumber::read (pagination[SearchQuery::pagesKey], WholeNumber::clamp).value_or (0);
        api.currentQuery.pageIndex = WholeNumber::read (pagination[SearchQuery::pageKey], WholeNumber::clamp).value_or (0);
    }

    announceChange();
}

void LibraryManager::installIfPack (const ApiResult& reply)
{
    // Only an archive this library downloaded, found by the reply's own address: the downloader
    // may already hold the next download.
    const auto known = downloadTargets.find (reply.url.toString (true));

    if (known != downloadTargets.end())
    {
        const auto archive = known->second;
        downloadTargets.erase (known);

        if (archive.getFileName().endsWith (packExtension) && archive.existsAsFile())
        {
            juce::StringArray foldersWithNamesNotUtf8;
            const auto installed = PackInstaller::install (archive, userBaseFolder, presetsFolder, &foldersWithNamesNotUtf8);
            showMessage (installed ? juce::String ("New Presets Installed") : "Install Failed: " + installed.getErrorMessage());

            if (! foldersWithNamesNotUtf8.isEmpty())
                showMessage (DisplayWindow::namesNotice (ListedFileName::skippedNotice, foldersWithNamesNotUtf8));

            // A pack that failed stays, for the user or the next download to look at.
            if (installed)
                archive.deleteFile();
            api.removeResultsForUrl (reply);
        }
    }

    api.purgeOldResults();
}

//==============================================================================
Downloader* LibraryManager::downloadFile (const juce::URL& url, const juce::String& name)
{
    if (! juce::URL::isProbablyAWebsiteURL (url.toString (false)))
        return nullptr;

    // The name comes from outside either way. Without one, the download lies where
    // findLocalAudioFile looks for the address's local file.
    const auto target = name.isNotEmpty() ? SafeFileName::inside (downloadsFolder, name)
                                          : UrlFileMapping::downloadedFileFor (url);

    // A folder there holds earlier downloads: it is never given up for this one.
    if (target == juce::File() || target.isDirectory())
        return nullptr;

    FolderMaker::make (downloadsFolder);

    // What is not readable audio there is replaced by the complete download, never deleted first.
    const auto replaceExisting = target.existsAsFile() && readerFor (target.getFullPathName()) == nullptr;

    // A pack is taken only as large as the installer takes it, and so ends sooner when it trickles.
    const auto sizeLimit = target.getFileName().endsWith (packExtension) ? PackInstaller::maxArchiveBytes : Downloader::defaultSizeLimit;

    // A busy downloader refuses: the new job would take the running download's place.
    if (! api.downloader.startDownload (url, target, replaceExisting, sizeLimit))
        return nullptr;

    downloadTargets[url.toString (true)] = target;
    return &api.downloader;
}

void LibraryManager::deleteItem (juce::ValueTree item)
{
    if (item.hasProperty (pathKey))
    {
        const auto path = item[pathKey].toString();

        if (const auto file = fileAt (path); file.existsAsFile())
        {
            // The row stays with the file it names, so that nothing looks deleted that is not.
            if (! isOwnLibraryFile (path))
            {
                showMessage (notDeletedNotice);
                return;
            }

            file.deleteFile();
        }
    }

    if (item.hasProperty (previewLinkKey))
        if (const auto preview = findLocalAudioFile (ServiceAddresses::urlFor (item[previewLinkKey].toString())); preview.existsAsFile())
            preview.deleteFile();

    if (auto parent = item.getParent(); parent.isValid())
        parent.removeChild (item, nullptr);

    announceChange();
}

juce::ValueTree LibraryManager::findItemById (int id) const
{
    for (const auto* category : { &samplesTree, &tracksTree })
        if (auto found = category->getChildWithProperty (uidKey, id); found.isValid())
            return found;

    return {};
}

juce::ValueTree LibraryManager::findItemByAssetId (int assetId) const
{
    // The store's ids start at 1; the library's own ids live in another key.
    if (assetId < 1)
        return {};

    for (const auto* category : { &samplesTree, &tracksTree })
        if (auto found = category->getChildWithProperty (idKey, assetId); found.isValid())
            return found;

    return {};
}

juce::ValueTree LibraryManager::findPresetById (int id) const
{
    for (const auto& plugin : presetsTree)
        if (auto found = plugin.getChildWithProperty (idKey, id); found.isValid())
            return found;

    return {};
}

juce::ValueTree LibraryManager::findInLibrary (const juce::Identifier& property, const juce::var& value) const
{
    return findDepthFirst (libraryRoot, property, value);
}

juce::ValueTree LibraryManager::findItemByFile (const juce::String& fullPath) const
{
    if (auto found = findInLibrary (pathKey, fullPath); found.isValid())
        return found;

    return findInLibrary (audioFileKey, fullPath);
}

//==============================================================================
void LibraryManager::addFolderAndScan (const juce::File& folder)
{
    auto directories = libraryRoot.getOrCreateChildWithName (directoriesType, nullptr);
    const auto path = folder.getFullPathName();

    if (! directories.getChildWithProperty (pathKey, path).isValid())
        directories.appendChild (juce::ValueTree (directoryType).setProperty (pathKey, path, nullptr), nullptr);

    juce::StringArray folders;

    for (const auto& listed : directories)
        if (fileAt (listed[pathKey].toString()).exists())
            folders.add (listed[pathKey].toString());

    if (downloadsFolder.exists())
        folders.add (downloadsFolder.getFullPathName());

    scanners.erase (std::remove_if (scanners.begin(), scanners.end(), [] (const auto& s) { return ! s->isThreadRunning(); }),
                    scanners.end());

    scanners.push_back (std::make_unique<MyScanner> (*this, folders));
    scanners.back()->startThread();
}

void LibraryManager::setUserFolders (const juce::Array<juce::File>& folders)
{
    userFolders = folders;
    samplesTree.removeAllChildren (nullptr);
    tracksTree.removeAllChildren (nullptr);

    for (const auto& folder : folders)
        addFolderAndScan (folder);
}

int LibraryManager::getNumIndexedEntries() const
{
    const juce::ScopedLock sl (lock);
    return samplesByPath.size() + tracksByPath.size();
}

bool LibraryManager::isScanning() const
{
    return std::any_of (scanners.begin(), scanners.end(), [] (const auto& s) { return s->isThreadRunning(); });
}

std::unique_ptr<juce::AudioFormatReader> LibraryManager::readerFor (const juce::String& fullPath)
{
    const auto file = fileAt (fullPath);

    if (! file.existsAsFile())
        return {};

    std::unique_ptr<juce::AudioFormatReader> audio (formatManager.createReaderFor (file));

    // A header with no rate or a negative length describes no sound.
    if (audio != nullptr && (! (audio->sampleRate > 0.0) || audio->lengthInSamples < 0))
        audio.reset();

    return audio;
}

int LibraryManager::takeNextId()
{
    if (nextId == 0)
        nextId = 1;

    // The stored id may be the largest int; past it the ids start again, as 0 does.
    const auto id = nextId;
    nextId = id == std::numeric_limits<int>::max() ? 1 : id + 1;
    return id;
}

int LibraryManager::keepingPriority (const juce::ValueTree& entry)
{
    if (WholeNumber::read (entry[idKey], WholeNumber::refuse, 1).has_value() || entry[onlineLocationKey].toString().isNotEmpty())
        return bought;

    const auto file = fileAt (entry[pathKey].toString());
    return file != juce::File() && ! file.isAChildOf (downloadsFolder) && ! file.isAChildOf (ownSamplesFolder()) ? ownFile : other;
}

bool LibraryManager::isPreviewFile (const juce::File& file)
{
    return file.getFileNameWithoutExtension().endsWith (previewStemEnding);
}

juce::ValueTree LibraryManager::addAudioFile (const juce::String& fullPath, bool readTags)
{
    const auto file = fileAt (fullPath);

    if (isPreviewFile (file))
        return {};

    const auto audio = readerFor (fullPath);

    if (audio == nullptr)
        return {};

    const auto wholeSeconds = std::trunc ((double) audio->lengthInSamples / audio->sampleRate);

    return wholeSeconds >= trackSeconds ? makeTrackEntry (fullPath, readTags) : makeSampleEntry (fullPath, readTags);
}

juce::ValueTree LibraryManager::makeSampleEntry (const juce::String& fullPath, bool readTags)
{
    const auto file = fileAt (fullPath);

    if (! file.existsAsFile())
        return {};

    auto entry = [&] { const juce::ScopedLock sl (lock); return samplesByPath.find (fullPath); }();
    const auto isNew = ! entry.isValid();

    if (isNew)
        entry = juce::ValueTree (sampleType);

    const auto legalName = juce::File::createLegalFileName (file.getFileNameWithoutExtension());
    entry.setProperty (titleKey, legalName, nullptr);
    entry.setProperty (fileNameKey, legalName, nullptr);
    entry.setProperty (pathKey, fullPath, nullptr);
    entry.setProperty (sourceKey, fullPath, nullptr);
    entry.setProperty (originalFileKey, fullPath, nullptr);
    entry.setProperty (artistKey, file.getParentDirectory().getFileName(), nullptr);

    readAudioMetadata (entry, readTags);

    {
        const juce::ScopedLock sl (lock);
        entry.setProperty (uidKey, takeNextId(), nullptr);

        if (isNew)
            samplesTree.appendChild (entry, nullptr);
    }

    announceChange();
    return entry;
}

juce::ValueTree LibraryManager::makeTrackEntry (const juce::String& fullPath, bool readTags)
{
    const auto file = fileAt (fullPath);

    if (! file.existsAsFile())
        return {};

    auto entry = [&] { const juce::ScopedLock sl (lock); return tracksByPath.find (fullPath); }();
    const auto isNew = ! entry.isValid();

    if (isNew)
        entry = juce::ValueTree (trackType);

    if (readerFor (fullPath) == nullptr)
        return {};

    entry.setProperty (pathKey, fullPath, nullptr);
    entry.setProperty (originalFileKey, fullPath, nullptr);
    readAudioMetadata (entry, readTags);
    entry.setProperty (artistKey, file.getParentDirectory().getFileName(), nullptr);

    {
        const juce::ScopedLock sl (lock);
        entry.setProperty (uidKey, takeNextId(), nullptr);

        if (isNew)
            tracksTree.appendChild (entry, nullptr);
    }

    return entry;
}

void LibraryManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == pathKey)
    {
        const juce::ScopedLock sl (lock);

        for (auto* index : { &samplesByPath, &tracksByPath })
            if (index->indexes (tree.getParent()))
                index->add (tree);
    }

    announceChange();
}

void LibraryManager::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    {
        const juce::ScopedLock sl (lock);

        for (auto* index : { &samplesByPath, &tracksByPath })
            if (index->indexes (parent))
                index->add (child);
    }

    announceChange();
}

void LibraryManager::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    {
        const juce::ScopedLock sl (lock);

        for (auto* index : { &samplesByPath, &tracksByPath })
            if (index->indexes (parent))
                index->remove (child);
    }

    announceChange();
}

void LibraryManager::readAudioMetadata (juce::ValueTree entry, bool readTags)
{
    const auto path = normalizeLocalPath (entry[pathKey].toString());
    const auto audio = readerFor (path);

    if (audio == nullptr)
        return;

    const auto file = fileAt (path);
    const auto baseName = file.getFileNameWithoutExtension();
    const auto seconds = secondsOf (*audio);

    const auto setWhenMissing = [&entry] (const juce::Identifier& key, const juce::var& value) {
        if (! entry.hasProperty (key))
            entry.setProperty (key, value, nullptr);
    };

    setWhenMissing (fileNameKey, baseName);
    setWhenMissing (nameKey, baseName);
    setWhenMissing (titleKey, baseName);
    setWhenMissing (sourceKey, path);
    setWhenMissing (lengthKey, seconds);
    setWhenMissing (durationKey, seconds);
    setWhenMissing (artistKey, file.getParentDirectory().getFileName());

    if (readTags)
    {
        const auto tags = AudioTagReader::read (file, audio->metadataValues);

        if (tags.size() > 0)
        {
            const auto tagOr = [&tags] (const juce::String& key, const juce::String& fallback) {
                return tags.containsKey (key) ? tags[key] : fallback;
            };

            const std::pair<juce::Identifier, juce::String> values[] {
                { titleKey, tagOr ("TIT2", baseName) },
                { albumKey, tagOr ("TALB", unknownTag) },
                { artistKey, tagOr ("TPE1", unknownTag) },
                { genreKey, tagOr ("genre", {}) },
            };

            for (const auto& [key, value] : values)
                if (value.isNotEmpty())
                    entry.setProperty (key, value, nullptr);
        }
    }

    if (entry[artistKey].toString().isEmpty())
        entry.setProperty (artistKey, unknownTag, nullptr);
}
