#include "core/MySharedData.h"

#include "core/FileReplacement.h"
#include "core/FolderLayout.h"
#include "core/LegalIdentifier.h"
#include "core/ProfilePictureFile.h"
#include "core/SavingLock.h"
#include "core/SharedTreeCopy.h"
#include "core/UnreadFile.h"
#include "core/UnwrittenFileMarks.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "library/VW_PluginListPanel.h"
#include "library/Vst3BundleCheck.h"
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"
#include "platform/CrashLogWriter.h"
#include "platform/FolderMaker.h"
#include "platform/Launcher.h"
#include "platform/MessageThread.h"
#include "platform/MidiDevices.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemClock.h"
#include "platform/WholeNumber.h"
#include "ui/DisplayWindow.h"
#include "ui/StyleSheet.h"
#include "web/ApiResult.h"
#include "web/AutoUpdater.h"
#include "web/ServiceAddresses.h"

#include <algorithm>

namespace
{

    const juce::Identifier userNameKey { "user_name" };
    const juce::Identifier versionKey { "version" };
    const juce::Identifier widthKey { "width" };
    const juce::Identifier heightKey { "height" };
    const juce::Identifier userDataType { "userData" };

    constexpr const char* productsPagePath = "/products/";

    // The user data must not be written while the computer is still starting up.
    constexpr juce::uint32 noSaveAfterStartMilliseconds = 10000;

    bool userDataSaveIsHeldBack()
    {
        return SystemClock::current().millisecondsSinceStart() < noSaveAfterStartMilliseconds;
    }

    /** Makes target's children of one type equal to source's children of that type, in source's
        order. Stored children are filled in place, so that trees others keep (the marketplace
        child, a screen's list) stay the ones in the user data.
    */
    void replaceChildrenOfType (juce::ValueTree& target, const juce::ValueTree& source, const juce::Identifier& type)
    {
        juce::Array<juce::ValueTree> stored, replies;

        for (const auto& child : target)
            if (child.hasType (type))
                stored.add (child);

        for (const auto& child : source)
            if (child.hasType (type))
                replies.add (child);

        const auto kept = juce::jmin (stored.size(), replies.size());

        for (int i = 0; i < kept; ++i)
            stored.getReference (i).copyPropertiesAndChildrenFrom (replies.getReference (i), nullptr);

        for (int i = kept; i < stored.size(); ++i)
            target.removeChild (stored.getReference (i), nullptr);

        auto insertAt = kept > 0 ? target.indexOf (stored.getReference (kept - 1)) + 1 : -1;

        for (int i = kept; i < replies.size(); ++i)
            target.addChild (replies.getReference (i).createCopy(), insertAt < 0 ? -1 : insertAt++, nullptr);
    }

    /** Sets every property of source on target; each list of children source carries replaces
        target's list of that type. A stored list of purchases therefore becomes the reply's list,
        never a mix of the two.
    */
    void mergeTree (juce::ValueTree target, const juce::ValueTree& source)
    {
        for (int i = 0; i < source.getNumProperties(); ++i)
        {
            const auto name = source.getPropertyName (i);
            target.setProperty (name, source[name], nullptr);
        }

        juce::Array<juce::Identifier> types;

        for (const auto& child : source)
            types.addIfNotAlreadyThere (child.getType());

        for (const auto& type : types)
            replaceChildrenOfType (target, source, type);
    }

    /** A home that cannot be reached is told once in the process, by whichever shared data
        object meets it first: its folders lie where nothing is read or made. */
    void tellIfUserFoldersAreUnreachable()
    {
        static std::atomic<bool> told { false };

        if (! SpecialFolders::userFoldersAreReachable() && ! told.exchange (true))
            MessageThread::run ([] { showMessage (SpecialFolders::unreachableNotice); });
    }

    bool writePluginList (const juce::KnownPluginList& plugins)
    {
        auto xml = plugins.createXml();
        const auto file = MySharedData::pluginListFile();

        return xml != nullptr && replaceXmlFileText (file, CheckedXmlWriter::toString (*xml, {}), MySharedData::maxPluginListBytes);
    }

    // Counts the style sheets asked for, so that one posted by an older shared data object
    // never replaces the style sheet of a newer one.
    std::atomic<int> latestStyleSheet { 0 };

