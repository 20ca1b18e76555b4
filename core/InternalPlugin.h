#pragma once

#include "core/MessageThreadRelay.h"
#include "core/MySharedData.h"
#include "core/ObjectWithParamArray.h"
#include "core/PostedCallGuard.h"
#include "core/PresetFolderScan.h"
#include "core/ProcessorLifetime.h"
#include "core/RealtimeMidiCollector.h"
#include "platform/MessageThread.h"
#include "platform/MidiDevices.h"
#include "ui/NoticeGroup.h"
#include "ui/SelfOwnedWindows.h"
#include "web/API_Adaptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <optional>

class Preset_Scanner;

/** The processor base of the maker's instruments: the parameter list the host sees, the MIDI road
    from the devices and the host into the block, MIDI metering, the learn-and-automate pass ahead
    of the instrument's own rendering, the CPU figure, the plug-in description and the host state.
    A concrete instrument supplies its name, its per-block work and its panel.

    Threads:
    - Audio thread: prepareToPlay, processBlock and what they call. It never allocates, waits or
      takes a blocking lock once prepared: device MIDI arrives through a lock-free collector, of
      which a block takes only what fits the host's buffer (a burst plays over several blocks),
      the scratch buffers are reserved in prepareToPlay, the levels and the CPU figure are
      atomics, and the recent output keeps messages in a fixed ring.
    - MIDI input threads: handleIncomingMidiMessage only queues into midiCollector.
    - Message thread: listeners, the editor, finishCreation, the device-list handling.
    - "Plug Load-Save Thread": the restore pass of a host state (see the host-state block below
      for its locks).
    - "Preset Searching": reads the preset files and moves misplaced ones; what it found reaches
      presetsTree, the library's entries and programNames on the message thread.
    - Host threads: the program calls (a program chosen off the message thread, the audio thread
      included, is handed there through an atomic and a relay). programNames is read and replaced
      under programNamesLock.
      The preset trees (metaTree, presetsTree, packsTree, the library's "Presets" and "Packs")
      are ValueTrees and belong to the message thread; the load-save thread hands its changes
      to them there.
*/
class InternalPlugin : public juce::AudioPluginInstance,
                       public juce::Value::Listener,
                       public juce::ChangeBroadcaster,
                       public ObjectWithParamArray,
                       public juce::ChangeListener,
                       public juce::MidiInputCallback,
                       public juce::ValueTree::Listener
{
public:
    explicit InternalPlugin (const juce::AudioProcessor::BusesProperties& buses);
    ~InternalPlugin() override;

    //==============================================================================
    const juce::String getName() const override = 0;

    /** The parameter list's name is the processor's. */
    juce::String getName() override { return static_cast<const InternalPlugin&> (*this).getName(); }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    /** A bypassed block follows the controls as any block does, so a pad let go meanwhile is up
        when the bypass ends, but plays nothing: the instrument only ends what it has sounding,
        and the incoming messages never leave. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    using juce::AudioPluginInstance::processBlockBypassed;

    double getTailLengthSeconds() const override { return 1.0; }
    bool acceptsMidi() const override { return true; }

    /** The instrument's notes are its only output: hosts route them only when this says so. */
    bool producesMidi() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override;

    /** getCurrentPresetIndex; while no preset is current, for a VST3 host with a program list,
        as its program parameter needs it (see noPresetAnswer). */
    int getCurrentProgram() override;

    /** The host's choice, on any thread: it is not announced back to the host, only to the
        plug-in's own listeners. A number that names no program (below -1, or past the list)
        changes nothing; -1 is no preset. */
    void setCurrentProgram (int index) override;

    /** Message thread: a program chosen on the plug-in's own screen, which the host hears of
        once the current call has returned. False when its file cannot be loaded. */
    bool chooseProgram (int index);
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    const juce::String getInputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    const juce::String getOutputChannelName (int channelIndex) const override { return juce::String (channelIndex + 1); }
    void fillInPluginDescription (juce::PluginDescription&) const override;

    //==============================================================================
    virtual bool isLoading();
    virtual bool isSaving() { return savePending.load(); }
    virtual void prepareInstrument (double sampleRate, int blockSize) = 0;
    virtual void renderInstrument (juce::AudioBuffer<float>&, juce::MidiBuffer&) = 0;

    /** Audio thread, in a bypassed block: replaces the block with the ends of the notes the
        instrument has sounding, and takes in the controls' state without sounding anything. */
    virtual void silenceInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        buffer.clear();
        midi.clear();
    }
    virtual int getPriceState();
    virtual void setCurrentPresetOwned (bool owned);
    virtual void onAdminPresetSaved() {}

    /** Whether the signed-in account is a staff account, who files presets into packs. */
    virtual bool isStaffAccount() { return sharedData->isAdminUser(); }
    virtual juce::Component* createMainComponent() = 0;
    virtual juce::Component* createDebugComponent();
    virtual void loadAudioClip (const juce::String&) {}
    virtual void loadSettingsFile();
    virtual void saveSettingsFile();
    virtual void restoreExtraState (juce::ValueTree) {}
    virtual void saveExtraState (juce::ValueTree) {}

    //==============================================================================
    /** The creator's step after the subclass's constructor: registers the parameter list with
        the host and, once per module, asks for the signed-in user's account data.
    */
    void finishCreation();

    /** Sets prepared and loads the MIDI-map file the first time. */
    void markPrepared();
    void loadSettingsOnce();
    bool isBusy() { return isLoading() || isSaving(); }
    bool isPrepared() const noexcept { return prepared.load(); }

    /** Plug-in builds: follows the shared device manager's enabled MIDI inputs. */
    void syncMidiInputs();

    /** Standalone program: the MIDI output port that each block's output MIDI also goes to (null:
        none); returns the port it replaces. Message thread. The swap happens under the callback
        lock, which the processor player holds around every block, so a block never meets a port
        that is being replaced or deleted, and the audio thread itself never waits for it.
    */
    std::unique_ptr<MidiOutputPort> setMidiOutputPort (std::unique_ptr<MidiOutputPort> port);

    /** Metering, MIDI learn and the automators over one block's incoming MIDI. */
    void processControlInput (int numSamples, const juce::MidiBuffer& midi);

    /** Account refresh through the web client, queued; once per module from finishCreation. */
    void refreshUserInfo();

    /** Message thread: starts a content maintenance job (Preset_Scanner) of this mode; false
        when one is still running, which then goes on alone, since both would write the same
        report and work on the same current preset.
    */
    bool startContentRescan (int mode);

    /** Message thread: stops a running content maintenance job and deletes it. A subclass calls
        it first in its destructor, since the job calls into the subclass.
    */
    void stopContentRescan();

    /** Message thread: whether a content maintenance job is running. */
    bool isContentRescanRunning() const;

    //==============================================================================
    // Host state, the load-save thread and the MIDI-map file.
    //
    // The host hands its state over on any thread; the restore itself runs on the load-save
    // thread, which the message thread starts. restoreLock is held while that pass applies a
    // state to the parameters and the subclass, and a stop signals the pass only under it: a
    // state is applied whole or not at all, and the pass is never killed, only asked to end
    // between its steps. stateLock guards stateTree, this block's own reads and writes of
    // metaTree (which belongs to the message thread) and metaForSaves, the copy of metaTree that
    // saves read on any thread. settingsTree and the parameters' settings
    // belong to the message thread: the MIDI-map file may be read on any thread, and what it
    // holds is handed there.

    /** What became of a host state that was handed over. */
    enum class StateResult
    {
        restoring,    // the restore pass applies it
        newerVersion, // restoring; a newer version saved it, and what this one does not know is kept
        unreadable,   // no state in the framework's binary XML form, or one cut short: nothing restored
        notOurs,      // another processor's state: nothing restored
        replaced      // a program's state, whose change a state or program asked for since replaced: nothing restored
    };

    /** setStateInformation with its result; the user is told when nothing could be restored. */
    StateResult applyStateInformation (const void* data, int sizeInBytes);

    /** The host-state tree as XML; during a restore the state that was handed over. */
    std::unique_ptr<juce::XmlElement> createStateXml();
    StateResult restoreState (const juce::XmlElement&);

    /** The state root's type: the processor's name without what is no letter, digit or "_". */
    juce::Identifier getStateType() const;
    void setDirty (bool isDirty);

    /** New empty "meta" and "state" trees in the same members, whose listeners stay attached. */
    void resetStateTrees();

    /** Asks a running restore pass to end and waits until it has; clears loadPending. A subclass
        calls it first in its destructor, since the pass calls into the subclass.
    */
    void stopLoadSave();

    /** The one-time copy of the older all-users layout (OlderLayoutMigration). */
    void migrateOldLayout();

    /** Level of one message for the meters, or a negative value when it has none. */
    static float getMidiLevel (const juce::MidiMessage&) noexcept;

    /** The same from a complete short message's bytes (three, for every kind that has a level). */
    static float getMidiLevel (const juce::uint8* data) noexcept;

    double getInputMidiLevel() const noexcept { return inputMidiLevel.load (std::memory_order_relaxed); }
    double getOutputMidiLevel() const noexcept { return outputMidiLevel.load (std::memory_order_relaxed); }
    float getCpuLoad() const noexcept { return cpuLoad.load(); }

    /** The processor's web client; the busy overlay reads its downloader's state. */
    API_Adaptor& getWebClient() noexcept { return *webClient; }

    MySharedData& getSharedData() noexcept { return *sharedData; }

    /** Ends in the destructor; the editor and its parts check it before they reach this
        processor, which may go while they stay. */
    const ProcessorLifetime& getLifetime() const noexcept { return lifetime; }

    /** Audio thread: the play head's position into the shared position. */
    void copyPlayHeadPosition() noexcept;

    /** The play head as the host or the standalone program last set it. */
    juce::AudioPlayHead* getCurrentPlayHead() const noexcept { return currentPlayHead.load(); }

    //==============================================================================
    // Preset files and programs

    /** Message thread: a listener of the plug-in's own (its editor, its preset chooser) is one of
        the processor's listeners, and also hears, in a posted call, every change of the current
        preset that the host is not told of (a program the host chose itself). */
    void addOwnListener (juce::AudioProcessorListener*);
    void removeOwnListener (juce::AudioProcessorListener*);

    /** Writes the current preset's ".fx" file into its pack (and group) folder, back into the
        file it was read from when that lies there. Returns false, tells the user and announces
        nothing when no file was written; else the file written goes to written when it is
        given. */
    bool savePreset (juce::File* written = nullptr);

    /** Message thread: whether a save of the current preset under this name and pack writes
        another file than the one whose library entry its metadata is; false for metadata that
        is no library entry. */
    bool isSavedIntoAnotherFile (const juce::String& name, const juce::String& pack);

    /** Makes the current preset a new one about to be saved under another name: the metadata
        becomes a tree of its own (PresetFile::metadataForNewName), so the preset it was made
        from keeps its entry, name and store data. Message thread. */
    void startPresetUnderNewName();

    /** Raised by a caller around a save sequence of its own; savePreset lowers it on every way out. */
    void setSaving (bool saving) noexcept { savePending = saving; }

    /** Registers one preset file as a program; a file that does not parse is left alone. */
    void addPresetFile (const juce::File& file);

    /** The first preset file of that name below the plug-in preset folder, one of exactly that
        name before one whose name differs in case (the name is a name, never a pattern), or
        juce::File(). */
    juce::File getPresetFile (const juce::String& presetName) const;

    /** The preset names in one folder below the plug-in preset folder, sorted naturally. */
    juce::StringArray getPresetFileNames (const juce::String& subFolder) const;

    /** Empty while loading; else the current preset's "preset_name", "presetName" or "name". */
    juce::String getCurrentPresetName();

    /** The "presets" tree of the preset files found (screens copy it and never write it) and
        the current preset's "meta" tree (shared, so writes are the processor's). Message thread. */
    juce::ValueTree getPresetsTree() const { return presetsTree; }
    juce::ValueTree getMetaTree() const { return metaTree; }

    /** presetsFolder / the processor's name. */
    juce::File getPluginPresetFolder() const;

    /** A copy of the program list: any thread. */
    juce::StringArray getProgramNames() const;

    /** The current preset's index among the programs; -1 when it is none of them. Any thread. */
    int getCurrentPresetIndex() const;

    //==============================================================================
    // Preset library

    /** Where metadata comes from: only the web service may grant ownership. */
    enum class MetadataSource
    {
        webService,
        storedPreset // a preset file, or a host state
    };

    /** Starts the scan on "Preset Searching" (a request while one runs is dropped); the results
        reach the trees on the message thread. */
    void scanPresets();
    bool isScanningPresets() const;

    juce::ValueTree getPacks();
    /** The pack folders below the plug-in preset folder, sorted; none while packFoldersEnabled
        is false, as it stays in this program. */
    juce::StringArray getPackNames() const;

    /** Selects the preset of that name (of exactly that name before one that differs in case),
        downloading it when it is missing; true when a program was selected. A download not
        waited for loads the preset when it arrives, unless another program or state was chosen
        meanwhile. */
    bool loadPresetByName (const juce::String& name, bool now);
    void addPresetByName (const juce::String& name);

    /** Asks the web service for a preset file: now blocks until it is there or not and returns
        whether it is; otherwise returns whether the download started. The user hears why one
        could not start, unless the program asked for it by itself. */
    bool downloadPreset (const juce::String& name, bool now);

    /** Merges an asset's information into the current preset's metadata. */
    void applyAssetInfo (const juce::ValueTree& asset, MetadataSource source);

    /** Merges preset metadata into the current preset's: "id" is kept once set, "owned" only
        rises, and only for the web service's data. */
    void checkPresetAssets (juce::ValueTree info, MetadataSource source);

    /** Asks the web service for the current preset's and its asset's information. */
    void requestPresetUpdate (bool now);

    bool packFoldersEnabled = false;
    bool audioSearchEnabled = false;

    //==============================================================================
    // Web replies

    /** Message thread: consumes the web client's stored replies, newest first. */
    void handleApiReplies();

    //==============================================================================
    void valueChanged (juce::Value&) override {}
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override
    {
        if (isPartOfMetaTree (parent))
            metaTreeChanged();

        sendChangeMessage();
    }

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override
    {
        if (isPartOfMetaTree (parent))
            metaTreeChanged();
    }

    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override
    {
        if (isPartOfMetaTree (parent))
            metaTreeChanged();
    }

    void valueTreeParentChanged (juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeRedirected (juce::ValueTree& tree) override
    {
        if (isPartOfMetaTree (tree))
            metaTreeChanged();

        sendChangeMessage();
    }

    static constexpr const char* manufacturerName = "Varnwell Software";
    static constexpr const char* versionString = "6.8.5";

    /** The largest host state read. A state this program writes holds a few kilobytes; a host
        hands over a state already in memory, and another processor's may be large (it is then
        told apart from ours rather than refused unread), so the bound is that of preset files. */
    static constexpr int maxStateBytes = 16 * 1024 * 1024;

protected:
    class PlugLoadSave;
    class PresetSearcher;
    class DeviceWatch;
    class WebClientWatch;

    /** Message thread: adds this processor to the broadcasters it listens to, once. */
    void startListening();

    /** Leaves them again, under a MessageThread::Hold (on the message thread too). A subclass
        calls it first in its destructor, since the callbacks reach the subclass. */
    void stopListening (const MessageThread::Hold&);

    /** An editor that a host has not deleted yet lets go of this processor while it is whole
        (AP_Editor::processorEnding), under a MessageThread::Hold, and the lifetime ends. A
        subclass calls it first in its destructor, since the editor's panel reaches the subclass. */
    void releaseEditor (const MessageThread::Hold&);

    /** For a destructor that could not hold the message thread: an editor that outlives this
        processor may still point at these things, which go once it has let go of them; without
        such an editor they go now. */
    void keepForEditor (std::shared_ptr<void> things);

    /** Shows a notice that goes with this processor (see NoticeGroup); any thread, never waiting
        for the message thread. */
    void showNotice (const juce::String& text) { notices.show (text); }

    /** work for MessageThread::run: it does nothing once cancelMessageThreadCalls has returned. */
    std::function<void()> guarded (std::function<void()> work) const { return messageThreadCalls.guarded (std::move (work)); }
    void cancelMessageThreadCalls() { messageThreadCalls.cancel(); }

    /** The preset a processor starts with, and the name of the one program that hosts see while
        there are no presets.
    */
    static constexpr const char* defaultPresetName = "Default";

    // Before the shared data and all else that may show a window: this processor's start
    // shows them. In a plug-in they go with its last instance, ended at the destructor's end.
    SelfOwnedWindows::User windowsUser;

    std::atomic<double> inputMidiLevel { 0.0 }, outputMidiLevel { 0.0 };

    // Written under stateLock with each load request: while loadPending, the program being
    // loaded; a host state being restored is the program it names, or none (noProgramWanted).
    std::atomic<int> currentProgram { -1 };
    std::atomic<bool> presetsScanned { false };
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<bool> settingsLoaded { false }, prepared { false };
    std::atomic<bool> foldersMigrated { false };

    // What this processor's saves left out, or could not make readable, is told once.
    std::atomic<bool> namesLeftOutTold { false }, stateTooLargeTold { false }, metadataLeftOutTold { false };
    std::unique_ptr<PlugLoadSave> loadSaveThread;
    juce::ValueTree packsTree { "packs" }, presetsTree { "presets" }, metaTree { "meta" }, stateTree { "state" };
    juce::ValueTree settingsTree;
    juce::StringArray programNames;
    std::atomic<bool> loadPending { false }, savePending { false };
    juce::String currentPresetName { defaultPresetName };
    std::atomic<bool> presetRefreshDone { false };
    juce::SharedResourcePointer<MySharedData> sharedData;
    int pluginId = -1;
    // Hears the web client's broadcasters for this processor, which they may reach while
    // another thread deletes it; before webClient, so that it outlives the client.
    std::unique_ptr<WebClientWatch> webClientWatch;

    // Deleted in the destructor while the message thread is held, so that none of its
    // callbacks runs as it goes.
    std::unique_ptr<API_Adaptor> webClient { std::make_unique<API_Adaptor>() };
    RealtimeMidiCollector midiCollector;

    // Host state: see the block above.
    juce::CriticalSection stateLock, restoreLock;
    std::atomic<int> restoreRequests { 0 };
    std::atomic<int> quietRestoreRequest { 0 }; // a program the host chose itself: its end is not told back

    // Preset files and programs, and the preset library. The trees belong to the message
    // thread: the searcher thread hands what it found there. programNamesLock guards
    // programNames, which host threads read; it may be taken inside stateLock, never around it.
    std::unique_ptr<PresetSearcher> presetSearcher;
    mutable juce::CriticalSection programNamesLock;

    // Message thread: the preset files already named as lying outside their pack folder, so a
    // later scan does not name them again.
    juce::StringArray reportedOutsidePack;

    // Message thread: the preset files whose skipping a notice has named, and the folders named
    // for their files whose names are not UTF-8, each named once.
    juce::StringArray reportedSkipped;

    // Message thread: the preset files named as not listed for another of their name, each once.
    juce::StringArray reportedUnlisted;

private:
    // Preset files and programs. Host threads ask for the current program and its names: they
    // read this copy of the current preset's name and change mark, which the thread that changes
    // metaTree renews under programNamesLock.
    struct ProgramSnapshot
    {
        juce::String name, metaName;
        bool dirty = false;
    };

    ProgramSnapshot programSnapshot;

    /** Whether a tree callback is about metaTree or a tree inside it, which only the message
        thread changes: a host thread that replaces stateTree gets its callback there too, and
        never reads metaTree. */
    bool isPartOfMetaTree (const juce::ValueTree& tree) const
    {
        return MessageThread::isCurrent() && (tree == metaTree || tree.isAChildOf (metaTree));
    }

    /** Message thread, after any change of metaTree, through whichever tree shares it (the
        library's entry, a screen's copy): renews the copies that other threads read. */
    void metaTreeChanged();

    /** metaForSaves becomes a copy of metaTree; the caller holds stateLock. */
    void copyMetaForSaves();

    /** Runs change, a write of metaTree, under stateLock and renews metaForSaves once: through
        the tree's listener when it hears the change (on the message thread, once listening),
        else here. */
    void changeMetaTree (const std::function<void()>& change);
    void refreshProgramSnapshot();
    ProgramSnapshot getProgramSnapshot() const;
    int indexOfProgram (const juce::String& name) const;
    juce::String programNameAt (int index) const;

    /** A preset file read whole, with a state this processor restores. */
    struct LoadablePreset
    {
        std::unique_ptr<juce::XmlElement> root;
        juce::ValueTree fileTree, state;
    };

    std::optional<LoadablePreset> readLoadablePreset (const juce::File& file) const;

    /** Tells the plug-in's own listeners that programs, parameters or state changed, and the
        host too when tellHost: posted to the message thread, never from inside a call the host
        is making. Any thread but the audio thread. */
    void announceChange (bool tellHost);

    /** Message thread: setCurrentProgram's work and that of the plug-in's own choices; tellHost:
        the host is told (never of its own choice); reload: the current program loads anew. A
        number that names no program changes nothing. A preset whose file cannot be loaded now
        leaves what plays and its name as they are, and the user hears why; when its file has
        gone it is fetched from the web service and loads when it arrives. A host that chose it
        is shown again what plays. False when the program does not play now. */
    bool selectProgram (int index, bool tellHost, bool reload = false);

    /** The file a preset's entry was read from while it is still a preset file of exactly that
        name below the plug-in preset folder, else getPresetFile. Message thread. */
    juce::File presetFileOf (const juce::String& name) const;

    /** Message thread: a preset whose file is missing loads when its download brings it, unless
        another program or state was chosen meanwhile; false when no download started. */
    bool awaitPresetDownload (const juce::String& name);

    /** Message thread: a fresh VST3 instance plays the preset it starts with where it is listed,
        on disk or can be fetched, else the first program, which such a host shows from the
        start. */
    void startWithDefaultPreset();

    // Message thread: the preset file that a download for a load has already listed, and the
    // one of a background download whose failure this processor tells as it ends.
    juce::File presetTakenAtDownload, failureToTell;

    // Message thread: a preset chosen while its file was missing, whose download is under way:
    // its file, the restore request that was the latest then, and whether the first program
    // plays instead when the download brings nothing.
    struct AwaitedPreset
    {
        juce::File file;
        int request = 0;
        bool firstProgramOtherwise = false;
    };

    std::optional<AwaitedPreset> awaitedPreset;

    // While the first block's refresh loads the current preset (message thread).
    bool refreshingPreset = false;

    // Message thread: while a program choice decided earlier is made (the preset a fresh
    // instance starts with, one whose download was awaited), the restore request that was the
    // latest then; -1 otherwise. A state or program asked for after it wins.
    int choiceDecidedAtRequest = -1;

    // Preset library
    void runPresetScan (const juce::File& folder, const juce::String& processorName);

    /** Message thread, once the library is read: presetsTree becomes the library's tree for
        the processor, which takes in the entries made before. */
    void takeLibraryPresets (const juce::String& processorName);
    void takeScannedPresets (const PresetFolderScan::Found& found, const juce::String& processorName);

    /** Where a save of a preset with this metadata under this name goes: the file written
        (juce::File() when none may be), and the folder whose loose copy of the name goes with
        it unless the preset is written back outside the folder its pack names. */
    struct SavePlace
    {
        juce::File target, looseFolder;
        bool outsideItsPack = false;
    };

    SavePlace savePlaceOf (const juce::ValueTree& metadata, const juce::String& name);

    /** Registers a preset read from its file as a program; returns its entry. */
    juce::ValueTree addFoundPreset (const PresetFolderScan::FoundPreset& preset);
    void reportSkippedPresets (const juce::Array<juce::File>& skipped, const juce::Array<juce::File>& foldersWithUnreachableNames);
    void reportUnlistedPresets (const juce::Array<juce::File>& unlisted);
    void refreshPresetOnce();

    // Web replies
    void handleApiReply (const ApiResult& reply);
    bool isReplyForSignedInAccount (const ApiResult& reply) const;
    void handlePresetDownloaded();
    void handlePackInfo (const juce::ValueTree& reply);
    void handlePresetInfo (const juce::ValueTree& reply);
    void handleAudioInfo (const ApiResult& reply);

    /** Where a state to restore comes from: the host, or a program's preset file (chosen by
        the host itself, the restore's end is not told back to it). */
    enum class StateOrigin
    {
        host,
        program,
        programChosenByHost
    };

    /** applyStateInformation's work on a state already read; anyBytes: the host handed over
        something, so the user hears when it cannot be restored. A program's state comes with
        the request of its program change, and restores only while nothing newer was asked for. */
    StateResult applyStateTree (const juce::ValueTree& state, bool anyBytes, StateOrigin origin, std::optional<int> programChange = std::nullopt);
    StateResult restoreTree (const juce::ValueTree& state, StateOrigin origin, std::optional<int> programChange = std::nullopt);

    /** Message thread: the metadata of a host state becomes the current preset's. */
    void takeHostMetadata (const juce::ValueTree& state);

    /** Any thread that may change metaTree (the message thread): replaces it under stateLock. */
    void setMetaTree (const juce::ValueTree& tree);

    /** The host-state tree of what is played now; the caller holds stateLock and restoreLock. */
    juce::ValueTree createPlayedState();

    /** A state's XML as CheckedXmlWriter makes it; the user is told once when names are left out. */
    std::unique_ptr<juce::XmlElement> xmlOfState (const juce::ValueTree& state);

    /** Any thread: shows the notice (%NAME% standing for this processor's name) the first time
        it happened. */
    void tellOnce (std::atomic<bool>& told, bool happened, const char* notice);

    /** Message thread: marks the load of program index and empties the trees for it; replacing:
        a change or restore was still under way. The change's request; none, and nothing
        changed, when a request came after decidedAt, the latest request when the choice was
        made. */
    std::optional<int> startProgramChange (int index, bool replacing, int decidedAt);

    /** Message thread: the restore request that a program choice made now is decided at. */
    int requestOfChoice() const;

    void startRestorePass();
    void runRestorePass (juce::ValueTree tree, int request);
    void finishRestore (int request);
    /** Clears loadPending unless a newer request came; whether it did. Any thread. */
    bool endLoad (int request);
    void endRestorePass();
    void applySettings (juce::ValueTree stored);
    void keepUnknownChildren (juce::ValueTree& state) const;
    void meterOutput (const juce::MidiBuffer& midi);

    /** processBlock's work; bypassed: the instrument is silenced instead of rendered. */
    void processAnyBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool bypassed);
    static void meterBlock (const juce::MidiBuffer&, std::atomic<double>& level, RecentMidiMessages* recent);

    // stateLock: what was played when a program change began, which a save returns until the
    // change has handed its state over.
    juce::ValueTree playedBeforeProgramChange;

    // stateLock: a copy of metaTree as the message thread last changed it. A save on a host
    // thread reads it in place of metaTree, whose properties the message thread writes.
    juce::ValueTree metaForSaves;
    int metaCopies = 0; // stateLock: how often metaForSaves was renewed

    std::atomic<juce::AudioPlayHead*> currentPlayHead { nullptr };
    std::unique_ptr<MidiOutputPort> midiOutputPort;
    std::atomic<MidiOutputPort*> midiOutputTarget { nullptr };
    juce::MidiBuffer learnFeedback;
    bool listening = false; // message thread
    std::unique_ptr<DeviceWatch> deviceWatch;

    // Message thread. The job reads and changes the preset trees through the message thread.
    friend class Preset_Scanner;
    std::unique_ptr<Preset_Scanner> contentScanner;

    // First to go: no device-list call of ours runs once the destructor has started.
    PostedCallGuard messageThreadCalls;

    ProcessorLifetime lifetime;
    bool editorOutlives = false; // the destructor's thread

    // Closed in the destructor while the message thread is held.
    NoticeGroup notices;

    static inline std::atomic<bool> userInfoRequested { false };

    // The audio thread raises it for the one-time preset refresh: posting from there would allocate.
    MessageThreadRelay presetRefreshRelay { [this] { refreshPresetOnce(); } };

    // JUCE's VST3 client makes a program parameter of getCurrentProgram, which has no value for
    // "no preset", and hands a program on to setCurrentProgram only when it differs from
    // getCurrentProgram. While no preset is current, such a host is told the first program,
    // which the parameter can hold, until a state or choice of the host's own has made none
    // current; from then on -1, so that choosing the first program loads it too. Inside an
    // announcement to the host (announcingToHost) the parameter is set: the first program again.
    enum class NoPresetAnswer
    {
        firstProgram,
        firstProgramUntilRestored, // a host state is being restored: its own calls meet the first program
        noProgram
    };

    std::atomic<NoPresetAnswer> noPresetAnswer { NoPresetAnswer::firstProgram };
    std::atomic<bool> announcingToHost { false };

    /** A host state's restore has ended (or was refused): -1 from now on while no preset is
        current. */
    void endHostStateAnswer();

    // The number of programs listed, for a host's choice off the message thread, which never
    // takes programNamesLock; renewed under it. A VST3 host reads the number once, as the
    // processor is made, and JUCE's client makes its program parameter of that many.
    std::atomic<int> numListedPrograms { 0 }, numProgramsTheHostRead { 1 };

    // Message thread: the plug-in's own listeners (also among the processor's listeners).
    juce::ListenerList<juce::AudioProcessorListener, juce::Array<juce::AudioProcessorListener*, juce::CriticalSection>> ownListeners;

    // A program chosen off the message thread (a host may automate its program parameter on the
    // audio thread): the last one wins, and the relay hands it to the message thread.
    static constexpr int noProgramWanted = std::numeric_limits<int>::min();
    std::atomic<int> wantedProgram { noProgramWanted };
    MessageThreadRelay programRelay { [this] { messageThreadCalls.post ([this] { takeWantedProgram(); }); } };

    /** Message thread: selects the program wanted last, if any. */
    void takeWantedProgram();

    /** A host's program number: at or past the count it counts round the list again. Message thread. */
    void selectHostProgram (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};
