#include "core/MySharedData.h"

#include <map>

#include "core/FileReplacement.h"
#include "core/FolderLayout.h"
#include "core/LegalIdentifier.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "platform/Launcher.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemClock.h"
#include "ui/StyleSheet.h"
#include "web/AutoUpdater.h"

namespace
{

    const juce::Identifier emailKey { "email" };
    const juce::Identifier idKey { "id" };
    const juce::Identifier nameKey { "name" };
    const juce::Identifier userNameKey { "user_name" };
    const juce::Identifier balanceKey { "balance" };
    const juce::Identifier directoryKey { "directory" };
    const juce::Identifier versionKey { "version" };
    const juce::Identifier widthKey { "width" };
    const juce::Identifier heightKey { "height" };
    const juce::Identifier userDataType { "userData" };
    const juce::Identifier marketplaceChildType { "Marvessa" };

    // The user data must not be written while the computer is still starting up.
    constexpr juce::uint32 noSaveAfterStartMilliseconds = 10000;

    /** Sets every property of source on target, then merges each child of source into the
        child of target that has the same type and the same position among its siblings of
        that type, appending a copy when target has no such child. Merging the same reply
        twice therefore changes nothing the second time, and lists keep their length.
    */
    void mergeTree (juce::ValueTree target, const juce::ValueTree& source)
    {
        for (int i = 0; i < source.getNumProperties(); ++i)
        {
            const auto name = source.getPropertyName (i);
            target.setProperty (name, source[name], nullptr);
        }

        std::map<juce::String, int> seenOfType;

        for (const auto& child : source)
        {
            auto& index = seenOfType[child.getType().toString()];
            int found = 0;
            juce::ValueTree match;

            for (const auto& existing : target)
                if (existing.hasType (child.getType()) && found++ == index)
                {
                    match = existing;
                    break;
                }

            ++index;

            if (match.isValid())
                mergeTree (match, child);
            else
                target.appendChild (child.createCopy(), nullptr);
        }
    }
}

MySharedData::MySharedData()
{
    ++liveObjects;

    // The framework deletes the style sheet at shut-down; it is not ours to keep.
    juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());

    juce::AudioPlayHead::CurrentPositionInfo start;
    start.bpm = 120.0;
    start.timeSigNumerator = 4;
    start.timeSigDenominator = 4;
    position.set (start);

    libraryDirectory = SpecialFolders::desktop().getFullPathName();
    audioSetup.setSampleRateAndBufferSize (0.0, 0);

    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);

    // Only VST3 can be hosted here: no VST2 SDK is available.
    formatManager.addFormat (new juce::VST3PluginFormat());

    moveOlderSettingsFile();

    juce::PropertiesFile::Options options;
    options.applicationName = getProductName();
    options.filenameSuffix = ".settings";
    options.folderName = "Varnwell Software";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    settingsFile = std::make_unique<juce::PropertiesFile> (settingsFileLocation(), options);

    autoUpdater = std::make_unique<AutoUpdater>();
    knownPlugins.addChangeListener (this);
    juce::SystemStats::setApplicationCrashHandler (writeCrashLog);
    loadUserData();
}

MySharedData::~MySharedData()
{
    autoUpdater.reset();
    knownPlugins.removeChangeListener (this);
    saveUserData();

    if (deviceManager != nullptr)
    {
        deviceManager->removeChangeListener (this);

        // A manager that was never opened (a plug-in only lists MIDI inputs) has no state, and
        // storing "nothing" would wipe the standalone program's saved device set-up.
        if (settingsFile != nullptr)
            if (auto state = deviceManager->createStateXml())
                settingsFile->setValue (deviceSetupKey, state.get());
    }

    if (settingsFile != nullptr)
        settingsFile->saveIfNeeded();

    libraryManager.reset();
    deviceManager.reset();
    audioPlayer.reset();
    settingsFile.reset();

    --liveObjects;
}

AutoUpdater& MySharedData::getAutoUpdater()
{
    if (autoUpdater == nullptr)
        autoUpdater = std::make_unique<AutoUpdater>();

    return *autoUpdater;
}

juce::File MySharedData::settingsFileLocation()
{
    return SpecialFolders::roamingApplicationData()
        .getChildFile ("Varnwell Software")
        .getChildFile ("Settings")
        .getChildFile (getProductName() + ".settings");
}

juce::File MySharedData::olderSettingsFileLocation()
{
    return userBaseFolder.getChildFile (getProductName() + ".");
}

void MySharedData::moveOlderSettingsFile()
{
    const auto older = olderSettingsFileLocation();

    if (! older.existsAsFile())
        return;

    // Renamed over the file that is read, so the older settings take effect at once.
    const auto target = settingsFileLocation();

    if (target.getParentDirectory().createDirectory())
        older.replaceFileIn (target);
}