    /** Makes a new style sheet the default look-and-feel. Its icons are components, so it is
        made where components live; the framework deletes it at shut-down.
    */
    void installStyleSheet()
    {
        const auto mine = ++latestStyleSheet;

        MessageThread::run ([mine] {
            if (mine == latestStyleSheet.load())
                juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());
        });
    }

    juce::CriticalSection& publishedEmailLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::String& publishedEmail()
    {
        static juce::String email;
        return email;
    }

    void publishEmail (const juce::String& email)
    {
        const juce::ScopedLock sl (publishedEmailLock());
        publishedEmail() = email;
    }

    /** Equal but for the case of the letters A to Z. The framework's case folding follows the
        process's locale, which a host may have set: there a long s or a dotless i would stand
        for an ASCII letter of a staff address.
    */
    bool equalIgnoringAsciiCase (const juce::String& a, const juce::String& b)
    {
        auto lower = [] (juce::juce_wchar c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        auto p = a.getCharPointer(), q = b.getCharPointer();

        for (;;)
        {
            const auto c1 = p.getAndAdvance(), c2 = q.getAndAdvance();

            if (lower (c1) != lower (c2))
                return false;

            if (c1 == 0)
                return true;
        }
    }

    /** A settings file that cannot be read (damaged, too large, or refused by the reader) is
        kept aside (UnreadFile) and the settings start empty. An empty file holds nothing to keep.
    */
    std::unique_ptr<SettingsFile> openSettingsFile (const juce::File& file, int millisecondsBeforeSaving)
    {
        auto settings = std::make_unique<SettingsFile> (file, millisecondsBeforeSaving);

        if (settings->loadedOk() || (file.existsAsFile() && file.getSize() == 0))
            return settings;

        // Nothing has changed in a file just read, so the one refused here saves nothing.
        settings.reset();
        const auto aside = UnreadFile::keepAside (file);

        // Not moved: nothing is read, and nothing is saved over it.
        if (aside == juce::File())
            return std::make_unique<SettingsFile> (juce::File(), millisecondsBeforeSaving);

        UnreadFile::tell (MySharedData::unreadSettingsNotice, aside);
        return std::make_unique<SettingsFile> (file, millisecondsBeforeSaving);
    }
} // namespace

//==============================================================================
/** The members that belong to the message thread: the plug-in list and the device manager,
    whose change messages are delivered there, and the command manager, which registers with the
    desktop. They are listened to and deleted on the message thread.

    The shared data keeps one reference, and posted work keeps its own, so these outlive a shared
    data object deleted on another thread until the message thread has dealt with them. Change
    messages reach the shared data through here under ownerLock until it detaches; a plug-in list
    change that arrives later is still written.
*/
class MySharedData::MessageThreadParts : public juce::ReferenceCountedObject,
                                         private juce::ChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MessageThreadParts>;

    explicit MessageThreadParts (MySharedData& sharedData) : owner (&sharedData) {}

    /** Message thread. The broadcasters are members, so none outlives this listener. */
    void listenTo (juce::ChangeBroadcaster& source) { source.addChangeListener (this); }

    /** Any thread: from now on change messages no longer reach the shared data. */
    void detach()
    {
        const juce::ScopedLock sl (ownerLock);
        owner = nullptr;
    }

    juce::KnownPluginList knownPlugins;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;

private:
    juce::CriticalSection ownerLock;
    MySharedData* owner;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        const juce::ScopedLock sl (ownerLock);

        if (owner != nullptr)
            owner->changeListenerCallback (source);
        else if (source == &knownPlugins)
            writePluginList (knownPlugins);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadParts)
};

//==============================================================================
/** Publishes the user data's "email" on every change of the tree, for the threads that must
    not read the tree itself. Called on the thread that changes the tree (the message thread).
*/
class MySharedData::UserEmailPublisher : private juce::ValueTree::Listener
{
public:
    explicit UserEmailPublisher (juce::ValueTree& userDataToWatch) : userData (userDataToWatch)
    {
        userData.addListener (this);
        publish();
    }

    ~UserEmailPublisher() override
    {
        userData.removeListener (this);
        publishEmail ({});
    }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { publish(); }
    void valueTreeRedirected (juce::ValueTree&) override { publish(); }

