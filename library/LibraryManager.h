#pragma once

#include "core/GuardedChangeMessage.h"
#include "core/PostedCallGuard.h"
#include "core/SharedFile.h"
#include "library/LibraryFileMerge.h"
#include "library/LibraryPathIndex.h"
#include "core/ValueTreeFile.h"
#include "web/API_Adaptor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <atomic>
#include <functional>
#include <map>
#include <optional>

class LibraryReader;
class MyScanner;

/** The module's content library: the user's samples, tracks, presets and packs as value trees
    under one root, the last online search results, the user's library folders and the audio
    formats through which every library file is opened. Owned by the shared data object, made
    on first use on whichever thread asks first.

    The category files are read once by the LibraryReader thread and written once, by the
    destructor. Another process on the same library (the standalone program and a plug-in in a
    host) may have written them meanwhile: each file is merged by entry with what it holds at the
    moment it is replaced (LibraryFileMerge, SharedFile), and the save waits for other processes'
    locks only so long in all (SavingLock::LastSaves). A category whose stored file was not read
    whole (the reader was stopped first or while reading it, or the file is corrupt) is not
    written, so a stored library is never replaced by an empty one. A file that cannot be written
    whole (a full disk) keeps its older version, and the next start tells the user once
    (UnwrittenFileMarks).

    The web client api runs the library's searches (the search screens share it) and its
    downloads; its replies reach changeListenerCallback on the message thread, where a search
    reply becomes rows of searchResults (once per reply, with only the values a reply may leave
    behind: ApiResult::isKeptValue), a finished pack archive that this
    library downloaded is installed, and every reply is passed on as this object's change
    message.

    Audio files enter through addAudioFile: on the message thread for a finished download, and
    from a MyScanner thread, which holds the message-manager lock while it adds a file.

    Threads and locks: the trees are not locked (the reader fills them on its thread while the
    message thread may read them); every change anywhere in the categories sends this object's
    change message, delivered on the message thread; a manager deleted on another thread meanwhile
    goes only after a delivery under way. lock guards nextId, the appending of new
    "Sample" and "Track" entries and their index by path, which the tree callbacks keep. The
    listener registration on api is made and removed on the message thread only; a manager
    destroyed on another thread (the last holder of the shared data released there) leaves its
    entry to die with api instead of waiting for the message thread, which may itself be
    waiting for that holder.
*/
class LibraryManager : public juce::ChangeBroadcaster,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::ComponentListener
{
    // First, so that it outlives api: a reply of api delivered on the message thread while
    // another thread deletes us finds the guard cancelled. It also makes the registration on api.
    PostedCallGuard messageThreadCalls;

public:
    LibraryManager();
    ~LibraryManager() override;

    /** Sends this object's change message, delivered on the message thread; any thread. */
    void announceChange() { changeMessage.send(); }

    /** The categories, in the order the reader loads and the destructor writes them. */
    static const juce::StringArray& categoryNames();

    /** The library file of a category, or of the library settings ("Settings"). */
    static juce::File fileFor (const juce::String& name);

    /** A library file that cannot be read is kept aside (UnreadFile) and told with this notice. */
    static constexpr const char* unreadFileNotice = "A library file could not be read and starts afresh; the old file is kept as ";

    static constexpr int firstId = 10000;

    juce::Array<juce::File> userFolders;
    juce::ValueTree libraryRoot { "Library" };
    juce::ValueTree samplesTree { "Samples" };
    juce::ValueTree tracksTree { "Tracks" };
    juce::ValueTree presetsTree { "Presets" };
    juce::ValueTree packsTree { "Packs" };
    juce::ValueTree searchResults { "searchResults" };
    std::unique_ptr<LibraryReader> reader;
    API_Adaptor api;
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    juce::AudioFormatManager formatManager;
    int nextId = firstId;
    juce::CriticalSection lock;

    /** Fills userFolders from a tree read from the library settings file. */
    void loadSettings (const juce::ValueTree& settings);

    /** Writes userFolders into settings (of type "settings"). */
    void saveSettings (juce::ValueTree settings) const;

    /** Waits until the reader has finished, then returns the plug-in's child of "Presets". */
    juce::ValueTree getPresetsFor (const juce::String& pluginName) const;

    /** True while the reader thread is still loading the library. */
    bool isLoading() const;

    /** Message thread: a finished download becomes a library entry; replies of api (search
        rows, pack installation, then a change message per reply); a folder dialog's choice is
        scanned and the dialog deleted; any other broadcaster's message is passed on as this
        object's change message. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    // Items. Message thread.

    /** Starts downloading a URL into the downloads folder under the name (always a safe name
        there); without a name, into the file where findLocalAudioFile looks for the URL. A
        readable audio file there stays; anything else but a folder is replaced once the whole
        download has arrived. The client's downloader, or nullptr when the URL or name is
        unusable, a folder stands at the target or the downloader is busy with another
        download; the caller then tells the user. */
    Downloader* downloadFile (const juce::URL& url, const juce::String& name);

