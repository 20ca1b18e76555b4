#include "library/LibraryManager.h"

#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryReader.h"

namespace
{
    const juce::Identifier settingsType { "settings" };
    const juce::Identifier pathListType { "PathList" };
    const juce::Identifier pathType { "pathType" };
    const juce::Identifier pathKey { "path" };
    const juce::Identifier uidKey { "UID" };
    const juce::String settingsFileName { "Settings" };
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
}

LibraryManager::~LibraryManager()
{
    reader->stopThread (10000);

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
    while (isLoading())
        juce::Thread::sleep (100);

    return presetsTree.getChildWithName (pluginName);
}