    void publish() { publishEmail (userData[emailKey].toString()); }

    juce::ValueTree& userData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserEmailPublisher)
};

//==============================================================================
MySharedData::MySharedData()
    : messageThreadParts (new MessageThreadParts (*this))
{
    ++liveObjects;

    installStyleSheet();
    tellIfUserFoldersAreUnreachable();

    juce::AudioPlayHead::CurrentPositionInfo start;
    start.bpm = 120.0;
    start.timeSigNumerator = 4;
    start.timeSigDenominator = 4;
    position.set (start);

    libraryDirectory = SpecialFolders::desktop().getFullPathName();
    audioSetup.setSampleRateAndBufferSize (0.0, 0);

    // The command manager registers with the desktop: made here only on the message thread.
    if (MessageThread::isCurrent())
        getCommandManager();

    // Only VST3 can be hosted here: no VST2 SDK is available.
    formatManager.addFormat (new juce::VST3PluginFormat());
    messageThreadParts->knownPlugins.setCustomScanner (std::make_unique<Vst3BundleCheck>());

    moveOlderSettingsFile();

    settingsFile = openSettingsFile (settingsFileLocation(), settingsSaveDelayMilliseconds);

    UnwrittenFileMarks::tellMarked ({ settingsFileLocation(), userDataFile() });

    // The settings file may point the web client at other base addresses.
    ServiceAddresses::setActive (ServiceAddresses (settingsFile.get()));

    autoUpdater = std::make_unique<AutoUpdater>();
    MessageThread::run ([parts = MessageThreadParts::Ptr (messageThreadParts)] { parts->listenTo (parts->knownPlugins); });
    CrashLogWriter::prepare (crashLogFile());
    juce::SystemStats::setApplicationCrashHandler (writeCrashLog);
    loadUserData();
    userEmailPublisher = std::make_unique<UserEmailPublisher> (userData);
}

MySharedData::~MySharedData()
{
    // A plug-in list window shows the list and settings that go with this object. Only the
    // standalone program opens one, and it ends this object on the message thread.
    if (MessageThread::isCurrent())
        for (auto& window : pluginListWindows)
            delete window.getComponent();

    // Change messages still on their way no longer reach this object.
    messageThreadParts->detach();

    // The device's thread stops pulling the preview before the player goes.
    if (previewOutput != nullptr && messageThreadParts->deviceManager != nullptr)
        messageThreadParts->deviceManager->removeAudioCallback (previewOutput.get());

    autoUpdater.reset();

    // A file that cannot be written now (a full disk) is told at the next start.
    juce::Array<juce::File> unwritten;

    // The last saves, on whatever thread a host ends this: together they wait for other
    // programs' locks a bounded time, then go on without them (what those programs save is merged
    // all the same), so that no change is left unsaved.
    const SavingLock::LastSaves lastSaves;
    userDataSaveRetry.end();

    if (! userDataSaveIsHeldBack()
        && (! userDataMayBeReplaced || writeUserData (SharedFile::Wait::lastSave()) != SharedFile::Outcome::written))
        unwritten.add (userDataFile());

    // A manager that was never opened (a plug-in only lists MIDI inputs) has no state, and
    // storing "nothing" would wipe the standalone program's saved device set-up.
    if (auto& devices = messageThreadParts->deviceManager; devices != nullptr && settingsFile != nullptr)
        if (auto state = createDeviceState (*devices))
            settingsFile->setValue (deviceSetupKey, state.get());

    // Settings without a file (one that could not be read stays in its place) save nothing.
    if (settingsFile != nullptr && settingsFile->getFile() != juce::File() && ! settingsFile->saveIfNeeded (SharedFile::Wait::lastSave()))
        unwritten.add (settingsFile->getFile());

    UnwrittenFileMarks::mark (unwritten);

    libraryManager.reset();

    // The command manager, the device manager (closing the device) and the plug-in list go now
    // on the message thread, else when the message thread gets to them.
    MessageThread::run ([parts = std::move (messageThreadParts)]() mutable { parts = nullptr; });

    previewOutput.reset();
    audioPlayer.reset();
    settingsFile.reset();
    userEmailPublisher.reset();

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

    // Kept in the maker's settings folder, beside and never over the file that is read: the
    // older values must not replace newer ones. A rename never replaces a folder there.
    const auto target = settingsFolder.getChildFile (getProductName() + ".settings");

    if (target != settingsFileLocation() && FolderMaker::make (target.getParentDirectory()))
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
    auto& devices = messageThreadParts->deviceManager;

    if (devices == nullptr)
    {
        devices = std::make_unique<juce::AudioDeviceManager>();
        MessageThread::run ([parts = MessageThreadParts::Ptr (messageThreadParts)] { parts->listenTo (*parts->deviceManager); });
    }

    return *devices;
}