juce::String MySharedData::withoutMakerPrefix (const juce::String& name)
{
    const juce::String makerPrefix ("VW ");
    return name.startsWith (makerPrefix) ? name.substring (makerPrefix.length()) : name;
}

juce::String MySharedData::getProductName()
{
    return withoutMakerPrefix (productDisplayName);
}

juce::AudioDeviceManager& MySharedData::getAudioDeviceManager()
{
    if (deviceManager == nullptr)
    {
        deviceManager = std::make_unique<juce::AudioDeviceManager>();
        deviceManager->addChangeListener (this);
    }

    return *deviceManager;
}

void MySharedData::initialiseAudioDevice()
{
    auto& devices = getAudioDeviceManager();

    if (auto saved = juce::parseXML (settingsFile->getValue (deviceSetupKey)))
        devices.initialise (2, 2, saved.get(), true, {}, nullptr);

    if (devices.getCurrentAudioDevice() == nullptr)
        devices.initialise (2, 2, nullptr, true, {}, nullptr);

    audioSetup.set (devices.getAudioDeviceSetup());
}

LibraryManager& MySharedData::getLibraryManager()
{
    // Waiting threads sleep rather than spin: the constructor that holds the lock may take a
    // while, and it may run on any thread.
    while (! libraryManagerLock.tryEnter())
        juce::Thread::sleep (100);

    if (libraryManager == nullptr)
        libraryManager = std::make_unique<LibraryManager>();

    auto& manager = *libraryManager;
    libraryManagerLock.exit();
    return manager;
}

juce::ValueTree MySharedData::readMidiMapFile (const juce::String& fileName) const
{
    if (fileName.isEmpty())
        return {};

    return ValueTreeFile::read (midiMapsFolder.getChildFile (fileName)).tree;
}

//==============================================================================
juce::File MySharedData::userDataFile()
{
    return settingsFolder.getChildFile ("user");
}

void MySharedData::loadUserData()
{
    const auto file = userDataFile();

    if (! file.exists())
        file.create();

    // A broken file gives a fresh tree; it stays on disk until the next save replaces it.
    auto stored = ValueTreeFile::read (file, userDataType);
    userData = stored.tree.isValid() ? stored.tree : juce::ValueTree (userDataType);

    marketplaceUserData = userData.getOrCreateChildWithName (marketplaceChildType, nullptr);

    const auto directory = userData[directoryKey].toString();

    if (directory.isNotEmpty() && juce::File::isAbsolutePath (directory) && juce::File (directory).exists())
        libraryDirectory = juce::File (directory).getFullPathName();

    getProductSettings().setProperty (versionKey, (double) getVersion(), nullptr);

    const auto email = getUserEmail();

    if (email != placeholderEmail && ! userData.hasProperty (emailKey) && marketplaceUserData.hasProperty (emailKey))
        userData.setProperty (emailKey, marketplaceUserData[emailKey], nullptr);
}

bool MySharedData::saveUserData()
{
    if (SystemClock::current().millisecondsSinceStart() < noSaveAfterStartMilliseconds)
        return true;

    userData.setProperty (directoryKey, libraryDirectory, nullptr);

    if (marketplaceUserData.getParent() != userData)
    {
        if (marketplaceUserData.getParent().isValid())
            marketplaceUserData.getParent().removeChild (marketplaceUserData, nullptr);

        userData.appendChild (marketplaceUserData, nullptr);
    }

    return ValueTreeFile::write (userDataFile(), userData);
}

juce::String MySharedData::getUserEmail()
{
    if (userData.hasProperty (emailKey))
        return userData[emailKey].toString();

    if (marketplaceUserData.hasProperty (emailKey))
    {
        const auto email = marketplaceUserData[emailKey].toString();
        userData.setProperty (emailKey, email, nullptr);
        return email;
    }

    return placeholderEmail;
}

juce::String MySharedData::getUserName() const
{
    if (userData.hasProperty (nameKey))
        return userData[nameKey].toString();

    if (userData.hasProperty (userNameKey))
        return userData[userNameKey].toString();

    return marketplaceUserData[nameKey].toString();
}

int MySharedData::getUserId() const
{
    return userData.hasProperty (idKey) ? (int) userData[idKey] : -1;
}

float MySharedData::getUserBalance() const
{
    if (getUserId() == -1)
        return 0.0f;

    if (userData.hasProperty (balanceKey))
        return (float) (double) userData[balanceKey];

    if (marketplaceUserData.hasProperty (balanceKey))
        return (float) (double) marketplaceUserData[balanceKey];

    return 0.0f;
}

bool MySharedData::isStaffEmail (const juce::String& email, const juce::String& staffList)
{
    const auto trimmed = email.trim();

    if (trimmed.isEmpty())
        return false;

    for (const auto& entry : juce::StringArray::fromTokens (staffList, ";", {}))
        if (entry.trim().isNotEmpty() && entry.trim().equalsIgnoreCase (trimmed))
            return true;

    return false;
}

