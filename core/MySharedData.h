#pragma once

#include "core/AudioPlayer.h"
#include "core/GuardedTimer.h"
#include "core/PreviewOutput.h"
#include "core/RecentMidiMessages.h"
#include "core/SettingsFile.h"
#include "core/SharedAudioSetup.h"
#include "core/SharedFile.h"
#include "core/SharedPlayPosition.h"
#include "core/UserDataMerge.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

class AutoUpdater;
class LibraryManager;

/** The one shared object of a module: account and user data, the settings file, the audio
    device manager, the known plug-in list, the content library, the preview player and the
    transport position. Reach it only through a juce::SharedResourcePointer<MySharedData>
    member kept for the holder's lifetime: the first holder in the process creates the object,
    the last one deletes it.

    Threads and locks:
    - The holder's spin lock is held while the constructor and the destructor run, and it is not
      re-entrant: nothing that they create, call or delete may take or drop a holder of its own,
      or the first (or last) holder deadlocks. Objects owned here therefore never hold one, and
      neither the constructor nor the destructor ever waits for the message thread.
    - The object may be made and deleted on any thread. What belongs to the message thread is
      made, listened to and deleted there: the style sheet, the command manager, and the change
      listening on the plug-in list and the device manager. When the object is made elsewhere
      that work is posted to the message thread (the command manager waits for its first use);
      when the last holder goes elsewhere, the command manager, the device manager and the
      plug-in list are handed to the message thread, which deletes them after any change
      message of theirs still on its way.
    - getLibraryManager may be called on any thread; libraryManagerLock guards only the manager's
      creation.
    - position, audioSetup's rate and block size, recentMidiOutput and currentPlayHead are written
      by the audio thread and read anywhere without waiting (atomics or try-locks inside them).
    - The user data trees belong to the message thread. Other threads read only the e-mail
      published from them (getPublishedUserEmail), which a lock guards. A save that found another
      process's lock taken is retried by userDataSaveRetry's callback on the message thread.
    - Everything else belongs to the message thread; the destructor runs on whichever thread
      drops the last holder.
*/
class MySharedData : public juce::ChangeListener,
                     public juce::ApplicationCommandTarget
{
public:
    MySharedData();
    ~MySharedData() override;

    enum CommandIds
    {
        managePluginsCommand = 204,
        downloadPluginsCommand = 208
    };

    /** Stands for the logged-out user wherever an e-mail is read or compared. */
    static inline const juce::String placeholderEmail { "signed-out@varnwell.example" };

    /** The settings file's key for the audio device state, and its element's name. */
    static inline const juce::Identifier deviceSetupKey { "DEVICESETUP" };

    /** The other names of the device state, as the framework's device manager writes them: held,
        so that reading the settings back never counts as new names from outside (OutsideNames). */
    static inline const juce::Identifier deviceStateNames[] { "deviceType", "audioOutputDeviceName", "audioInputDeviceName",
                                                              "audioDeviceRate", "audioDeviceBufferSize", "audioDeviceInChans",
                                                              "audioDeviceOutChans", "MIDIINPUT", "name", "identifier" };

    /** The names of the plug-in list as the framework's list writes it (every attribute of a
        description, and the files whose scan failed): held, so that the list reads back whatever
        names outside documents hold (OutsideNames). */
    static inline const juce::Identifier pluginListNames[] { "KNOWNPLUGINS", "PLUGIN", "BLACKLISTED", "id", "name", "descriptiveName",
                                                             "format", "category", "manufacturer", "version", "file", "uniqueId",
                                                             "isInstrument", "fileTime", "infoUpdateTime", "numInputs", "numOutputs",
                                                             "isShell", "hasARAExtension", "uid" };

    /** How long after a change the settings file is saved. */
    static constexpr int settingsSaveDelayMilliseconds = 3000;

    /** The attributes of the device state that name the chosen MIDI output: its identifier, which
        is kept, and JUCE's name for its own default output, which is not.
    */
    static inline const juce::Identifier midiOutputAttribute { "defaultMidiOutputDevice" };
    static inline const juce::Identifier midiOutputNameAttribute { "defaultMidiOutput" };

    // Keys of the user data and of its marketplace child, as the service's account replies
    // name them.
    static inline const juce::Identifier emailKey { "email" };
    static inline const juce::Identifier idKey { "id" };
    static inline const juce::Identifier userIdKey { "userId" };
    static inline const juce::Identifier nameKey { "name" };
    static inline const juce::Identifier headlineKey { "headline" };
    static inline const juce::Identifier urlKey { "url" };
    static inline const juce::Identifier balanceKey { "balance" };
    static inline const juce::Identifier ownedClipsKey { "owned_clips" };
    static inline const juce::Identifier ownedPacksKey { "owned_packs" };
    static inline const juce::Identifier directoryKey { "directory" };
    static inline const juce::Identifier marketplaceChildType { "Marvessa" };

    // Fields that other parts of the system read and write directly.
    juce::ValueTree userData { "userData" };
    juce::ValueTree marketplaceUserData { "MV_userData" };
    bool debugMode = false;
    bool isOnline = true;

    /** The staff accounts, semicolon-separated: the build setting's list. */
    juce::String staffEmails { PADMIRA_STAFF_EMAILS };
    juce::AudioPluginFormatManager formatManager;
    RecentMidiMessages recentMidiOutput;
    std::unique_ptr<SettingsFile> settingsFile;
    std::atomic<juce::AudioPlayHead*> currentPlayHead { nullptr };
    SharedAudioSetup audioSetup;
    SharedPlayPosition position;
    juce::String libraryDirectory;

    /** The preview player, made by getAudioPlayer; prepared on every device change. */
    std::unique_ptr<AudioPlayer> audioPlayer;

    /** The preview player, made on first use and played through the shared audio device from
        then on. Message thread.
    */
    AudioPlayer& getAudioPlayer();

    /** The update checker, made at construction (its thread is not started). */
    std::unique_ptr<AutoUpdater> autoUpdater;

    /** The update checker, made again when it is ever missing. */
    AutoUpdater& getAutoUpdater();

    /** The shared device manager, made on first use; its change messages reach this object. */
    juce::AudioDeviceManager& getAudioDeviceManager();

    /** The hosted plug-ins found by a scan; every change rewrites the plug-in list file. The list
        locks itself, so any thread may use it.
    */
    juce::KnownPluginList& getKnownPlugins() noexcept;

    /** The command manager, with this object's commands registered and this object as its first
        target. Message thread: made there at construction, or on first use when the object was
        made on another thread.
    */
    juce::ApplicationCommandManager& getCommandManager();

    /** Opens the standalone program's audio device from "DEVICESETUP", else the defaults (two
        inputs, two outputs), takes over the resulting set-up and restores the chosen MIDI output.
        A saved state that is no device state, a saved audio device or MIDI output that cannot be
        had is reported through showMessage, and the defaults are used in its place.
    */
    void initialiseAudioDevice();

    /** The device manager's state with the chosen MIDI output, as "DEVICESETUP" keeps it; null
        when there is nothing to keep.
    */
    std::unique_ptr<juce::XmlElement> createDeviceState (juce::AudioDeviceManager& devices) const;

    /** The MIDI output that the standalone program sends the instrument's notes to, by the MIDI
        device layer's identifier (empty: none). Message thread; a change makes the device manager
        send a change message, as every other change of the audio and MIDI set-up does.
    */
    juce::String getMidiOutputIdentifier() const { return midiOutputIdentifier; }
    void setMidiOutputIdentifier (const juce::String& identifier);

    /** The module's content library, made on first use; any thread. */
    LibraryManager& getLibraryManager();

    /** The product's display name, which the processor also answers as its name. */
    static constexpr const char* productDisplayName = "VW Padmira";

    /** A name without its leading maker prefix "VW " ("VW Padmira" becomes "Padmira"). */
    static juce::String withoutMakerPrefix (const juce::String& name);

    /** "Padmira": the display name without the maker prefix. */
    static juce::String getProductName();
    static float getVersion() noexcept { return 6.85f; }
    static int getVersionNumber() noexcept { return 685; }

    void setTempo (float beatsPerMinute) noexcept { position.setBpm ((double) beatsPerMinute); }

    /** A plug-in's MIDI-map file in the MIDI maps folder; invalid when it is missing or broken. */
    juce::ValueTree readMidiMapFile (const juce::String& fileName) const;

    /** Where the settings file lives (not below the user base folder), and where an older
        version kept it.
    */
    static juce::File settingsFileLocation();
    static juce::File olderSettingsFileLocation();

    /** A settings file or user data file that cannot be read is kept aside (UnreadFile), and
        the user is told once with its notice and the name of the file kept. */
    static inline const juce::String unreadSettingsNotice { "Settings could not be read and start afresh; the old file is kept as " };
    static inline const juce::String unreadUserDataNotice { "The user data could not be read and starts afresh; the old file is kept as " };

    // User data and account fields, message thread.
    static juce::File userDataFile();
    void loadUserData();

    /** Writes the user data file; true when it was written, or when another process holds the
        lock that every process takes while it replaces the file (SavingLock): the message
        thread waits for it only a moment, and the save is then done by a retry on the message
        thread once the lock is free, at the latest by the last save as this object ends. Skipped
        during the first 10000 ms after the computer started, and false then: the data stays in
        memory for a later save. False as well when the file could not be written, the old one
        kept. What another process saved since this one read the file is kept (UserDataMerge).
    */
    bool saveUserData();

    /** How often a save that found the lock taken tries again. */
    static constexpr int userDataSaveRetryMilliseconds = 1000;

    /** Told when a save that was answered as taken fails once the lock is free. */
    static constexpr const char* userDataNotSavedNotice = "Your profile could not be saved on this computer";

    juce::ValueTree getUserData() const { return userData; }
    juce::ValueTree getMarketplaceUserData() const { return marketplaceUserData; }
    juce::String getUserEmail();
    juce::String getUserName() const;
    int getUserId() const;
    bool isLoggedIn() const { return getUserId() != -1; }
    float getUserBalance() const;
    bool isAdminUser();

    /** A user's id as stored or replied: a whole number from 0 up, else -1 (nobody). */
    static int userIdFrom (const juce::var& stored);

    /** Sets the reply's properties on the user data; each list of children the reply carries (its
        children of one type) replaces the stored children of that type, content included. Lists
        the reply lacks are kept.
    */
    void mergeUserData (const juce::ValueTree& reply);

    /** The part of an account reply (sign-up, login, user info) that belongs in the user data:
        the account's own fields (accountKeys) and the marketplace account's (marketplaceKeys),
        each only when a reply may leave it behind (ApiResult::isKeptValue); never a password,
        the library folder, another member of the reply or a list it carries. */
    static juce::ValueTree accountFieldsOf (const juce::ValueTree& reply);
    static const juce::Array<juce::Identifier>& accountKeys();

    /** The account's keys and the store's counts of what the account owns. */
    static const juce::Array<juce::Identifier>& marketplaceKeys();

    /** Sets the reply's properties on the marketplace account, each only when a reply may leave
        it behind (ApiResult::isKeptValue); a reply of another marketplace e-mail replaces it. */
    void mergeMarketplaceUserData (const juce::ValueTree& reply);
    void clearUserData();

    /** Removes the signed-in account's fields, the top-level properties of the user data; the
        library folder ("directory") and every child (each product's preferences) stay. */
    void clearAccountFields();

    /** The sign-in that the account fields belong to: a number that every clearing of them (a
        sign-out, a sign-in that replaces them) makes new. Requests about the account carry it,
        so that a reply asked for in an earlier sign-in is told from one of this sign-in. */
    juce::uint32 getAccountSession() const noexcept { return accountSession; }

    /** Whether a reply about the account may change it: it was asked in this sign-in
        (getAccountSession) for the signed-in e-mail, it refuses nothing, and any e-mail it names
        is that one. A late reply, or one about another account, changes nothing. E-mails are
        compared ignoring case. */
    bool isReplyForSignedInAccount (juce::uint32 askedInSession, const juce::String& askedFor, const juce::ValueTree& reply);

    /** Signs out: the account's fields, its marketplace data and its stored profile picture go;
        the library folder, this editor's size and colours and other products' entries stay, as
        a sign-in keeps them. */
    void signOut();
    juce::ValueTree getProductSettings();
    void saveEditorSize (const juce::String& processorName, juce::Rectangle<int> bounds);
    juce::Rectangle<int> loadEditorSize (const juce::String& processorName);

    /** Whether a width is stored for that processor, usable or not. */
    bool hasStoredEditorSize (const juce::String& processorName) const;

    /** The user data's "email" as the message thread last left it (empty when it has none, or
        when no shared data object exists): what requests built on other threads send. Any thread.
    */
    static juce::String getPublishedUserEmail();

    /** True when the whole email equals one entry of the semicolon-separated staff list, with
        only the letters A to Z compared ignoring case.
    */
    static bool isStaffEmail (const juce::String& email, const juce::String& staffList);

    // Known plug-in list, commands and device changes, message thread.
    static juce::File pluginListFile();

    /** The largest plug-in list file its reader takes: about fifteen thousand plug-ins, as many
        as the reader's bound on elements and attributes holds. */
    static constexpr juce::int64 maxPluginListBytes = 16 * 1024 * 1024;

    /** Names the plug-in file being described by a scan while it is described; one still named
        there crashed the program, and later scans skip it.
    */
    static juce::File pluginScanPedalFile();
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    // Crash log.
    static juce::File crashLogFile();

    /** The crash handler: writes the back-trace of the crashing thread to the crash log. It runs
        inside a signal handler, so it allocates nothing and takes no lock.
    */
    static void writeCrashLog (void*);

    /** Writes a back-trace, trimmed and with CR LF line ends, over the crash log; an empty one
        leaves the log as it was. Returns whether a log was written.
    */
    static bool writeCrashLogText (const juce::String& backtrace);

    /** How many shared data objects exist in the process right now (never more than one). */
    static int countLiveObjects() noexcept { return liveObjects.load(); }

private:
    class MessageThreadParts;
    class UserEmailPublisher;

    void moveOlderSettingsFile();
    static juce::String savedAudioDeviceName (const juce::XmlElement& state);
    static bool isMidiOutputListed (const juce::String& identifier);
    void attachMarketplaceUserData();
    void handleDeviceChange();
    void openPluginListWindow();
    void openProductsPage();

    juce::ReferenceCountedObjectPtr<MessageThreadParts> messageThreadParts;

    // The open plug-in list windows show this object's list and settings; message thread only.
    juce::Array<juce::Component::SafePointer<juce::Component>> pluginListWindows;
    std::unique_ptr<UserEmailPublisher> userEmailPublisher;
    std::unique_ptr<LibraryManager> libraryManager;
    juce::CriticalSection libraryManagerLock;

    // Pulls the preview player from the device's audio callback; null until the player is made.
    std::unique_ptr<PreviewOutput> previewOutput;
    juce::String midiOutputIdentifier;
    juce::uint32 accountSession = 1;

    // False when the user data file could not be read and stayed in its place.
    bool userDataMayBeReplaced = true;

    // The user data file as this process last read, merged or wrote it, and its version.
    UserDataMerge storedUserData;
    SharedFile sharedUserData { userDataFile() };
    void mergeStoredUserData (const juce::ValueTree& now);

    class UserDataCopy;

    /** Replaces the user data file with this object's, merged with what the file holds then
        (SharedFile). */
    SharedFile::Outcome writeUserData (SharedFile::Wait wait);

    // Runs while a save waits for the lock; ended before the last save.
    GuardedTimer userDataSaveRetry { [this] { retryUserDataSave(); } };
    void retryUserDataSave();

    static inline std::atomic<int> liveObjects { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MySharedData)
};