juce::KnownPluginList& MySharedData::getKnownPlugins() noexcept
{
    return messageThreadParts->knownPlugins;
}

juce::ApplicationCommandManager& MySharedData::getCommandManager()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    auto& commands = messageThreadParts->commandManager;

    if (commands == nullptr)
    {
        commands = std::make_unique<juce::ApplicationCommandManager>();
        commands->registerAllCommandsForTarget (this);
        commands->setFirstCommandTarget (this);
    }

    return *commands;
}

void MySharedData::initialiseAudioDevice()
{
    auto& devices = getAudioDeviceManager();
    const auto savedText = settingsFile->getValue (deviceSetupKey);
    auto saved = CheckedXml::parse (savedText);
    juce::StringArray unusable;

    if (saved != nullptr && ! saved->hasTagName (deviceSetupKey))
        saved.reset();

    if (saved == nullptr && savedText.isNotEmpty())
        unusable.add ("the saved audio and MIDI settings");

    juce::String savedMidiOutput;

    if (saved != nullptr)
    {
        // The MIDI output is opened through the MIDI device layer, never as JUCE's own default.
        savedMidiOutput = saved->getStringAttribute (midiOutputAttribute);
        saved->removeAttribute (midiOutputAttribute);
        saved->removeAttribute (midiOutputNameAttribute);

        devices.initialise (2, 2, saved.get(), true, {}, nullptr);

        const auto savedDevice = savedAudioDeviceName (*saved);
        const auto* current = devices.getCurrentAudioDevice();

        if (savedDevice.isNotEmpty() && (current == nullptr || current->getName() != savedDevice))
            unusable.add ("the audio device \"" + savedDevice + "\"");
    }

    if (devices.getCurrentAudioDevice() == nullptr)
        devices.initialise (2, 2, nullptr, true, {}, nullptr);

    audioSetup.set (devices.getAudioDeviceSetup());

    if (savedMidiOutput.isNotEmpty())
    {
        if (isMidiOutputListed (savedMidiOutput))
            midiOutputIdentifier = savedMidiOutput;
        else
            unusable.add ("the MIDI output \"" + savedMidiOutput + "\"");
    }

    if (! unusable.isEmpty())
        showMessage ("Could not use " + unusable.joinIntoString (", ") + ": the defaults are used instead.");
}

juce::String MySharedData::savedAudioDeviceName (const juce::XmlElement& state)
{
    const auto both = state.getStringAttribute ("audioDeviceName");
    return both.isNotEmpty() ? both : state.getStringAttribute ("audioOutputDeviceName");
}

bool MySharedData::isMidiOutputListed (const juce::String& identifier)
{
    for (const auto& output : MidiDevices::get().getOutputs())
        if (output.identifier == identifier)
            return true;

    return false;
}

std::unique_ptr<juce::XmlElement> MySharedData::createDeviceState (juce::AudioDeviceManager& devices) const
{
    auto state = devices.createStateXml();

    // A first start on the default devices has no audio state of its own, but a chosen MIDI
    // output is still kept.
    if (state == nullptr && midiOutputIdentifier.isNotEmpty())
        state = std::make_unique<juce::XmlElement> (deviceSetupKey);

    if (state != nullptr)
    {
        state->removeAttribute (midiOutputNameAttribute);

        if (midiOutputIdentifier.isNotEmpty())
            state->setAttribute (midiOutputAttribute, midiOutputIdentifier);
        else
            state->removeAttribute (midiOutputAttribute);
    }

    return state;
}

void MySharedData::setMidiOutputIdentifier (const juce::String& identifier)
{
    if (identifier == midiOutputIdentifier)
        return;

    midiOutputIdentifier = identifier;
    getAudioDeviceManager().sendChangeMessage();
}