bool MySharedData::isAdminUser()
{
    return isStaffEmail (getUserEmail(), PADMIRA_STAFF_EMAILS);
}

void MySharedData::mergeUserData (const juce::ValueTree& reply)
{
    if (reply.isValid())
        mergeTree (userData, reply);
}

void MySharedData::mergeMarketplaceUserData (const juce::ValueTree& reply)
{
    if (reply.hasProperty (emailKey))
    {
        // Another user's marketplace data is dropped.
        if (marketplaceUserData.hasProperty (emailKey)
            && marketplaceUserData[emailKey].toString() != reply[emailKey].toString())
            marketplaceUserData.removeAllProperties (nullptr);

        marketplaceUserData.setProperty (emailKey, reply[emailKey], nullptr);
    }

    for (int i = 0; i < reply.getNumProperties(); ++i)
    {
        const auto name = reply.getPropertyName (i);
        marketplaceUserData.setProperty (name, reply[name], nullptr);
    }
}

void MySharedData::clearUserData()
{
    userData.removeAllChildren (nullptr);
    userData.removeAllProperties (nullptr);
    marketplaceUserData.removeAllChildren (nullptr);
    marketplaceUserData.removeAllProperties (nullptr);
}

juce::ValueTree MySharedData::getProductSettings()
{
    return userData.getOrCreateChildWithName (toLegalIdentifier (getProductName()), nullptr);
}

void MySharedData::saveEditorSize (const juce::String& processorName, juce::Rectangle<int> bounds)
{
    const auto type = toLegalIdentifier (processorName);

    if (type.isNull())
        return;

    auto sizes = userData.getOrCreateChildWithName (type, nullptr);
    sizes.setProperty (widthKey, bounds.getWidth(), nullptr);
    sizes.setProperty (heightKey, bounds.getHeight(), nullptr);
}

juce::Rectangle<int> MySharedData::loadEditorSize (const juce::String& processorName)
{
    const auto type = toLegalIdentifier (processorName);

    if (type.isNull())
        return {};

    const auto sizes = userData.getOrCreateChildWithName (type, nullptr);
    return { 0, 0, (int) sizes.getProperty (widthKey, 0), (int) sizes.getProperty (heightKey, 0) };
}

//==============================================================================
juce::File MySharedData::pluginListFile()
{
    return userBaseFolder.getChildFile ("plugins_nonNative.xml");
}

void MySharedData::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != nullptr && source == deviceManager.get())
        handleDeviceChange();
    else if (source == &knownPlugins)
        writePluginList();
}

void MySharedData::handleDeviceChange()
{
    recentMidiOutput.clear();

    const auto current = deviceManager->getAudioDeviceSetup();

    // JUCE keeps the last rate in the set-up after a device is closed, so "no device running"
    // is also read from the manager itself.
    if (current.sampleRate == 0.0 || deviceManager->getCurrentAudioDevice() == nullptr)
        return;

    audioSetup.set (current);

    if (audioPlayer != nullptr)
        audioPlayer->prepareToPlay (current.bufferSize, current.sampleRate);
}

bool MySharedData::writePluginList()
{
    auto xml = knownPlugins.createXml();
    const auto file = pluginListFile();

    if (xml == nullptr || ! file.getParentDirectory().createDirectory())
        return false;

    // The framework's writer goes through a temporary file that then replaces the list.
    return xml->writeTo (file);
}

void MySharedData::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (managePluginsCommand);
    commands.add (downloadPluginsCommand);
}

void MySharedData::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commandID == managePluginsCommand)
        result.setInfo ("Manage Plugins", "Manage the plugin list", "General", 0);
    else if (commandID == downloadPluginsCommand)
        result.setInfo ("Download Plugins", {}, "General", 0);
}

bool MySharedData::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    switch (info.commandID)
    {
        case managePluginsCommand:
            openPluginListWindow();
            return true;

        case downloadPluginsCommand:
            Launcher::current().openInBrowser (juce::URL (PADMIRA_SITE_ADDRESS).getChildURL ("products/"));
            return true;

        default:
            return false;
    }
}

void MySharedData::openPluginListWindow()
{
    // The hosted plug-in list window is built by the plug-in list panel; until this build
    // contains it, the command shows nothing.
}

//==============================================================================
juce::File MySharedData::crashLogFile()
{
    return userBaseFolder.getChildFile ("crashLog");
}

void MySharedData::writeCrashLog (void*)
{
    writeCrashLogText (juce::SystemStats::getStackBacktrace());
}

bool MySharedData::writeCrashLogText (const juce::String& backtrace)
{
    const auto text = backtrace.trim();

    if (text.isEmpty())
        return false;

    const auto withCrLf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    return replaceFileText (crashLogFile(), withCrLf);
}