    /** Deletes the item's file and its local preview, removes it from its parent and announces
        the change. A file outside the program's own downloads and presets folders, or reached
        through a link or a path that is not its own, is refused: nothing is deleted, the row
        stays and the user is told. */
    void deleteItem (juce::ValueTree item);

    /** The notice of a row whose file deleteItem refused. */
    static constexpr const char* notDeletedNotice = "Not Deleted: the file lies outside the library";

    /** The "Sample", else the "Track" entry whose "UID" is the id (the library's own ids). */
    juce::ValueTree findItemById (int id) const;

    /** The "Sample", else the "Track" entry that the store knows by this asset id (its "id",
        never the library's own "UID"); an invalid tree when none does. */
    juce::ValueTree findItemByAssetId (int assetId) const;

    /** The first preset entry, through the plug-in trees of "Presets" in order, whose "id" is
        the id. */
    juce::ValueTree findPresetById (int id) const;

    /** The first node of the library, depth first from the root, whose property equals value. */
    juce::ValueTree findInLibrary (const juce::Identifier& property, const juce::var& value) const;

    /** The entry whose "path", else whose "audioFile", is the path. */
    juce::ValueTree findItemByFile (const juce::String& fullPath) const;

    //==============================================================================
    // Audio entries and folder scans.

    /** Message thread: lists the folder in "directories" and scans every listed folder and the
        downloads folder on a new MyScanner thread. */
    void addFolderAndScan (const juce::File& folder);

    /** Message thread: replaces userFolders, empties "Samples" and "Tracks" and scans each. */
    void setUserFolders (const juce::Array<juce::File>& folders);

    /** How many "Sample" and "Track" entries the index by path holds. Any thread. */
    int getNumIndexedEntries() const;

    /** True while a folder scan runs. Message thread. */
    bool isScanning() const;

    /** The entry the audio file now has ("Sample" under 60 s, else "Track"), or an invalid tree
        when it is skipped (a preview "_p", no reader). Message thread, or under its lock. */
    juce::ValueTree addAudioFile (const juce::String& fullPath, bool readTags);

    /** In which order a category too large to save whole keeps its entries (ValueTreeFile's
        keeping priority): first what the user bought (a store id or the address it came from),
        which nothing rebuilds; then the user's own files (anywhere but the program's downloads),
        whose entries a rescan makes again; then the rest. */
    enum KeepingPriority
    {
        other,
        ownFile,
        bought
    };

    static int keepingPriority (const juce::ValueTree& entry);

    /** Whether the file is a preview ("_p" at the end of its name), which is never an entry. */
    static bool isPreviewFile (const juce::File& file);
    juce::ValueTree makeSampleEntry (const juce::String& fullPath, bool readTags);
    juce::ValueTree makeTrackEntry (const juce::String& fullPath, bool readTags);
    void readAudioMetadata (juce::ValueTree entry, bool readTags);

    static constexpr const char* searchAudioPath = "/audioclip/search_audio/";
    static constexpr double trackSeconds = 60.0;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { announceChange(); }
    void valueTreeParentChanged (juce::ValueTree&) override { announceChange(); }
    void valueTreeRedirected (juce::ValueTree&) override { announceChange(); }

private:
    void writeLibraryFiles();

    /** The category files and the library settings file. */
    static juce::Array<juce::File> libraryFiles();

    class LibraryFileCopy;

    /** Replaces a library file with this library's copy, merged with what other programs wrote to
        it; false when it could not be written. */
    static bool saveLibraryFile (SharedFile& file, LibraryFileCopy& copy);

    /** Gives every "Sample" and "Track" entry a "UID" no other has, after a merge took in
        another process's entries (each process may have given one id away, or kept an entry the
        other gave an id since): of entries that share one, the first ("Samples" before "Tracks")
        keeps it. Under lock. */
    void giveEachEntryAnIdOfItsOwn();
    void handleReplies();
    void addSearchRows (const juce::ValueTree& reply, bool takePages);
    void installIfPack (const ApiResult& reply);
    void addFinishedDownload (const Downloader& finished);
    int takeNextId();
    std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::String& fullPath);

    // Message thread: the replies already handled (their trees), so that a reply still stored
    // at the next change message adds nothing twice; forgotten once the client drops them.
    juce::Array<juce::ValueTree> handledReplies;

    // Message thread: where each download this library started is written, by its full URL,
    // so a finished download is found even when the downloader has been given the next one.
    std::map<juce::String, juce::File> downloadTargets;

    // Message thread: the running and finished scans, stopped before anything else goes.
    std::vector<std::unique_ptr<MyScanner>> scanners;

    // The "Sample" and "Track" entries by path, kept up to date from this object's tree
    // callbacks; guarded by lock.
    LibraryPathIndex samplesByPath { samplesTree }, tracksByPath { tracksTree };

    GuardedChangeMessage changeMessage { *this };

    // Whether the stored settings file may be written over (it was empty, missing or read), and
    // what it held.
    bool settingsMayBeReplaced = true;
    LibraryFileMerge storedSettings;
    SharedFile sharedSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