AudioPlayer& MySharedData::getAudioPlayer()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (audioPlayer == nullptr)
        audioPlayer = std::make_unique<AudioPlayer>();

    if (previewOutput == nullptr)
    {
        // A running device prepares the player at once, a later one when it starts.
        previewOutput = std::make_unique<PreviewOutput> (*audioPlayer);
        getAudioDeviceManager().addAudioCallback (previewOutput.get());
    }

    return *audioPlayer;
}

LibraryManager& MySharedData::getLibraryManager()
{
    // A waiting thread blocks until the first caller has made the manager.
    const juce::ScopedLock sl (libraryManagerLock);

    if (libraryManager == nullptr)
        libraryManager = std::make_unique<LibraryManager>();

    return *libraryManager;
}

juce::ValueTree MySharedData::readMidiMapFile (const juce::String& fileName) const
{
    if (fileName.isEmpty())
        return {};

    const auto notice = "The MIDI maps of " + fileName + " could not be read and start afresh; the old file is kept as ";
    return ValueTreeFile::readOrKeepAside (midiMapsFolder.getChildFile (fileName), {}, ValueTreeFile::smallFile, notice).tree;
}

//==============================================================================
juce::File MySharedData::userDataFile()
{
    return settingsFolder.getChildFile ("user");
}

void MySharedData::loadUserData()
{
    const auto file = userDataFile();

    if (! file.exists() && FolderMaker::make (file.getParentDirectory()))
        file.create();

    // One that cannot be read gives a fresh tree, and is kept aside or, failing that, never saved over.
    sharedUserData.noteVersionBeforeReading();
    const auto stored = ValueTreeFile::readOrKeepAside (file, userDataType, ValueTreeFile::smallFile, unreadUserDataNotice);
    userDataMayBeReplaced = stored.mayBeReplaced();
    storedUserData = UserDataMerge (stored.tree);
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
    // Nothing writes the skipped data later for sure (the next save may fall in this time too).
    if (userDataSaveIsHeldBack() || ! userDataMayBeReplaced)
        return false;

    // A process that holds the lock may never let go (one stopped in a debugger): a save waits
    // for it only a moment on the message thread, once; while a retry is waiting, not at all.
    const auto wait = userDataSaveRetry.isRunning() ? 0 : SavingLock::messageThreadWaitMilliseconds;
    const auto outcome = writeUserData (SharedFile::Wait::atMost (wait));

    if (outcome == SharedFile::Outcome::lockedOut)
    {
        userDataSaveRetry.start (userDataSaveRetryMilliseconds);
        return true;
    }

    userDataSaveRetry.stop();
    return outcome == SharedFile::Outcome::written;
}

void MySharedData::retryUserDataSave()
{
    const auto outcome = writeUserData (SharedFile::Wait::atMost (0));

    if (outcome == SharedFile::Outcome::lockedOut)
        return;

    userDataSaveRetry.stop();

    // The save was answered as taken: a write that fails now (a full disk) is told now.
    if (outcome == SharedFile::Outcome::failed)
        showMessage (userDataNotSavedNotice);
}

/** The user data as this object writes it, merged with what other programs wrote to the file
    (UserDataMerge). */
class MySharedData::UserDataCopy : public SharedTreeCopy
{
public:
    explicit UserDataCopy (MySharedData& owner)
        : SharedTreeCopy (owner.userData, ValueTreeFile::smallFile, ValueTreeFile::Excess::leaveOut),
          shared (owner)
    {
    }

    void merge (const juce::File& version) override
    {
        if (const auto now = read (version))
        {
            shared.mergeStoredUserData (*now);
            shared.storedUserData = UserDataMerge (*now);
        }
    }

    void written (const juce::File* displaced) override
    {
        UserDataMerge asWritten (shared.userData);

        if (displaced != nullptr)
            if (const auto version = read (*displaced))
                shared.mergeStoredUserData (*version);

        shared.storedUserData = std::move (asWritten);
    }

private:
    MySharedData& shared;
};

SharedFile::Outcome MySharedData::writeUserData (SharedFile::Wait wait)
{
    userData.setProperty (directoryKey, libraryDirectory, nullptr);
    attachMarketplaceUserData();

    UserDataCopy copy (*this);
    const auto outcome = sharedUserData.replace (copy, wait);

    if (outcome == SharedFile::Outcome::written)
        copy.tellWritten (sharedUserData.getFile());

    return outcome;
}

