#include "library/LibraryManager.h"

#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryReader.h"
#include "web/ServiceAddresses.h"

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

    // With this many stored replies, the old ones are purged before the walk.
    constexpr int repliesBeforePurge = 10;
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

LibraryManager::LibraryManager()
{
    thumbnailCache = std::make_unique<juce::AudioThumbnailCache> (40);

    userBaseFolder.getChildFile ("Samples").getChildFile ("Downloads").createDirectory();

    // Made before the reader starts: the reader and the settings file below both create files
    // in it at once, and the one that lost the race to make the folder would make no file.
    libraryFolder.createDirectory();

    for (auto* category : { &tracksTree, &samplesTree, &presetsTree, &packsTree })
        libraryRoot.addChild (*category, 0, nullptr);

    // Listeners are in place before the reader starts changing the trees on its thread.
    libraryRoot.addListener (this);
    presetsTree.addListener (this);

    reader = std::make_unique<LibraryReader> (*this);

    formatManager.registerBasicFormats();

    const auto settingsFile = fileFor (settingsFileName);

    if (! settingsFile.exists())
        settingsFile.create();

    const auto stored = ValueTreeFile::read (settingsFile, settingsType);
    settingsMayBeReplaced = stored.mayBeReplaced();
    loadSettings (stored.tree);

    // The web client's listener list belongs to the message thread, whatever thread makes us.
    messageThreadCalls.post ([this] { api.addChangeListener (this); });
}

LibraryManager::~LibraryManager()
{
    messageThreadCalls.cancel();
    reader->stopThread (10000);

    // Elsewhere the entry dies with api: waiting for the message thread could wait for ever.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
        api.removeChangeListener (this);

    libraryRoot.removeListener (this);
    presetsTree.removeListener (this);

    writeLibraryFiles();

    reader.reset();
    thumbnailCache.reset();
}

void LibraryManager::writeLibraryFiles()
{
    if (libraryFolder.exists() && ! libraryFolder.isDirectory())
        libraryFolder.deleteFile();

    libraryFolder.createDirectory();

    {
        const juce::ScopedLock sl (lock);
        samplesTree.setProperty (uidKey, nextId, nullptr);
        tracksTree.setProperty (uidKey, nextId, nullptr);
    }

    const auto& names = categoryNames();

    for (int i = 0; i < names.size(); ++i)
        if (reader->mayReplaceCategoryFile (i))
            ValueTreeFile::write (fileFor (names[i]), libraryRoot.getChildWithName (names[i]));

    if (settingsMayBeReplaced)
    {
        juce::ValueTree settings (settingsType);
        saveSettings (settings);
        ValueTreeFile::write (fileFor (settingsFileName), settings);
    }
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
        if (source == &api)
            handleReplies();
        else
            sendChangeMessage();
    });
}

void LibraryManager::handleReplies()
{
    if (api.results.size() >= repliesBeforePurge)
        api.purgeOldResults();

    const ApiResultList replies (api.results);
    const auto searchAddress = ServiceAddresses::serviceUrl (searchAudioPath).toString (false);

    // Newest first; a search reply stays in the list for the search screens.
    for (int i = replies.size(); --i >= 0;)
    {
        const auto reply = replies.getResult (i);

        if (reply.getAddress() == searchAddress)
            addSearchRows (reply.tree);

        sendChangeMessage();
    }
}

void LibraryManager::addSearchRows (const juce::ValueTree& reply)
{
    for (const auto& clip : reply.getChildWithName (clipsKey))
    {
        juce::ValueTree row (searchRowType);
        row.copyPropertiesFrom (clip, nullptr);
        row.setProperty (sourceKey, marketplaceSource, nullptr);

        if (row.hasProperty (previewLinkKey))
            row.setProperty (rowPathKey, row[previewLinkKey], nullptr);
        else if (row.hasProperty (downloadLinkKey))
            row.setProperty (rowPathKey, row[downloadLinkKey], nullptr);

        searchResults.appendChild (row, nullptr);
    }

    sendChangeMessage();
}