void MySharedData::mergeStoredUserData (const juce::ValueTree& now)
{
    // Requests about the account this process had no longer change the one it has now.
    if (storedUserData.mergeInto (userData, now))
        ++accountSession;

    libraryDirectory = userData[directoryKey].toString();
}

void MySharedData::attachMarketplaceUserData()
{
    if (marketplaceUserData.getParent() == userData)
        return;

    if (marketplaceUserData.getParent().isValid())
        marketplaceUserData.getParent().removeChild (marketplaceUserData, nullptr);

    userData.appendChild (marketplaceUserData, nullptr);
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

int MySharedData::userIdFrom (const juce::var& stored)
{
    return WholeNumber::read (stored, WholeNumber::refuse, 0).value_or (-1);
}

int MySharedData::getUserId() const
{
    return userIdFrom (userData[idKey]);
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
    // The whole signed-in address, as it is: one with blanks around it is another account.
    if (email.isEmpty())
        return false;

    for (const auto& entry : juce::StringArray::fromTokens (staffList, ";", {}))
        if (const auto address = entry.trim(); address.isNotEmpty() && equalIgnoringAsciiCase (address, email))
            return true;

    return false;
}

juce::String MySharedData::getPublishedUserEmail()
{
    const juce::ScopedLock sl (publishedEmailLock());
    return publishedEmail();
}

bool MySharedData::isAdminUser()
{
    return isStaffEmail (getUserEmail(), staffEmails);
}

void MySharedData::mergeUserData (const juce::ValueTree& reply)
{
    if (! reply.isValid())
        return;

    // The marketplace fields of a reply go into the one tree marketplaceUserData refers to,
    // also after a sign-out has detached it.
    if (reply.getChildWithName (marketplaceChildType).isValid())
        attachMarketplaceUserData();

    mergeTree (userData, reply);
}

const juce::Array<juce::Identifier>& MySharedData::accountKeys()
{
    static const juce::Array<juce::Identifier> keys { emailKey, idKey, userIdKey, nameKey, userNameKey, headlineKey, urlKey, balanceKey };
    return keys;
}

const juce::Array<juce::Identifier>& MySharedData::marketplaceKeys()
{
    static const auto keys = [] {
        auto all = accountKeys();
        all.addArray ({ ownedClipsKey, ownedPacksKey });
        return all;
    }();

    return keys;
}

juce::ValueTree MySharedData::accountFieldsOf (const juce::ValueTree& reply)
{
    // A field is kept for the session and written into the user file: a text longer than any
    // reply may leave behind is none of the account's.
    const auto keptFieldsOf = [] (const juce::ValueTree& from, const juce::Identifier& type, const juce::Array<juce::Identifier>& keys) {
        juce::ValueTree kept (type);

        for (const auto& key : keys)
            if (from.hasProperty (key) && ApiResult::isKeptValue (from[key]))
                kept.setProperty (key, from[key], nullptr);

        return kept;
    };

    auto fields = keptFieldsOf (reply, reply.getType().isValid() ? reply.getType() : juce::Identifier ("response"), accountKeys());

    // The marketplace account by the same rule: its own fields, no list and nothing else.
    if (const auto marketplace = reply.getChildWithName (marketplaceChildType); marketplace.isValid())
        fields.appendChild (keptFieldsOf (marketplace, marketplaceChildType, marketplaceKeys()), nullptr);

    return fields;
}

void MySharedData::mergeMarketplaceUserData (const juce::ValueTree& reply)
{
    // Another user's marketplace data is dropped.
    if (reply.hasProperty (emailKey) && marketplaceUserData.hasProperty (emailKey)
        && marketplaceUserData[emailKey].toString() != reply[emailKey].toString())
        marketplaceUserData.removeAllProperties (nullptr);

    ApiResult::copyKeptProperties (reply, marketplaceUserData);
}

void MySharedData::clearUserData()
{
    ++accountSession;
    userData.removeAllChildren (nullptr);
    userData.removeAllProperties (nullptr);
    marketplaceUserData.removeAllChildren (nullptr);
    marketplaceUserData.removeAllProperties (nullptr);
}

void MySharedData::clearAccountFields()
{
    ++accountSession;

    for (int i = userData.getNumProperties(); --i >= 0;)
        if (const auto name = userData.getPropertyName (i); name != directoryKey)
            userData.removeProperty (name, nullptr);
}

bool MySharedData::isReplyForSignedInAccount (juce::uint32 askedInSession, const juce::String& askedFor, const juce::ValueTree& reply)
{
    const auto email = getUserEmail();

    if (askedInSession != accountSession || email.isEmpty() || email == placeholderEmail || ! askedFor.equalsIgnoreCase (email))
        return false;

    if (ApiResult::refusalIn (reply).has_value())
        return false;

    return ! reply.hasProperty (emailKey) || reply[emailKey].toString().equalsIgnoreCase (email);
}

void MySharedData::signOut()
{
    // The account's picture is not the next account's.
    ProfilePictureFile::forget();
    clearAccountFields();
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

    // The file comes from outside: a value that is no whole number reads as none.
    const auto sizes = userData.getOrCreateChildWithName (type, nullptr);
    const auto read = [&sizes] (const juce::Identifier& key) {
        return WholeNumber::read (sizes.getProperty (key), WholeNumber::refuse, 0).value_or (0);
    };

    return { 0, 0, read (widthKey), read (heightKey) };
}

bool MySharedData::hasStoredEditorSize (const juce::String& processorName) const
{
    const auto type = toLegalIdentifier (processorName);
    return type.isValid() && userData.getChildWithName (type).hasProperty (widthKey);
}

//==============================================================================
juce::File MySharedData::pluginListFile()
{
    return userBaseFolder.getChildFile ("plugins_nonNative.xml");
}

void MySharedData::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != nullptr && source == messageThreadParts->deviceManager.get())
        handleDeviceChange();
    else if (source == &getKnownPlugins())
        writePluginList (getKnownPlugins());
}

void MySharedData::handleDeviceChange()
{
    recentMidiOutput.clear();

    auto& devices = *messageThreadParts->deviceManager;
    const auto current = devices.getAudioDeviceSetup();

    // JUCE keeps the last rate in the set-up after a device is closed, so "no device running"
    // is also read from the manager itself.
    if (current.sampleRate == 0.0 || devices.getCurrentAudioDevice() == nullptr)
        return;

    audioSetup.set (current);

    if (audioPlayer != nullptr)
        audioPlayer->prepareToPlay (current.bufferSize, current.sampleRate);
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
            openProductsPage();
            return true;

        default:
            return false;
    }
}

juce::File MySharedData::pluginScanPedalFile()
{
    return settingsFileLocation().getSiblingFile ("pluginsBeingScanned.txt");
}

void MySharedData::openPluginListWindow()
{
    // Without a display there is nowhere to put a window.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    // The panel deletes itself ("Done"), or goes with this object.
    auto* panel = new VW_PluginListPanel (formatManager, getKnownPlugins(), pluginScanPedalFile(), settingsFile.get());
    pluginListWindows.removeIf ([] (const auto& window) { return window == nullptr; });
    pluginListWindows.add (panel);
    panel->setVisible (true);
    panel->setAlwaysOnTop (true);
    panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel->centreWithSize (panel->getWidth(), panel->getHeight());
    panel->toFront (true);
}

void MySharedData::openProductsPage()
{
    const auto site = ServiceAddresses::getActive().getSiteAddress();

    // A refused site address leaves nothing to open.
    if (site.isNotEmpty())
        Launcher::current().openInBrowser (juce::URL (site + productsPagePath));
}

//==============================================================================
juce::File MySharedData::crashLogFile()
{
    return userBaseFolder.getChildFile ("crashLog");
}

void MySharedData::writeCrashLog (void*)
{
    CrashLogWriter::writeBacktrace();
}

bool MySharedData::writeCrashLogText (const juce::String& backtrace)
{
    // Not inside a signal handler, so the folder may be made here.
    CrashLogWriter::prepare (crashLogFile());
    FolderMaker::make (crashLogFile().getParentDirectory());
    return CrashLogWriter::writeText (backtrace.toRawUTF8(), backtrace.getNumBytesAsUTF8());
}
