#include "core/InternalPlugin.h"
#include "core/CustomPlayHead.h"
#include "core/FolderLayout.h"
#include "core/LeftOutToFit.h"
#include "core/LegalIdentifier.h"
#include "core/OlderLayoutMigration.h"
#include "core/ParameterAutomator.h"
#include "core/PresetFile.h"
#include "core/ShortMidiMessage.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "library/LibraryReader.h"
#include "library/Preset_Scanner.h"
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"
#include "platform/ListedFileName.h"
#include "platform/MessageThread.h"
#include "platform/SafeFileName.h"
#include "platform/WholeNumber.h"
#include "ui/AP_Editor.h"
#include "ui/DisplayWindow.h"
#include "web/ServiceAddresses.h"

#include <limits>

namespace
{
    const juce::Identifier dirtyKey ("dirty"), pluginNameKey ("pluginName");

    // The version that wrote a host state: the preset metadata's "product_version" belongs to
    // the preset, whichever version saved the state around it.
    const juce::Identifier stateVersionKey ("state_version");

    // Preset metadata and store keys of this processor alone; a preset's sample is matched to
    // its asset by title and length.
    const juce::Identifier groupSubdirKey ("group_subdir"), priceKey ("price"), sampleTitleKey ("title"),
        sampleLengthKey ("length"), metaType ("meta"), stateType ("state");

    constexpr int reservedFeedbackBytes = 16 * 1024;

    // The host's MIDI buffer is only known to hold the 2048 bytes that JUCE's plug-in clients
    // reserve in it. The device messages fill at most half of it in a block, so that the notes
    // played in answer fit too, and a burst reaches the instrument over several blocks.
    constexpr int deviceMidiBytesPerBlock = 1024;
    constexpr int restoreModeOfLoadSave = 2;

    constexpr const char* packInfoPath = "/presets/get_pack/";
    constexpr const char* marketplaceUserInfoPath = "/customer/get_info/";

    constexpr const char* saveFailedNotice = "Could not save the preset";
    constexpr const char* presetTooLargeNotice = "its file would be larger than the largest preset read";
    constexpr const char* presetBeyondReaderNotice = "its file would hold more than any preset read";

    /** The most metadata properties a reply brings into a preset: its file and the host state
        add name, preset_name, preset_group, the version, product_name, product_version and the
        state to them, and must read back. */
    constexpr int maxMetadataFromReplies = CheckedXml::maxAttributesPerElement - 7;
    constexpr const char* namesLeftOutNotice = "Details whose names no file can hold are left out of what %NAME% saves";
    constexpr const char* stateTooLargeNotice = "The state of %NAME% is larger than the largest state read back: a host that saves it cannot restore it";
    constexpr const char* metadataLeftOutNotice = "Details of the preset that a host state cannot hold are left out of what %NAME% saves; its sound and name are kept";
    constexpr const char* stateBeyondReaderNotice = "The state of %NAME% holds more than any state read back: a host that saves it cannot restore it";
    constexpr const char* unreadablePresetNotice = "Could not read the preset file";
    constexpr const char* unnamedPresetNotice = "Could not load the preset %NAME%: its name cannot be a file name";
    constexpr const char* contentRescanBusyNotice = "The content rescan is still running";
    constexpr const char* outsidePackNotice = "Presets left outside their pack folder:";

    /** A standalone application object exists only in the standalone program. */
    bool isStandaloneProgram()
    {
        return juce::JUCEApplicationBase::isStandaloneApp();
    }

    juce::AudioProcessorListener::ChangeDetails allChanges()
    {
        return juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true).withParameterInfoChanged (true).withLatencyChanged (true).withNonParameterStateChanged (true);
    }

    /** A whole number from a file or a reply; fallback when it is missing or no whole number. */
    int wholeNumberOr (const juce::var& stored, int fallback)
    {
        return WholeNumber::read (stored, WholeNumber::refuse, WholeNumber::lowestInt + 1).value_or (fallback);
    }

    /** A price of nothing: the number 0, or text that is a written zero ("0", "0.00"). */
    bool isFreePrice (const juce::var& price)
    {
        if (price.isString())
        {
            const auto text = price.toString().trim();
            return text.containsChar ('0') && text.containsOnly ("0.");
        }

        return (price.isInt() || price.isInt64() || price.isDouble() || price.isBool()) && (double) price == 0.0;
    }

    /** The framework's ordering of two stored values, a missing one counting as 0. */
    bool isGreaterVersion (const juce::var& candidate, const juce::var& current)
    {
        return (candidate.isVoid() ? juce::var (0) : candidate) > (current.isVoid() ? juce::var (0) : current);
    }

    juce::String serviceAddress (const char* path)
    {
        return ServiceAddresses::serviceUrl (path).toString (false);
    }

    /** The preset a metadata or state tree names: its "name", else "preset_name", else the
        older "presetName". */
    juce::String presetNameIn (const juce::ValueTree& tree)
    {
        for (const auto& key : { PresetFile::nameKey, PresetFile::presetNameKey, PresetFile::olderPresetNameKey })
            if (const auto name = tree[key].toString(); name.isNotEmpty())
                return name;

        return {};
    }

    /** Whether a key of a preset's metadata holds its name, in any case. */
    bool isPresetNameKey (const juce::String& key)
    {
        for (const auto& nameKey : { PresetFile::nameKey, PresetFile::presetNameKey, PresetFile::olderPresetNameKey })
            if (key.equalsIgnoreCase (nameKey.toString()))
                return true;

        return false;
    }

    /** The pack a preset file gives the preset read from it, as the scan reads it; none when
        the file cannot be read. */
    std::optional<juce::String> packReadWith (const juce::File& file)
    {
        PresetFolderScan::FoundPreset preset;

        if (! PresetFolderScan::read (file, preset))
            return std::nullopt;

        return preset.attributes[PresetFile::packKey].toString();
    }
}

//==============================================================================
/** Restores a host state into its owner, away from the host's thread. Its owner hands it a tree
    of its own before each start and asks it to end through InternalPlugin::endRestorePass.
*/
class InternalPlugin::PlugLoadSave : public juce::Thread
{
public:
    explicit PlugLoadSave (InternalPlugin& ownerToUse)
        : juce::Thread ("Plug Load-Save Thread"),
          owner (ownerToUse)
    {
    }

    // Its owner has ended the pass by now; never JUCE's stopThread, which kills a late thread.
    ~PlugLoadSave() override
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    void run() override
    {
        if (mode == restoreModeOfLoadSave)
            owner.runRestorePass (tree, request);
        else
            owner.endLoad (request);
    }

    InternalPlugin& owner;
    juce::ValueTree tree;
    int mode = 0;
    int request = 0;
};

//==============================================================================
/** Hands the shared device manager's change messages to its owner through a guarded call. It
    leaves the device manager on the message thread, so it may outlive its owner until then: a
    processor deleted while the message thread is not dispatching leaves it behind there.
*/
class InternalPlugin::DeviceWatch : public juce::ChangeListener
{
public:
    explicit DeviceWatch (std::function<void()> onChangeToUse) : onChange (std::move (onChangeToUse))
    {
        sharedData->getAudioDeviceManager().addChangeListener (this);
    }

    ~DeviceWatch() override { sharedData->getAudioDeviceManager().removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { onChange(); }

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::function<void()> onChange;
};

/** Hands the web client's change messages to its owner until the owner's posted calls stop. */
class InternalPlugin::WebClientWatch : public juce::ChangeListener
{
public:
    explicit WebClientWatch (std::function<void (juce::ChangeBroadcaster*)> onChangeToUse) : onChange (std::move (onChangeToUse)) {}

    void changeListenerCallback (juce::ChangeBroadcaster* source) override { onChange (source); }

private:
    std::function<void (juce::ChangeBroadcaster*)> onChange;
};

//==============================================================================
/** Runs the preset scan: waits for the library to be read, then reads the preset folder. */
class InternalPlugin::PresetSearcher : public juce::Thread
{
public:
    explicit PresetSearcher (InternalPlugin& ownerToUse)
        : juce::Thread ("Preset Searching"),
          owner (ownerToUse)
    {
    }

    // The scan asks to end between files; killed, it could leave a preset half moved.
    ~PresetSearcher() override { finish(); }

    void finish()
    {
        signalThreadShouldExit();
        waitForThreadToExit (-1);
    }

    /** Starts a scan of folder, unless one runs: that request is dropped. Any thread. */
    void request (const juce::File& folder, const juce::String& processorName)
    {
        const juce::ScopedLock sl (requestLock);

        if (isThreadRunning())
            return;

        // Written only while no scan runs, read only by the scan.
        scanFolder = folder;
        scanName = processorName;
        startThread();
    }

    void run() override { owner.runPresetScan (scanFolder, scanName); }

private:
    InternalPlugin& owner;
    juce::CriticalSection requestLock;
    juce::File scanFolder;
    juce::String scanName;
};

//==============================================================================
InternalPlugin::InternalPlugin (const juce::AudioProcessor::BusesProperties& buses)
    : juce::AudioPluginInstance (buses)
{
    midiCollector.reset (44100.0);
    loadSaveThread = std::make_unique<PlugLoadSave> (*this);
    presetSearcher = std::make_unique<PresetSearcher> (*this);

    // Listeners belong to the message thread. A host may construct elsewhere: then they are
    // added there once the whole processor exists (finishCreation), never from here, where the
    // subclass is still being built.
    if (MessageThread::isCurrent())
        startListening();
}

InternalPlugin::~InternalPlugin()
{
    // First, so that no posted call starts a restore pass or a job into what is being destroyed.
    messageThreadCalls.cancel();
    stopContentRescan();
    stopLoadSave();
    presetSearcher->finish();

    // A host may delete on its own thread: the message thread is held between its messages
    // while this processor leaves its listener lists and its trees.
    const MessageThread::Hold messageThreadHeld;
    releaseEditor (messageThreadHeld);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* object = getParamValueObject (i))
            object->value.removeListener (this);

    if (prepared)
        saveSettingsFile();

    // Here, while the message thread is held: after the destructor the module may shut down.
    notices.closeAll (messageThreadHeld.isHeld());
    stopListening (messageThreadHeld);
    webClient = nullptr;

    // Shared with the library's trees and the screens' copies, which the message thread uses.
    metaTree = {};
    metaForSaves = {};
    stateTree = {};
    presetsTree = {};
    packsTree = {};
    settingsTree = {};

    // The subclass owns the parameters.
    params.clearQuick (false);

    // Last, still holding the message thread: after the last instance the module may shut down.
    windowsUser.end (messageThreadHeld.isHeld());
}

void InternalPlugin::releaseEditor (const MessageThread::Hold& messageThreadHeld)
{
    if (messageThreadHeld.isHeld())
    {
        if (auto* editor = dynamic_cast<AP_Editor*> (getActiveEditor()))
            editor->processorEnding();
    }
    else if (auto* editor = getActiveEditor())
    {
        // The message thread is stuck, maybe inside the editor: the editor finds the lifetime
        // ended when it goes on, and lets go without reaching this processor.
        editorOutlives = true;
        editorBeingDeleted (editor);
    }

    // A use of the editor's under way ends first: past it, nothing of the editor's reaches
    // this processor.
    lifetime.end (MessageThread::Hold::defaultBoundMilliseconds);
}

void InternalPlugin::keepForEditor (std::shared_ptr<void> things)
{
    if (editorOutlives)
        lifetime.keep (std::move (things));
}

void InternalPlugin::startListening()
{
    jassert (MessageThread::isCurrent());

    if (std::exchange (listening, true))
        return;

    webClientWatch = std::make_unique<WebClientWatch> ([this] (juce::ChangeBroadcaster* source) {
        messageThreadCalls.run ([this, source] { changeListenerCallback (source); });
    });
    webClient->addChangeListener (webClientWatch.get());
    webClient->downloader.addChangeListener (webClientWatch.get());

    {
        // A host thread may be handing a state over meanwhile, which replaces stateTree.
        const juce::ScopedLock sl (stateLock);
        metaTree.addListener (this);
        stateTree.addListener (this);
    }

    deviceWatch = std::make_unique<DeviceWatch> (guarded ([this] { changeListenerCallback (&sharedData->getAudioDeviceManager()); }));
    apiUserData = sharedData->userData;
    metaTreeChanged();
}

void InternalPlugin::stopListening (const MessageThread::Hold& messageThreadHeld)
{
    if (! std::exchange (listening, false))
        return;

    if (messageThreadHeld.isHeld())
    {
        deviceWatch = nullptr;
        webClient->removeChangeListener (webClientWatch.get());
        webClient->downloader.removeChangeListener (webClientWatch.get());
    }
    else
    {
        // The message thread is not dispatching: the web client's broadcasters go with this
        // processor, and the device watch, which calls nothing of it any more, leaves the device
        // manager there once it goes on.
        MessageThread::run ([watch = std::shared_ptr<DeviceWatch> (std::move (deviceWatch))] {});
    }

    const juce::ScopedLock sl (stateLock);
    metaTree.removeListener (this);
    stateTree.removeListener (this);
}

//==============================================================================
void InternalPlugin::finishCreation()
{
    // A registered parameter belongs to the host-parameter tree from then on, which deletes it.
    const auto numRegistered = getParameters().size();

    for (int i = numRegistered; i < getNumParams(); ++i)
        if (auto* param = getParam (i); param != nullptr && ! getParameters().contains (param))
            juce::AudioProcessor::addParameter (param);

    // A VST3 host reads the program list once, as it sets the instance up: the programs are named
    // after the preset files, so they are known before the scan has read any of them.
    {
        const auto names = PresetFolderScan::listNames (getPluginPresetFolder());
        const juce::ScopedLock sl (programNamesLock);
        PresetFolderScan::addProgramNames (names, programNames);
        numListedPrograms = programNames.size();
        numProgramsTheHostRead = juce::jmax (1, programNames.size());
    }

    // JUCE's VST3 client shows such a host the first program from the start (its program
    // parameter has no value for "none"): a fresh instance plays the preset it starts with,
    // or that first program, so what the host shows plays. A state or a program chosen first
    // wins.
    if (wrapperType == wrapperType_VST3 && getProgramNames().size() > 1)
        messageThreadCalls.post ([this] {
            if (restoreRequests.load() == 0 && getCurrentPresetIndex() < 0 && ! awaitedPreset.has_value())
                startWithDefaultPreset();
        });

    // The VST3 client calls the factory on a host thread: only the published e-mail is read here,
    // and the account request, which reads the user data tree, is made on the message thread.
    const auto email = MySharedData::getPublishedUserEmail();

    // The processor is whole now: a host that made it on its own thread has it listen from here.
    MessageThread::run (messageThreadCalls.guarded ([this] { startListening(); }));

    if (email.isNotEmpty() && email != MySharedData::placeholderEmail && ! userInfoRequested.exchange (true))
        MessageThread::run (messageThreadCalls.guarded ([this] { refreshUserInfo(); }));
}

void InternalPlugin::refreshUserInfo()
{
    const auto email = sharedData->getUserEmail();

    if (email.isEmpty() || email == MySharedData::placeholderEmail)
        return;

    // The reply carries the sign-in it was asked in: one that comes after a sign-out is dropped.
    if (! sharedData->userData.hasProperty (MySharedData::userIdKey))
        webClient->getUserInfo (email, false, sharedData->getAccountSession());
}

bool InternalPlugin::startContentRescan (int mode)
{
    if (isContentRescanRunning())
    {
        showNotice (contentRescanBusyNotice);
        return false;
    }

    contentScanner = std::make_unique<Preset_Scanner> (this);
    contentScanner->mode = mode;
    contentScanner->startThread();
    return true;
}

bool InternalPlugin::isContentRescanRunning() const
{
    return contentScanner != nullptr && contentScanner->isThreadRunning();
}

void InternalPlugin::stopContentRescan()
{
    // The job stops between its steps or waits; it is never killed.
    if (contentScanner != nullptr)
        contentScanner->stopThread (-1);

    contentScanner = nullptr;
}

void InternalPlugin::markPrepared()
{
    prepared = true;
    loadSettingsOnce();
}

void InternalPlugin::loadSettingsOnce()
{
    if (prepared && ! settingsLoaded.exchange (true))
    {
        loadSettingsFile();
        sendChangeMessage();
    }
}

bool InternalPlugin::isLoading()
{
    return loadPending.load() || loadSaveThread->isThreadRunning();
}

juce::Component* InternalPlugin::createDebugComponent()
{
    sharedData->debugMode = true;
    return nullptr;
}

juce::AudioProcessorEditor* InternalPlugin::createEditor()
{
    return new AP_Editor (createMainComponent(), this);
}

//==============================================================================
void InternalPlugin::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    midiCollector.reset (sampleRate);

    // The audio thread copies into these and never grows them in steady state.
    learnFeedback.ensureSize (reservedFeedbackBytes);

    prepareInstrument (sampleRate, maximumBlockSize);
}

void InternalPlugin::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    juce::AudioPluginInstance::setPlayHead (newPlayHead);
    currentPlayHead.exchange (newPlayHead);
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAnyBlock (buffer, midi, false);
}

void InternalPlugin::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAnyBlock (buffer, midi, true);
}

void InternalPlugin::processAnyBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();
    const auto numSamples = buffer.getNumSamples();
    auto* head = currentPlayHead.load();

    // Nothing but the instrument's notes may leave: incoming MIDI does not pass through.
    if (head == nullptr)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    if (prepared)
    {
        midiCollector.removeNextBlockOfMessages (midi, numSamples, deviceMidiBytesPerBlock);

        if (! presetRefreshDone.load() && ! isBusy())
            presetRefreshRelay.raise();

        if (auto* transport = dynamic_cast<CustomPlayHead*> (head); transport != nullptr && isStandaloneProgram())
            transport->advance (buffer, midi);

        copyPlayHeadPosition();
    }

    // The learners only read the block, so it needs no copy of its own.
    processControlInput (numSamples, midi);

    if (bypassed)
        silenceInstrument (buffer, midi);
    else
        renderInstrument (buffer, midi);

    meterOutput (midi);

    if (auto* port = midiOutputTarget.load(); port != nullptr && ! midi.isEmpty())
        port->sendBlockOfMessages (midi, juce::Time::getMillisecondCounterHiRes(), getSampleRate());

    const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    const auto sampleRate = getSampleRate();

    if (numSamples > 64 && sampleRate > 0.0)
        cpuLoad.exchange ((float) (seconds / (numSamples / sampleRate)));
}

void InternalPlugin::copyPlayHeadPosition() noexcept
{
    auto* head = currentPlayHead.load();

    // The standalone transport reports the shared position itself: copying it onto itself could
    // only lose a tempo the message thread sets meanwhile.
    if (head == nullptr || dynamic_cast<CustomPlayHead*> (head) != nullptr)
        return;

    if (const auto position = head->getPosition())
        sharedData->position.set (*position);
}

float InternalPlugin::getMidiLevel (const juce::MidiMessage& message) noexcept
{
    return getMidiLevel (message.getRawData());
}

float InternalPlugin::getMidiLevel (const juce::uint8* raw) noexcept
{
    switch (raw[0] & 0xf0)
    {
        case 0x90:
            return raw[2] != 0 ? (float) raw[2] * (1.0f / 127.0f) : -1.0f;
        case 0xa0:
        case 0xb0:
            return (float) raw[2] / 127.0f;
        case 0xe0:
            return (float) (raw[2] * 128 + raw[1]) / 16129.0f;
        default:
            return -1.0f;
    }
}

void InternalPlugin::meterBlock (const juce::MidiBuffer& midi, std::atomic<double>& level, RecentMidiMessages* recent)
{
    auto current = level.load (std::memory_order_relaxed);

    if (midi.isEmpty())
    {
        if (current > 0.0)
        {
            current *= 0.9;
            level.store (current < 0.1 ? 0.0 : current, std::memory_order_relaxed);
        }

        return;
    }

    auto blockLevel = 0.0;

    for (const auto metadata : midi)
    {
        // Longer messages (system exclusive) carry no level; copying them would allocate. The
        // level is read from the bytes: only a kept message becomes a juce::MidiMessage.
        if (! isShortMidiMessage (metadata.data, metadata.numBytes))
            continue;

        const auto eventLevel = getMidiLevel (metadata.data);

        if (eventLevel < 0.0f)
            continue;

        blockLevel = (double) eventLevel;

        if (recent != nullptr)
            recent->add (metadata.getMessage());
    }

    current = blockLevel > current ? blockLevel : current * 0.9 + blockLevel * 0.1;
    level.store (current < 0.05 ? 0.0 : current, std::memory_order_relaxed);
}

void InternalPlugin::meterOutput (const juce::MidiBuffer& midi)
{
    meterBlock (midi, outputMidiLevel, prepared ? &sharedData->recentMidiOutput : nullptr);
}

void InternalPlugin::processControlInput (int numSamples, const juce::MidiBuffer& midi)
{
    meterBlock (midi, inputMidiLevel, nullptr);

    const auto numHostParameters = getParameters().size();

    if (! midi.isEmpty())
    {
        for (int k = 0; k < numHostParameters; ++k)
        {
            if (auto* param = getParam (k))
            {
                learnFeedback.clear();
                param->processMidi (midi, learnFeedback, {});
            }
        }

        learnFeedback.clear();
    }

    for (int k = 0; k < numHostParameters; ++k)
        if (auto* object = getParamValueObject (k); object != nullptr && object->isAutomatorEnabled())
            object->getAutomator()->advance (numSamples, currentPlayHead.load());
}

bool InternalPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet(), output = layouts.getMainOutputChannelSet();

    return input.size() <= 2 && output.size() <= 2 && input == output && input.size() >= 1;
}

void InternalPlugin::fillInPluginDescription (juce::PluginDescription& description) const
{
    description.name = getName();
    description.descriptiveName = getName();
    description.fileOrIdentifier = getName();
    description.pluginFormatName = "custom";
    description.category = "Native";
    description.manufacturerName = manufacturerName;
    description.version = versionString;
    description.uniqueId = pluginId;
    description.lastFileModTime = juce::Time (0);
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
    description.isInstrument = getTotalNumInputChannels() == 0;
}

//==============================================================================
void InternalPlugin::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    midiCollector.addMessageToQueue (message);
}

void InternalPlugin::syncMidiInputs()
{
    if (isStandaloneProgram())
        return;

    auto& devices = sharedData->getAudioDeviceManager();

    for (const auto& input : MidiDevices::get().getInputs())
    {
        if (devices.isMidiInputDeviceEnabled (input.identifier))
            devices.addMidiInputDeviceCallback (input.identifier, this);
        else
            devices.removeMidiInputDeviceCallback (input.identifier, this);
    }
}

std::unique_ptr<MidiOutputPort> InternalPlugin::setMidiOutputPort (std::unique_ptr<MidiOutputPort> port)
{
    const juce::ScopedLock sl (getCallbackLock());
    midiOutputTarget = port.get();
    std::swap (midiOutputPort, port);
    return port;
}

void InternalPlugin::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &sharedData->getAudioDeviceManager())
        syncMidiInputs();
    else if (source == webClient.get())
        handleApiReplies();
}

//==============================================================================
// Host state, the load-save thread and the MIDI-map file.

namespace
{
    // JUCE's binary XML form of a host state: a magic number, the text's length, the text.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderSize = 8;

    /** The XML of a host-state blob, or none when the bytes are not one whole. JUCE's own reader
        takes a cut text for a shorter one, parses what is left of the XML leniently, asserts on a
        character cut in two, and ends the text at a zero byte or its overlong forms: each of these
        would restore a part of the state and reset the rest, so the length is checked here (and
        bounded) and the text read by CheckedXml.
    */
    std::unique_ptr<juce::XmlElement> readBinaryXml (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= binaryXmlHeaderSize || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return {};

        const auto* text = static_cast<const char*> (data) + binaryXmlHeaderSize;
        auto length = (int) juce::ByteOrder::littleEndianInt (text - 4);

        if (length <= 0 || length > sizeInBytes - binaryXmlHeaderSize || length > InternalPlugin::maxStateBytes + 1)
            return {};

        // A length that also counts the text's terminating zero, as JUCE's reader takes it.
        if (text[length - 1] == 0)
            --length;

        return CheckedXml::parse (text, (size_t) length);
    }

    /** The tree of a host-state blob; invalid when the bytes are no whole state. */
    juce::ValueTree readStateTree (const void* data, int sizeInBytes)
    {
        const auto xml = readBinaryXml (data, sizeInBytes);
        return xml != nullptr ? CheckedXml::toTree (*xml) : juce::ValueTree();
    }

    /** A host state's text, as the binary form holds it. */
    void writeStateText (juce::MemoryOutputStream& text, const juce::XmlElement& state)
    {
        text.reset();
        CheckedXmlWriter::write (text, state, juce::XmlElement::TextFormat().singleLine());
    }

    bool readsBackAsState (const juce::XmlElement& state)
    {
        juce::MemoryOutputStream text;
        writeStateText (text, state);
        return CheckedXml::readsBack (text.getData(), text.getDataSize(), InternalPlugin::maxStateBytes);
    }

    /** Leaves out of a host state that its reader would refuse the fewest, largest parts of the
        preset's metadata (what a restore takes as metadata: the root's attributes but the name,
        group and version, and its asset), so that it reads back; false, and the state as it was,
        when even without any metadata it would not. */
    bool leaveOutMetadataThatDoesNotFit (juce::XmlElement& state)
    {
        static const juce::Identifier keptInEveryState[] { PresetFile::nameKey, PresetFile::presetNameKey, PresetFile::presetGroupKey, stateVersionKey };
        juce::StringArray attributes;
        juce::Array<size_t> sizes;

        for (int i = 0; i < state.getNumAttributes(); ++i)
        {
            const auto name = state.getAttributeName (i);

            // Compared as text: a name from outside is never made an identifier here.
            const auto isKept = std::any_of (std::begin (keptInEveryState), std::end (keptInEveryState), [&name] (const juce::Identifier& key) { return key.toString() == name; });

            if (! isKept)
            {
                attributes.add (name);
                sizes.add (name.getNumBytesAsUTF8() + state.getAttributeValue (i).getNumBytesAsUTF8());
            }
        }

        const auto assetTag = PresetFile::assetType.toString();

        for (auto* asset : state.getChildWithTagNameIterator (assetTag))
            sizes.add (CheckedXmlWriter::toString (*asset, juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8());

        // Parts are numbered attributes first, then assets.
        const auto without = [&] (const juce::Array<int>& leftOut) {
            auto copy = std::make_unique<juce::XmlElement> (state);
            juce::Array<juce::XmlElement*> assets;

            for (auto* asset : copy->getChildWithTagNameIterator (assetTag))
                assets.add (asset);

            for (const auto part : leftOut)
            {
                if (part < attributes.size())
                    copy->removeAttribute (attributes[part]);
                else
                    copy->removeChildElement (assets[part - attributes.size()], true);
            }

            return copy;
        };

        const auto leftOut = LeftOutToFit::largestFirst (sizes, [&] (const juce::Array<int>& parts) { return readsBackAsState (*without (parts)); });

        if (! leftOut.has_value())
            return false;

        state = *without (*leftOut);
        return true;
    }

    /** Whether the version that wrote the state is newer than this one, part by part ("6.10" is
        newer than "6.9"). A state without the writer's version (an older one) is not newer. */
    bool isFromNewerVersion (const juce::ValueTree& state)
    {
        if (! state.hasProperty (stateVersionKey))
            return false;

        auto written = juce::StringArray::fromTokens (state[stateVersionKey].toString(), ".", {});
        auto ours = juce::StringArray::fromTokens (InternalPlugin::versionString, ".", {});

        for (int i = 0; i < juce::jmax (written.size(), ours.size()); ++i)
        {
            const auto part = [] (const juce::StringArray& parts, int index) {
                return WholeNumber::read (parts[index], WholeNumber::clamp, 0).value_or (0);
            };

            if (part (written, i) != part (ours, i))
                return part (written, i) > part (ours, i);
        }

        return false;
    }

    /** What stands where the MIDI-map file goes and is no readable map (a folder, a broken file)
        may be the user's: it is renamed to a free name beside it, never deleted.
    */
    bool makeRoomForMidiMap (const juce::File& target)
    {
        if (! target.isDirectory() && ValueTreeFile::read (target).mayBeReplaced())
            return true;

        const auto aside = target.getParentDirectory().getNonexistentChildFile (target.getFileName() + " moved aside", {}, true);
        return target.moveFileTo (aside);
    }
}

juce::Identifier InternalPlugin::getStateType() const
{
    return toLegalIdentifier (getName());
}

void InternalPlugin::setDirty (bool isDirty)
{
    changeMetaTree ([this, isDirty] {
        if (metaTree.isValid())
            metaTree.setProperty (dirtyKey, isDirty, nullptr);
    });
}

void InternalPlugin::resetStateTrees()
{
    // Assigned, so that the listeners stay with the members.
    changeMetaTree ([this] {
        metaTree = juce::ValueTree (metaType);
        stateTree = juce::ValueTree (stateType);
    });
}

void InternalPlugin::setMetaTree (const juce::ValueTree& tree)
{
    // A save on a host thread reads the copy, under the same lock, so the name it returns is
    // renewed in one step with the state it saves. Also before the listeners are attached.
    changeMetaTree ([this, &tree] { metaTree = tree; });
}

void InternalPlugin::changeMetaTree (const std::function<void()>& change)
{
    const juce::ScopedLock sl (stateLock);
    const auto copiesBefore = metaCopies;
    change();

    // The tree's listener has renewed the copy for a change it heard.
    if (metaCopies == copiesBefore)
        copyMetaForSaves();
}

std::unique_ptr<juce::XmlElement> InternalPlugin::createStateXml()
{
    // One snapshot under stateLock, so no program change or restore starts between the check
    // and the copy. A restore under way is never stopped here: the host gets back the state it
    // handed over, and the pass still applies it.
    const juce::ScopedLock sl (stateLock);

    if (loadPending)
    {
        // A program change that has not handed its state over yet has emptied the trees.
        const auto& pending = stateTree.hasType (getStateType()) ? stateTree : playedBeforeProgramChange;
        return xmlOfState (pending);
    }

    // Never interleaved with a pass's apply: a state is read whole.
    const juce::ScopedLock applying (restoreLock);
    return xmlOfState (createPlayedState());
}

std::unique_ptr<juce::XmlElement> InternalPlugin::xmlOfState (const juce::ValueTree& state)
{
    int leftOut = 0;
    auto xml = CheckedXmlWriter::fromTree (state, leftOut);
    tellOnce (namesLeftOutTold, leftOut > 0, namesLeftOutNotice);
    return xml;
}

void InternalPlugin::tellOnce (std::atomic<bool>& told, bool happened, const char* notice)
{
    if (happened && ! told.exchange (true))
        showNotice (juce::String (notice).replace ("%NAME%", getName()));
}

juce::ValueTree InternalPlugin::createPlayedState()
{
    juce::ValueTree state (getStateType());
    state.copyPropertiesAndChildrenFrom (metaForSaves, nullptr);

    auto name = metaForSaves[PresetFile::nameKey].toString();

    if (name.isEmpty())
        name = metaForSaves[PresetFile::presetNameKey].toString();

    state.setProperty (PresetFile::nameKey, name, nullptr);
    state.setProperty (PresetFile::presetNameKey, name, nullptr);
    state.setProperty (PresetFile::presetGroupKey, metaForSaves[PresetFile::presetGroupKey].toString(), nullptr);
    state.setProperty (stateVersionKey, versionString, nullptr);

    for (int i = 0; i < getNumParams(); ++i)
        getParam (i)->writeState (state);

    saveExtraState (state);
    keepUnknownChildren (state);
    return state;
}

void InternalPlugin::keepUnknownChildren (juce::ValueTree& state) const
{
    // What a newer version stored beside the parts this one writes goes back as it came, so a
    // project that passes through this version loses nothing. Metadata children come from metaTree.

    for (const auto& child : stateTree)
        if (! child.hasType (PresetFile::assetType) && ! state.getChildWithName (child.getType()).isValid())
            state.appendChild (child.createCopy(), nullptr);
}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    const auto xml = createStateXml();

    if (xml == nullptr)
        return;

    // The framework's binary form, as copyXmlToBinary writes it: its writer stays out.
    juce::MemoryOutputStream text;
    writeStateText (text, *xml);
    auto readsBack = CheckedXml::readsBack (text.getData(), text.getDataSize(), maxStateBytes);

    // A host saves whatever it is given, and a session must reopen with its sound: what of the
    // preset's metadata keeps the state from reading back is left out, never the sound or name.
    if (! readsBack && leaveOutMetadataThatDoesNotFit (*xml))
    {
        writeStateText (text, *xml);
        readsBack = true;
        tellOnce (metadataLeftOutTold, true, metadataLeftOutNotice);
    }

    const auto length = text.getDataSize();

    juce::MemoryOutputStream out (destData, false);
    out.writeInt ((int) binaryXmlMagic);
    out.writeInt ((int) length);
    out.write (text.getData(), length);
    out.writeByte (0);

    // A state its reader would refuse even so is told of now.
    const auto tooLarge = length > (size_t) maxStateBytes;
    tellOnce (stateTooLargeTold, ! readsBack, tooLarge ? stateTooLargeNotice : stateBeyondReaderNotice);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    applyStateInformation (data, sizeInBytes);
}

InternalPlugin::StateResult InternalPlugin::applyStateInformation (const void* data, int sizeInBytes)
{
    return applyStateTree (readStateTree (data, sizeInBytes), sizeInBytes > 0, StateOrigin::host);
}

InternalPlugin::StateResult InternalPlugin::applyStateTree (const juce::ValueTree& tree, bool anyBytes, StateOrigin origin, std::optional<int> programChange)
{
    if (! foldersMigrated.exchange (true))
        migrateOldLayout();

    // A state it cannot use changes nothing, not even a restore handed over before it.
    const auto result = restoreTree (tree, origin, programChange);

    // An empty state is no state at all: nothing to tell.
    if (anyBytes)
    {
        if (result == StateResult::unreadable)
            showNotice ("The saved state of " + getName() + " could not be read; the current settings are kept.");
        else if (result == StateResult::notOurs)
            showNotice ("The saved state is not one of " + getName() + "; the current settings are kept.");
        else if (result == StateResult::newerVersion)
            showNotice ("A newer version of " + getName() + " saved this state; what this version does not know is kept as it is.");
    }

    return result;
}

InternalPlugin::StateResult InternalPlugin::restoreState (const juce::XmlElement& xml)
{
    return restoreTree (CheckedXml::toTree (xml), StateOrigin::host);
}

InternalPlugin::StateResult InternalPlugin::restoreTree (const juce::ValueTree& tree, StateOrigin origin, std::optional<int> programChange)
{
    // The host's own calls around its state (JUCE's VST3 client reads the current program into
    // its program parameter as it hands a state over) meet a program the parameter can hold.
    if (origin == StateOrigin::host)
        noPresetAnswer = NoPresetAnswer::firstProgramUntilRestored;

    const auto refused = [this, origin] (StateResult result) {
        // Once the host's call has returned.
        if (origin == StateOrigin::host)
            messageThreadCalls.post ([this] { endHostStateAnswer(); });

        return result;
    };

    if (! tree.isValid())
        return refused (StateResult::unreadable);

    // Restoring another processor's state would reset every parameter to its default.
    if (! tree.hasType (getStateType()))
        return refused (StateResult::notOurs);

    int request = 0;

    // A program the host wanted before it handed this state over is replaced by it.
    if (origin == StateOrigin::host)
        wantedProgram.store (noProgramWanted, std::memory_order_release);

    {
        const juce::ScopedLock sl (stateLock);

        // A host's state handed over on its thread while the program's file was read is newer.
        if (programChange.has_value() && *programChange != restoreRequests.load())
            return StateResult::replaced;

        stateTree = tree;
        request = ++restoreRequests;
        loadPending = true;

        // Again here: a choice of no program that ended under this lock before it is older.
        if (origin == StateOrigin::host)
            noPresetAnswer = NoPresetAnswer::firstProgramUntilRestored;

        if (origin == StateOrigin::programChosenByHost)
            quietRestoreRequest = request;

        // Whatever program was being loaded, this state replaces it: choosing that program
        // again is a change, unless the state names it. A state that names a program is that
        // program, changed: choosing it is no change, and loading its file would lose the change.
        if (origin == StateOrigin::host)
        {
            const auto named = indexOfProgram (presetNameIn (tree));
            currentProgram = named >= 0 ? named : noProgramWanted;
        }
    }

    presetRefreshDone = true;

    // Hosts restore on any thread. The metadata is the message thread's, and the pass is started
    // from there: the stored preset's metadata first (ownership is never taken from it).
    MessageThread::run (messageThreadCalls.guarded ([this, tree, origin, request] {
        // A program change or restore requested since has replaced this one.
        if (request != restoreRequests.load())
            return;

        if (origin == StateOrigin::host)
            takeHostMetadata (tree);
        else
            checkPresetAssets (tree, MetadataSource::storedPreset);

        if (const auto asset = tree.getChildWithName (PresetFile::assetType); asset.isValid())
            applyAssetInfo (asset, MetadataSource::storedPreset);

        startRestorePass();
    }));

    return isFromNewerVersion (tree) ? StateResult::newerVersion : StateResult::restoring;
}

void InternalPlugin::takeHostMetadata (const juce::ValueTree& state)
{
    auto name = state[PresetFile::nameKey].toString();

    if (name.isEmpty())
        name = state[PresetFile::presetNameKey].toString();

    // The library's entry of the preset the state names stays as its file has it (only its
    // assets are refreshed); any other state's metadata is a tree of its own, so no entry is
    // renamed or added for a file that was never read.
    if (const auto entry = name.isEmpty() ? juce::ValueTree() : PresetFolderScan::entryPlayed (presetsTree, name, getPluginPresetFolder()); entry.isValid())
    {
        setMetaTree (entry);
        return;
    }

    setMetaTree (juce::ValueTree (metaType));
    checkPresetAssets (state, MetadataSource::storedPreset);
}

void InternalPlugin::startRestorePass()
{
    // A running pass never waits for this thread, so this ends; only then is the next tree
    // handed over.
    loadSaveThread->waitForThreadToExit (-1);

    const juce::ScopedLock sl (stateLock);

    // The trees were reset since the request (a program change): there is nothing to restore.
    if (! stateTree.hasType (getStateType()))
        return;

    loadPending = true;
    loadSaveThread->mode = restoreModeOfLoadSave;
    loadSaveThread->tree = stateTree.createCopy();
    loadSaveThread->request = restoreRequests.load();
    loadSaveThread->startThread();
}

void InternalPlugin::runRestorePass (juce::ValueTree tree, int request)
{
    auto applied = false;

    {
        const juce::ScopedLock sl (restoreLock);

        if (! juce::Thread::currentThreadShouldExit())
        {
            for (int i = 0; i < getNumParams(); ++i)
                getParam (i)->readState (tree);

            restoreExtraState (tree);
            applied = true;
        }
    }

    if (! applied)
    {
        endLoad (request);
        return;
    }

    if (! juce::Thread::currentThreadShouldExit() && prepared && ! settingsLoaded.exchange (true))
    {
        loadSettingsFile();
        sendChangeMessage();
    }

    // The metadata and the host's listeners belong to the message thread: the restore ends there.
    messageThreadCalls.post ([this, request] { finishRestore (request); });
}

void InternalPlugin::finishRestore (int request)
{
    // A program change or restore requested since has replaced this one.
    if (request != restoreRequests.load())
        return;

    endHostStateAnswer();
    setDirty (false);
    endLoad (request);
    sendChangeMessage();

    // The host hears of the restore whichever thread handed it over, except of a program it
    // chose itself; the plug-in's own listeners hear of every one.
    announceChange (request != quietRestoreRequest.load());
}

void InternalPlugin::endHostStateAnswer()
{
    auto restoring = NoPresetAnswer::firstProgramUntilRestored;
    noPresetAnswer.compare_exchange_strong (restoring, NoPresetAnswer::noProgram);
}

void InternalPlugin::announceChange (bool tellHost)
{
    // Posted, so the host hears of it only once its own call into the plug-in has returned (a
    // host called back from inside it may wait for itself), and only on its own message thread:
    // a Linux VST3 host without an editor has not lent the module its thread.
    messageThreadCalls.post ([this, tellHost] {
        if (tellHost && MessageThread::isHostsOwn())
        {
            // Reaches the plug-in's own listeners too, which are the processor's as well.
            announcingToHost = true;
            updateHostDisplay (allChanges());
            announcingToHost = false;
            return;
        }

        ownListeners.call ([this] (juce::AudioProcessorListener& listener) { listener.audioProcessorChanged (this, allChanges()); });
    });
}

void InternalPlugin::addOwnListener (juce::AudioProcessorListener* listener)
{
    addListener (listener);
    ownListeners.add (listener);
}

void InternalPlugin::removeOwnListener (juce::AudioProcessorListener* listener)
{
    ownListeners.remove (listener);
    removeListener (listener);
}

bool InternalPlugin::endLoad (int request)
{
    // A restore requested since keeps its mark until its own pass ends; a host hands its state
    // over under this lock, so none comes between the look and the change.
    const juce::ScopedLock sl (stateLock);

    if (request != restoreRequests.load())
        return false;

    loadPending = false;
    return true;
}

void InternalPlugin::endRestorePass()
{
    {
        // Never inside an apply: the pass sees the request at its next step.
        const juce::ScopedLock sl (restoreLock);
        loadSaveThread->signalThreadShouldExit();
    }

    // No time-out: the pass waits for no other thread, and a killed pass would leave its locks
    // and files in whatever state it held them.
    loadSaveThread->waitForThreadToExit (-1);
}

void InternalPlugin::stopLoadSave()
{
    if (loadSaveThread->isThreadRunning())
    {
        endRestorePass();
        loadPending = false;
    }
}

void InternalPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (isPartOfMetaTree (tree))
        metaTreeChanged();

    if (isLoading() || isSaving())
        return;

    for (int i = 0; i < getNumParams(); ++i)
    {
        auto* param = getParam (i);

        if (param->getIdentifier() != property)
            continue;

        if (param->isMetaParameter())
            return;

        setDirty (true);
    }
}

void InternalPlugin::migrateOldLayout()
{
    OlderLayoutMigration::run (getName(), commonBaseFolder, presetsFolder, downloadsFolder);
}

//==============================================================================
void InternalPlugin::loadSettingsFile()
{
    if (! foldersMigrated.exchange (true))
        migrateOldLayout();

    // Only the file is read here, on whichever thread calls: the parameters bind their learners
    // to the tree on the message thread, where learning writes into it.
    auto stored = sharedData->readMidiMapFile (getName());
    MessageThread::run (messageThreadCalls.guarded ([this, stored] { applySettings (stored); }));
}

void InternalPlugin::applySettings (juce::ValueTree stored)
{
    settingsTree = stored.isValid() ? stored : juce::ValueTree ("settings");
    settingsTree.setProperty (pluginNameKey, getName(), nullptr);
    loadParamSettings (settingsTree);
}

void InternalPlugin::saveSettingsFile()
{
    if (! settingsTree.hasProperty (pluginNameKey))
        return;

    saveParamSettings (settingsTree);

    // The name the map was read under: the destructor saves too, when getName is gone with the subclass.
    const auto name = settingsTree[pluginNameKey].toString();
    const auto target = SafeFileName::inside (midiMapsFolder, name);

    if (target == juce::File() || ! makeRoomForMidiMap (target) || ! ValueTreeFile::write (target, settingsTree, ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse))
        showNotice ("The MIDI maps of " + name + " could not be saved.");
}

//==============================================================================
// Preset files and programs

juce::File InternalPlugin::getPluginPresetFolder() const
{
    return presetsFolder.getChildFile (getName());
}

juce::StringArray InternalPlugin::getProgramNames() const
{
    const juce::ScopedLock sl (programNamesLock);
    return programNames;
}

int InternalPlugin::indexOfProgram (const juce::String& name) const
{
    if (name.isEmpty())
        return -1;

    // Names that differ only in case are programs of their own.
    const juce::ScopedLock sl (programNamesLock);

    if (const auto exact = programNames.indexOf (name); exact >= 0)
        return exact;

    return programNames.indexOf (name, true);
}

juce::String InternalPlugin::programNameAt (int index) const
{
    const juce::ScopedLock sl (programNamesLock);
    return programNames[index];
}

int InternalPlugin::getNumPrograms()
{
    if (! presetsScanned.exchange (true))
        scanPresets();

    const juce::ScopedLock sl (programNamesLock);
    return juce::jmax (1, programNames.size());
}

void InternalPlugin::metaTreeChanged()
{
    refreshProgramSnapshot();

    const juce::ScopedLock sl (stateLock);
    copyMetaForSaves();
}

void InternalPlugin::copyMetaForSaves()
{
    metaForSaves = metaTree.createCopy();
    ++metaCopies;
}

void InternalPlugin::refreshProgramSnapshot()
{
    ProgramSnapshot snapshot;

    if (metaTree.isValid())
    {
        snapshot.metaName = metaTree[PresetFile::nameKey].toString();
        snapshot.name = presetNameIn (metaTree);
        snapshot.dirty = (bool) metaTree.getProperty (dirtyKey, false);
    }

    const juce::ScopedLock sl (programNamesLock);
    programSnapshot = snapshot;
}

InternalPlugin::ProgramSnapshot InternalPlugin::getProgramSnapshot() const
{
    const juce::ScopedLock sl (programNamesLock);
    return programSnapshot;
}

int InternalPlugin::getCurrentPresetIndex() const
{
    return indexOfProgram (getProgramSnapshot().name);
}

int InternalPlugin::getCurrentProgram()
{
    // While a program loads, or a state that names one restores, that program: from the moment
    // it was asked for, not once the message thread has taken its metadata. JUCE's VST3 client
    // reads this twice around a host's state call and loads the first answer when they differ.
    auto index = getCurrentPresetIndex();

    if (const auto loading = currentProgram.load(); loadPending.load() && loading >= 0)
        index = loading;

    // Without a program parameter (a single program) the host only lists the programs.
    if (wrapperType != wrapperType_VST3 || numProgramsTheHostRead.load() <= 1)
        return index;

    // A preset listed after the host read the list has no place in the parameter, which would
    // take a number past its end for its last program, and load that.
    if (index >= 0 && index < numProgramsTheHostRead.load())
        return index;

    return announcingToHost.load() || noPresetAnswer.load() != NoPresetAnswer::noProgram ? 0 : -1;
}

const juce::String InternalPlugin::getProgramName (int index)
{
    if (index == -1)
        return {};

    if (! presetsScanned.exchange (true))
        scanPresets();

    const auto listed = programNameAt (index);

    // Hosts list programs by name, so the lone program of a processor without presets has one.
    if (index == 0 && listed.isEmpty())
        return defaultPresetName;

    const auto current = getProgramSnapshot();

    if (current.dirty && index == indexOfProgram (current.name))
        return "*" + (current.metaName.isNotEmpty() && current.metaName != listed ? current.metaName : listed) + "*";

    return listed;
}

void InternalPlugin::changeProgramName (int, const juce::String&)
{
    // Hosts rename nothing here: the call saves the current preset under its own name, on the
    // message thread, whose the preset trees are.
    savePending = true;

    MessageThread::run (messageThreadCalls.guarded ([this] {
        savePending = true;

        if (savePreset())
            sendChangeMessage();

        savePending = false;
    }));
}

void InternalPlugin::setCurrentProgram (int index)
{
    // A number below -1 is no choice, and replaces none made before it; one at or past the
    // count counts round the list again, as a host stepping past the last program expects.
    if (index < -1)
        return;

    // The host knows of its own choice: it is never told of it. The preset trees belong to the
    // message thread; another thread, the audio thread among them, neither allocates nor waits
    // to hand the choice there.
    if (! MessageThread::isCurrent())
    {
        wantedProgram.store (index, std::memory_order_release);
        programRelay.raise();
        return;
    }

    wantedProgram.store (noProgramWanted, std::memory_order_release);
    selectHostProgram (index);
}

void InternalPlugin::takeWantedProgram()
{
    if (const auto index = wantedProgram.exchange (noProgramWanted, std::memory_order_acq_rel); index != noProgramWanted)
        selectHostProgram (index);
}

void InternalPlugin::selectHostProgram (int index)
{
    // Only the number as given is compared with the program that plays: one at or past the count
    // is never that program, so wrapped onto it, it loads it again.
    const auto wrapped = index % juce::jmax (1, numListedPrograms.load());
    selectProgram (wrapped, false, wrapped != index);
}

bool InternalPlugin::chooseProgram (int index)
{
    return selectProgram (index, true);
}

std::optional<InternalPlugin::LoadablePreset> InternalPlugin::readLoadablePreset (const juce::File& file) const
{
    LoadablePreset preset;
    preset.root = PresetFile::read (file);

    if (preset.root == nullptr || preset.root->getNumAttributes() == 0)
        return {};

    preset.fileTree = CheckedXml::toTree (*preset.root);
    const auto state = PresetFile::stateFromText (preset.root->getStringAttribute (PresetFile::stateKey));
    preset.state = readStateTree (state.getData(), (int) state.getSize());

    // Only a state that this processor would restore counts: anything else would leave the
    // preset named as the current one over the old sound.
    if (! preset.fileTree.isValid() || ! preset.state.hasType (getStateType()))
        return {};

    return preset;
}

bool InternalPlugin::selectProgram (int index, bool tellHost, bool reload)
{
    // Decided now, or by the caller earlier: a state or program asked for after it, on a host's
    // thread while the file is read, is newer and wins.
    const auto decidedAt = requestOfChoice();
    const juce::ScopedValueSetter<int> decided (choiceDecidedAtRequest, decidedAt);

    // A number that names no program is no choice; -1 is no preset.
    if (index < -1 || index >= getNumPrograms())
        return false;

    if (! reload && index == (loadPending ? currentProgram.load() : getCurrentPresetIndex()))
        return true;

    // What cannot play now leaves what plays, under its name; the host that chose it is shown
    // that again.
    const auto refuse = [this, tellHost] {
        if (! tellHost)
            announceChange (true);

        return false;
    };

    juce::String name;
    juce::File file;
    std::optional<LoadablePreset> preset;

    if (index >= 0)
    {
        // The lone program of a processor without presets is the preset it starts with.
        name = programNameAt (index);

        if (name.isEmpty() && index == 0)
            name = defaultPresetName;

        file = presetFileOf (name);

        // Gone since the list was read: it is fetched, and plays when it arrives.
        if (! file.existsAsFile())
        {
            awaitPresetDownload (name);
            return refuse();
        }

        // A file that cannot be loaded is the user's: it is left where it is.
        if (! (preset = readLoadablePreset (file)))
        {
            showNotice (juce::String (unreadablePresetNotice) + " " + file.getFileName());
            return refuse();
        }
    }

    // A change or restore under way is replaced: its pass ends, and loadPending stays raised,
    // so no save meanwhile meets its name with the layout played before it.
    const auto replacing = loadPending.load();

    // The newer request comes first: the replaced pass, ending, leaves loadPending to it.
    auto request = decidedAt;

    if (replacing)
    {
        if (! restoreRequests.compare_exchange_strong (request, decidedAt + 1))
            return false;

        request = decidedAt + 1;
        endRestorePass();
    }

    const auto change = startProgramChange (index, replacing, request);

    if (! change.has_value())
        return false;

    if (index == -1)
    {
        // The host's program parameter has no value for it: each of its programs is a change now.
        // A state handed over meanwhile keeps its mark and its answer.
        {
            const juce::ScopedLock sl (stateLock);

            if (endLoad (*change))
                noPresetAnswer = NoPresetAnswer::noProgram;
        }

        announceChange (tellHost);
        return true;
    }

    // Another processor may have read the presets already, though this one's scan has not ended.
    if (! sharedData->getLibraryManager().isLoading())
        takeLibraryPresets (getName());

    // The metadata is the entry of the file that plays: another pack's preset of this name has
    // its own.
    const auto found = PresetFolderScan::fromRoot (file, *preset->root);
    {
        auto entry = PresetFolderScan::entryOf (presetsTree, found.name, file.getFullPathName(), found.attributes[PresetFile::packKey].toString());

        if (! entry.isValid() && ! presetsTree.getChildWithProperty (PresetFile::nameKey, name).isValid())
            entry = presetsTree.getChildWithProperty (PresetFile::presetNameKey, name);

        setMetaTree (entry);
    }

    // Chosen before the scan has read the file: its entry is made from the file now (as read
    // above: a preset may be as large as 16 MB), so the preset is named and saved as the
    // program it is.
    if (! metaTree.isValid())
        setMetaTree (addFoundPreset (found));

    if (PresetFile::asksForMetadataRefresh (*preset->root, MySharedData::getVersion()))
        requestPresetUpdate (false);

    // Read once, and known to be this processor's: it restores, under the program's name, which
    // a save meanwhile returns with its layout and the entry keeps.
    preset->state.setProperty (PresetFile::nameKey, name, nullptr);
    preset->state.setProperty (PresetFile::presetNameKey, name, nullptr);
    // Nor does the restore that the choice starts tell the host of its end.
    if (applyStateTree (preset->state, true, tellHost ? StateOrigin::program : StateOrigin::programChosenByHost, change) == StateResult::replaced)
        return false;

    preset->fileTree.removeProperty (PresetFile::stateKey, nullptr);
    checkPresetAssets (preset->fileTree, MetadataSource::storedPreset);

    announceChange (tellHost);
    sendChangeMessage();
    return true;
}

juce::File InternalPlugin::presetFileOf (const juce::String& name) const
{
    // The entry's path is where the scan found its file; the library keeps it between runs.
    const auto folder = getPluginPresetFolder();

    if (const auto own = PresetFolderScan::fileOf (PresetFolderScan::entryPlayed (presetsTree, name, folder), name, folder); own.existsAsFile())
        return own;

    return getPresetFile (name);
}

bool InternalPlugin::awaitPresetDownload (const juce::String& name)
{
    const auto target = PresetFile::fileFor (getPluginPresetFolder(), name);
    const auto request = requestOfChoice();

    // Asked for already, and nothing chosen since: it comes once, and its failure is told once.
    if (awaitedPreset.has_value() && awaitedPreset->file == target && awaitedPreset->request == request
        && webClient->downloader.isBusy())
        return true;

    awaitedPreset.reset();

    if (! downloadPreset (name, false))
        return false;

    awaitedPreset = AwaitedPreset { target, request };
    return true;
}

void InternalPlugin::startWithDefaultPreset()
{
    // The first block's one-time load is this.
    presetRefreshDone = true;

    // Nobody asked for it: a download it needs fails quietly, and a state or program asked for
    // while it is read wins.
    const juce::ScopedValueSetter<bool> quiet (refreshingPreset, true);
    const juce::ScopedValueSetter<int> decided (choiceDecidedAtRequest, 0);

    if (loadPresetByName (currentPresetName, false))
        return;

    if (awaitedPreset.has_value())
        awaitedPreset->firstProgramOtherwise = true;
    else
        selectProgram (0, false);
}

std::optional<int> InternalPlugin::startProgramChange (int index, bool replacing, int decidedAt)
{
    // A host may save while the preset is read: until its state is handed over, the save gets
    // the state played now, or the one handed over for the change or restore this replaces,
    // whose name its metadata may carry already.
    const juce::ScopedLock sl (stateLock);
    const juce::ScopedLock applying (restoreLock);

    // A host handed a state over since the choice was made.
    if (restoreRequests.load() != decidedAt)
        return std::nullopt;

    if (! replacing)
        playedBeforeProgramChange = createPlayedState();
    else if (stateTree.hasType (getStateType()))
        playedBeforeProgramChange = stateTree.createCopy();

    // Any restore requested before is over: its posted steps find a newer request.
    const auto request = ++restoreRequests;
    currentProgram = index;
    loadPending = true;
    resetStateTrees();
    return request;
}

int InternalPlugin::requestOfChoice() const
{
    return choiceDecidedAtRequest >= 0 ? choiceDecidedAtRequest : restoreRequests.load();
}

InternalPlugin::SavePlace InternalPlugin::savePlaceOf (const juce::ValueTree& metadata, const juce::String& name)
{
    // Pack, group and name come from files, host states and replies: each is one legal folder or
    // file name, or the save is refused.
    const auto pluginFolder = getPluginPresetFolder();
    const auto pack = metadata[PresetFile::packKey].toString();
    SavePlace place;
    place.looseFolder = pluginFolder;

    if (isStaffAccount() && metadata.hasProperty (PresetFile::packKey) && pack.isEmpty())
    {
        place.target = PresetFile::fileFor (pluginFolder, name);
    }
    else
    {
        const auto packFolder = pack.isEmpty() ? pluginFolder : SafeFileName::inside (pluginFolder, pack);
        auto targetFolder = packFolder;

        if (packFolder != juce::File() && metadata.hasProperty (groupSubdirKey))
        {
            const auto group = metadata[groupSubdirKey].toString();
            targetFolder = group.isEmpty() ? packFolder : SafeFileName::inside (packFolder, group);
            place.looseFolder = targetFolder;
        }

        if (targetFolder != juce::File())
            place.target = PresetFile::fileFor (targetFolder, name);
    }

    // A preset saved under the pack and name it was read with is written back into its file,
    // wherever that lies: another file in that pack may have a name that differs only in case,
    // or be another preset of this name. Saved under another pack or name, or into the user's
    // own presets from elsewhere, it is a new file, and the one it was read from stays as it was.
    const auto own = PresetFolderScan::fileOf (metadata, name, pluginFolder);
    const auto isUsersOwn = [&pluginFolder] (const juce::File& file) { return PresetFile::isInUsersOwnPresets (pluginFolder, file); };
    const auto backToOwn = own != juce::File() && own != place.target && packReadWith (own) == std::optional<juce::String> (pack)
                           && ! (place.target != juce::File() && isUsersOwn (place.target) && ! isUsersOwn (own));

    // Saved outside the folder its pack names, it leaves a loose copy of its name alone.
    place.outsideItsPack = backToOwn && ! own.isAChildOf (place.target.getParentDirectory());

    if (backToOwn)
        place.target = own;

    return place;
}

bool InternalPlugin::isSavedIntoAnotherFile (const juce::String& name, const juce::String& pack)
{
    // Only a library entry is the metadata of a file.
    if (! metaTree.isValid() || metaTree.getParent() != presetsTree)
        return false;

    auto planned = metaTree.createCopy();
    planned.setProperty (PresetFile::nameKey, name, nullptr).setProperty (PresetFile::presetNameKey, name, nullptr).setProperty (PresetFile::packKey, pack, nullptr);
    return savePlaceOf (planned, name).target.getFullPathName() != metaTree[PresetFile::pathKey].toString();
}

bool InternalPlugin::savePreset (juce::File* written)
{
    const auto fail = [this] (const juce::String& name) {
        showNotice (name.isEmpty() ? juce::String (saveFailedNotice) : juce::String (saveFailedNotice) + " " + name);
        savePending = false;
        return false;
    };

    if (isLoading() || ! metaTree.isValid())
        return fail ({});

    metaTree.setProperty (PresetFile::productNameKey, getName(), nullptr);
    metaTree.setProperty (PresetFile::productVersionKey, juce::String (MySharedData::getVersion(), 2), nullptr);

    juce::MemoryBlock state;
    getStateInformation (state);
    auto preset = PresetFile::build (metaTree, PresetFile::stateToText (state));

    auto name = metaTree[PresetFile::nameKey].toString();

    if (name.isEmpty())
        name = metaTree[PresetFile::presetNameKey].toString();

    if (name.isEmpty() || state.isEmpty())
        return fail (name);

    const auto tooLargeNotice = name + ": " + presetTooLargeNotice + " (" + juce::String (PresetFile::maxBytesFromOutside / (1024 * 1024)) + " MB)";

    // The file's state is restored by the host state's reader; a state past its size is twice
    // that as text.
    if (readBinaryXml (state.getData(), (int) state.getSize()) == nullptr)
        return fail (state.getSize() > (size_t) maxStateBytes ? tooLargeNotice : name + ": " + presetBeyondReaderNotice);

    metaTree.setProperty (PresetFile::presetNameKey, name, nullptr);

    const auto pack = metaTree[PresetFile::packKey].toString();
    const auto place = savePlaceOf (metaTree, name);
    const auto& target = place.target;

    // A "path" in the file names the file itself, never the one the metadata came from.
    if (preset.hasProperty (PresetFile::pathKey))
        preset.setProperty (PresetFile::pathKey, target.getFullPathName(), nullptr);

    if (target == juce::File())
        return fail (name);

    const auto result = PresetFile::write (target, preset);
    tellOnce (namesLeftOutTold, result.leftOut > 0, namesLeftOutNotice);

    if (result.tooLarge)
        return fail (tooLargeNotice);

    if (result.beyondReader)
        return fail (name + ": " + presetBeyondReaderNotice);

    if (! result)
        return fail (name);

    // A loose copy beside the pack folders goes once the pack's copy is safely written, also
    // when the preset was read from it: a save replaces the preset of its name.
    if (const auto looseCopy = PresetFile::fileFor (place.looseFolder, name);
        pack.isNotEmpty() && ! place.outsideItsPack && looseCopy != target && looseCopy.existsAsFile())
        looseCopy.deleteFile();

    if (written != nullptr)
        *written = target;

    announceChange (true);
    sendChangeMessage();
    savePending = false;
    return true;
}

void InternalPlugin::startPresetUnderNewName()
{
    setMetaTree (PresetFile::metadataForNewName (metaTree));
}

void InternalPlugin::addPresetFile (const juce::File& file)
{
    PresetFolderScan::FoundPreset preset;

    if (! PresetFolderScan::read (file, preset))
    {
        showNotice (juce::String (unreadablePresetNotice) + " " + file.getFileName());
        return;
    }

    addFoundPreset (preset);
}

juce::ValueTree InternalPlugin::addFoundPreset (const PresetFolderScan::FoundPreset& preset)
{
    // A file of another pack than the entries of its name (a preset saved into another pack)
    // gets an entry of its own, first of its name: the others stay as they are.
    auto entry = PresetFolderScan::entryOf (presetsTree, preset.name, preset.file.getFullPathName(), preset.attributes[PresetFile::packKey].toString());

    if (! entry.isValid())
        entry = PresetFolderScan::addEntry (presetsTree, juce::ValueTree (PresetFolderScan::entryType).setProperty (PresetFile::nameKey, preset.name, nullptr));

    PresetFolderScan::takeOver (preset, entry);

    {
        const juce::ScopedLock sl (programNamesLock);
        PresetFolderScan::addProgramNames ({ preset.name }, programNames);
        numListedPrograms = programNames.size();
    }

    scanPresets();
    return entry;
}

juce::File InternalPlugin::getPresetFile (const juce::String& presetName) const
{
    const auto folder = getPluginPresetFolder();
    const auto wanted = PresetFile::fileFor (folder, presetName);

    if (wanted == juce::File())
        return {};

    if (wanted.existsAsFile())
        return wanted;

    // Compared as names, one of exactly this name first: a name is never a pattern, and one
    // that differs only in case is another preset's.
    const auto wantedName = PresetFile::nameOf (wanted);
    const auto files = PresetFile::findAll (folder, true);

    for (const auto& file : files)
        if (PresetFile::nameOf (file) == wantedName)
            return file;

    for (const auto& file : files)
        if (PresetFile::nameOf (file).equalsIgnoreCase (wantedName))
            return file;

    return {};
}

juce::StringArray InternalPlugin::getPresetFileNames (const juce::String& subFolder) const
{
    const auto pluginFolder = getPluginPresetFolder();
    const auto folder = subFolder.isEmpty() ? pluginFolder : SafeFileName::pathInside (pluginFolder, subFolder);
    juce::StringArray names;

    for (const auto& file : PresetFile::findAll (folder, false))
        names.add (PresetFile::nameOf (file));

    names.sortNatural();
    return names;
}

juce::String InternalPlugin::getCurrentPresetName()
{
    if (isLoading())
        return {};

    for (const auto& key : { PresetFile::presetNameKey, PresetFile::olderPresetNameKey, PresetFile::nameKey })
        if (const auto name = metaTree[key].toString(); name.isNotEmpty())
            return name;

    return {};
}

//==============================================================================
// Preset library

void InternalPlugin::scanPresets()
{
    presetSearcher->request (getPluginPresetFolder(), getName());
}

bool InternalPlugin::isScanningPresets() const
{
    return presetSearcher->isThreadRunning();
}

void InternalPlugin::runPresetScan (const juce::File& folder, const juce::String& processorName)
{
    auto& searcher = *presetSearcher;
    auto& library = sharedData->getLibraryManager();

    while (library.isLoading())
    {
        if (searcher.threadShouldExit())
            return;

        searcher.wait (100);
    }

    if (presetsFolder.existsAsFile())
        presetsFolder.deleteFile();

    presetsFolder.createDirectory();

    auto found = std::make_shared<PresetFolderScan::Found>();
    auto skipped = std::make_shared<juce::Array<juce::File>>();
    auto foldersWithUnreachableNames = std::make_shared<juce::Array<juce::File>>();

    if (! PresetFolderScan::find (
            folder, [&searcher] { return searcher.threadShouldExit(); }, *found, *skipped, foldersWithUnreachableNames.get()))
        return;

    // The trees are the message thread's: what was found is handed over there.
    messageThreadCalls.post ([this, found, skipped, foldersWithUnreachableNames, processorName] {
        takeScannedPresets (*found, processorName);
        reportSkippedPresets (*skipped, *foldersWithUnreachableNames);
    });
}

void InternalPlugin::takeLibraryPresets (const juce::String& processorName)
{
    auto libraryPresets = sharedData->getLibraryManager().presetsTree.getOrCreateChildWithName (processorName, nullptr);

    if (presetsTree == libraryPresets)
        return;

    // Entries made before (a program chosen early) join the library's, so that the current
    // preset's metadata is the library's entry itself; one the library has already takes in
    // what the early one adds.
    for (int i = presetsTree.getNumChildren(); --i >= 0;)
    {
        auto entry = presetsTree.getChild (i);
        auto known = PresetFolderScan::entryOf (libraryPresets, entry[PresetFile::nameKey].toString(), entry[PresetFile::pathKey].toString(),
                                                entry[PresetFile::packKey].toString());
        presetsTree.removeChild (entry, nullptr);

        if (! known.isValid())
        {
            PresetFolderScan::addEntry (libraryPresets, entry);
            continue;
        }

        for (int p = 0; p < entry.getNumProperties(); ++p)
            if (const auto key = entry.getPropertyName (p); ! known.hasProperty (key) || key == dirtyKey)
                known.setProperty (key, entry[key], nullptr);

        if (metaTree == entry)
            setMetaTree (known);
    }

    presetsTree = libraryPresets;
}

void InternalPlugin::takeScannedPresets (const PresetFolderScan::Found& found, const juce::String& processorName)
{
    takeLibraryPresets (processorName);
    auto programsChanged = false;

    // The entries change outside programNamesLock: one of them may be metaTree, whose change
    // takes stateLock, which is never taken inside programNamesLock.
    juce::StringArray foundNames;
    juce::Array<juce::File> unlisted;
    const auto listed = PresetFolderScan::onePerName (found, presetsTree, getPluginPresetFolder(), unlisted);
    PresetFolderScan::merge (listed, presetsTree, foundNames);

    {
        const juce::ScopedLock sl (programNamesLock);
        const auto before = programNames;
        PresetFolderScan::addProgramNames (foundNames, programNames);
        programsChanged = programNames != before;
        numListedPrograms = programNames.size();
    }

    juce::StringArray newlyOutside;

    for (const auto& preset : listed)
        if (preset.outsideItsPack && ! reportedOutsidePack.contains (preset.file.getFullPathName()))
        {
            reportedOutsidePack.add (preset.file.getFullPathName());
            newlyOutside.add (preset.name);
        }

    newlyOutside.sortNatural();

    if (! newlyOutside.isEmpty())
        showNotice (DisplayWindow::namesNotice (outsidePackNotice, newlyOutside));

    reportUnlistedPresets (unlisted);
    sendChangeMessage();

    // The host hears of a scan that changed its programs; one that found nothing new is no news.
    if (programsChanged)
        announceChange (true);
}

void InternalPlugin::reportSkippedPresets (const juce::Array<juce::File>& skipped, const juce::Array<juce::File>& foldersWithUnreachableNames)
{
    // Each named once: a file by its name, a folder of names that are not UTF-8 by its path.
    const auto newlyReported = [this] (const juce::Array<juce::File>& files, bool byPath) {
        juce::StringArray names;

        for (const auto& file : files)
            if (! reportedSkipped.contains (file.getFullPathName()))
            {
                reportedSkipped.add (file.getFullPathName());
                names.add (byPath ? file.getFullPathName() : file.getFileName());
            }

        names.sortNatural();
        return names;
    };

    if (const auto names = newlyReported (skipped, false); ! names.isEmpty())
        showNotice (DisplayWindow::namesNotice (PresetFolderScan::skippedNotice, names));

    if (const auto folders = newlyReported (foldersWithUnreachableNames, true); ! folders.isEmpty())
        showNotice (DisplayWindow::namesNotice (ListedFileName::skippedNotice, folders));
}

void InternalPlugin::reportUnlistedPresets (const juce::Array<juce::File>& unlisted)
{
    // Named by their place below the preset folder: their names are the same.
    const auto pluginFolder = getPluginPresetFolder();
    juce::StringArray newlyUnlisted;

    for (const auto& file : unlisted)
        if (! reportedUnlisted.contains (file.getFullPathName()))
        {
            reportedUnlisted.add (file.getFullPathName());
            newlyUnlisted.add (file.getRelativePathFrom (pluginFolder));
        }

    newlyUnlisted.sortNatural();

    if (! newlyUnlisted.isEmpty())
        showNotice (DisplayWindow::namesNotice (PresetFolderScan::unlistedNotice, newlyUnlisted));
}

juce::ValueTree InternalPlugin::getPacks()
{
    if (! packsTree.isValid() || packsTree.getNumChildren() == 0)
    {
        auto& library = sharedData->getLibraryManager();

        // The reader fills the library's trees on its own thread until it is done.
        if (library.reader != nullptr)
            library.reader->waitForThreadToExit (-1);

        packsTree = library.packsTree.getOrCreateChildWithName (getName(), nullptr);
    }

    for (const auto& folder : getPluginPresetFolder().findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
        packsTree.getOrCreateChildWithName (folder.getFileName(), nullptr).setProperty (PresetFile::nameKey, folder.getFileName(), nullptr);

    return packsTree;
}

juce::StringArray InternalPlugin::getPackNames() const
{
    // Pack folders are offered only where a product turns them on.
    if (! packFoldersEnabled)
        return {};

    juce::StringArray names;

    for (const auto& folder : getPluginPresetFolder().findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (folder.getFileName());

    names.sortNatural();
    return names;
}

bool InternalPlugin::loadPresetByName (const juce::String& name, bool now)
{
    if (! presetsScanned.exchange (true))
        scanPresets();

    if (const auto index = indexOfProgram (name); index >= 0)
        return selectProgram (index, true);

    if (getPresetFile (name).existsAsFile())
    {
        addPresetByName (name);
    }
    else if (now)
    {
        downloadPreset (name, true);
    }
    else
    {
        // It loads when it arrives.
        awaitPresetDownload (name);
        return false;
    }

    // Listed under its file's name, which may differ from a name that no file can carry.
    auto index = indexOfProgram (name);

    if (index < 0)
        index = indexOfProgram (PresetFile::nameOf (PresetFile::fileFor (getPluginPresetFolder(), name)));

    return index >= 0 && selectProgram (index, true);
}

void InternalPlugin::addPresetByName (const juce::String& name)
{
    if (const auto file = getPresetFile (name); file.existsAsFile())
    {
        addPresetFile (file);
        sendChangeMessage();
        announceChange (true);
    }
}

bool InternalPlugin::downloadPreset (const juce::String& name, bool now)
{
    const auto target = PresetFile::fileFor (getPluginPresetFolder(), name);

    if (target == juce::File())
    {
        showNotice (juce::String (unnamedPresetNotice).replace ("%NAME%", name));
        return false;
    }

    // What the program asks for by itself at its start fails quietly. A download in the
    // background has its failure told by this processor as it ends, with the notices that go
    // with it: a host may delete the last instance while the notice is still up.
    const auto quiet = refreshingPreset;
    const auto notice = quiet || ! now ? API_Adaptor::FailureNotice::quiet : API_Adaptor::FailureNotice::told;
    const auto downloaded = webClient->downloadPreset (name, getName(), now, notice);

    // Not started because another download runs: the user hears why the preset does not come.
    if (! downloaded && ! quiet && (! now || webClient->downloader.isBusy()))
        showNotice (Downloader::notStartedNotice);

    // The download's own announcement comes later: a file taken here is not taken twice.
    presetTakenAtDownload = now ? target : juce::File();
    failureToTell = ! now && downloaded && ! quiet ? target : juce::File();

    if (now && target.existsAsFile())
        addPresetFile (target);

    return downloaded;
}

void InternalPlugin::applyAssetInfo (const juce::ValueTree& asset, MetadataSource source)
{
    if (! metaTree.isValid() || ! asset.isValid())
        return;

    if (asset.hasProperty (PresetFile::idKey) && metaTree[PresetFile::assetIdKey] != asset[PresetFile::idKey])
        metaTree.setProperty (PresetFile::assetIdKey, asset[PresetFile::idKey], nullptr);

    auto child = metaTree.getOrCreateChildWithName (PresetFile::assetType, nullptr);

    if (source == MetadataSource::webService)
    {
        juce::ValueTree taken (asset.getType());

        for (int i = 0; i < asset.getNumProperties() && taken.getNumProperties() < CheckedXml::maxAttributesPerElement; ++i)
            if (const auto key = asset.getPropertyName (i); ApiResult::isKeptValue (asset[key]))
                taken.setProperty (key, asset[key], nullptr);

        child.copyPropertiesFrom (taken, nullptr);

        if ((bool) child.getProperty (PresetFile::ownedKey, false))
            metaTree.setProperty (PresetFile::ownedKey, true, nullptr);
    }
    else
    {
        juce::NamedValueSet properties;

        for (int i = 0; i < asset.getNumProperties(); ++i)
            if (const auto key = asset.getPropertyName (i); key != PresetFile::ownedKey)
                properties.set (key, asset[key]);

        PresetFolderScan::takeOverKeepingOwnership (child, properties);
    }

    sendChangeMessage();
}

void InternalPlugin::checkPresetAssets (juce::ValueTree info, MetadataSource source)
{
    if (! metaTree.isValid() || info.getType().toString().equalsIgnoreCase (PresetFile::assetType.toString()))
        return;

    for (int i = 0; i < info.getNumProperties(); ++i)
    {
        const auto key = info.getPropertyName (i);
        const auto keyText = key.toString();
        const auto value = info[key];

        // The entry's path is where its file lies, never what a file or a reply says.
        if (keyText.equalsIgnoreCase (PresetFile::stateKey.toString()) || key == stateVersionKey || keyText.equalsIgnoreCase (PresetFile::pathKey.toString()))
            continue;

        if ((keyText.equalsIgnoreCase (PresetFile::nameKey.toString()) || keyText.equalsIgnoreCase (PresetFile::presetNameKey.toString())) && value.toString().isEmpty())
            continue;

        // A preset is named by its file: a copy keeps its original's names inside, which would
        // list, restore and save it as that other preset.
        if (source == MetadataSource::storedPreset && isPresetNameKey (keyText) && metaTree[PresetFile::nameKey].toString().isNotEmpty())
            continue;

        if (keyText.equalsIgnoreCase (PresetFile::idKey.toString()))
        {
            if (! metaTree.hasProperty (PresetFile::idKey))
                metaTree.setProperty (PresetFile::idKey, value, nullptr);

            continue;
        }

        if (keyText.equalsIgnoreCase (PresetFile::ownedKey.toString()))
        {
            // Only the web service grants ownership, and nothing takes it away here.
            if (source == MetadataSource::webService && ! (bool) metaTree.getProperty (PresetFile::ownedKey, false) && (bool) value)
                metaTree.setProperty (PresetFile::ownedKey, true, nullptr);

            continue;
        }

        if (keyText == "download_link" && value.toString().endsWith ("fx"))
            continue;

        if (source == MetadataSource::webService && ! ApiResult::isKeptValue (value))
            continue;

        if (source == MetadataSource::webService && ! metaTree.hasProperty (key) && metaTree.getNumProperties() >= maxMetadataFromReplies)
            continue;

        if (metaTree[key] != value)
            metaTree.setProperty (key, value, nullptr);
    }

    sendChangeMessage();
}

void InternalPlugin::requestPresetUpdate (bool now)
{
    if (! metaTree.isValid())
        return;

    if (metaTree.hasProperty (PresetFile::idKey))
    {
        webClient->getPresetInfoById (wholeNumberOr (metaTree[PresetFile::idKey], -1), now);
    }
    else
    {
        const auto name = metaTree[PresetFile::nameKey].toString();

        // Nothing loaded: there is nothing to look up.
        if (name.isEmpty())
            return;

        const auto reply = webClient->getPresetInfoByName (getName(), name, now);

        // Only the record of the preset asked about is taken.
        if (now && reply.tree[PresetFile::nameKey].toString() == name)
            checkPresetAssets (reply.tree, MetadataSource::webService);
    }

    if (! metaTree.hasProperty (PresetFile::assetIdKey))
        return;

    if (const auto assetId = wholeNumberOr (metaTree[PresetFile::assetIdKey], -1); assetId >= 1)
        webClient->getAudioInfoById (assetId, now);
    else if (const auto bank = metaTree[PresetFile::sampleBankKey].toString(); bank.isNotEmpty())
        webClient->getAudioInfoByTitle (bank + " Sample", false, getName());

    // A reply that came at once is in the list: the listeners are told to look.
    if (now)
        webClient->announceChange();
}

void InternalPlugin::setCurrentPresetOwned (bool owned)
{
    // The restore pass calls this on the load-save thread; the trees are the message thread's.
    if (! MessageThread::isCurrent())
    {
        messageThreadCalls.post ([this, owned] { setCurrentPresetOwned (owned); });
        return;
    }

    if (! metaTree.isValid() || (bool) metaTree.getProperty (PresetFile::ownedKey, false) == owned)
        return;

    metaTree.setProperty (PresetFile::ownedKey, owned, nullptr);
    sharedData->getLibraryManager().sendChangeMessage();
}

int InternalPlugin::getPriceState()
{
    if (isFreePrice (metaTree.getProperty (priceKey, 1)))
        return 1;

    return (bool) metaTree.getProperty (PresetFile::ownedKey, false) ? 1 : 0;
}

void InternalPlugin::refreshPresetOnce()
{
    // The audio thread only raises the relay; whether a preset is current is asked here, where
    // the preset trees live. The guard keeps a processor being deleted elsewhere out of it.
    messageThreadCalls.run ([this] {
        const auto request = restoreRequests.load();

        if (presetRefreshDone || isBusy() || getCurrentPresetIndex() != -1)
            return;

        presetRefreshDone = true;

        // The program's own step at its start: a download it needs fails quietly, so that a
        // start without a connection says nothing that nobody asked; a state or program asked
        // for since wins.
        messageThreadCalls.post ([this, request] {
            const juce::ScopedValueSetter<bool> quiet (refreshingPreset, true);
            const juce::ScopedValueSetter<int> decided (choiceDecidedAtRequest, request);
            loadPresetByName (currentPresetName, false);
        });
    });
}

//==============================================================================
// Web replies

void InternalPlugin::handleApiReplies()
{
    if (webClient->results.size() > API_Adaptor::purgeAboveResults)
        webClient->purgeOldResults();

    const ApiResultList replies (webClient->results);
    juce::StringArray handledUrls;

    // Newest first. Every reply is consumed, matched or not, so none waits behind another.
    for (int i = replies.size(); --i >= 0;)
    {
        const auto reply = replies.getResult (i);
        const auto urlText = reply.getFullUrlText();

        if (handledUrls.contains (urlText, true))
            continue;

        handledUrls.add (urlText);
        handleApiReply (reply);
        webClient->removeResultsForUrl (reply);
    }
}

void InternalPlugin::handleApiReply (const ApiResult& reply)
{
    const auto address = reply.getAddress();

    if (address == serviceAddress (API_Adaptor::userInfoPath))
    {
        if (isReplyForSignedInAccount (reply))
            sharedData->mergeUserData (MySharedData::accountFieldsOf (reply.tree));
    }
    else if (address == ServiceAddresses::marketplaceUrl (marketplaceUserInfoPath).toString (false))
    {
        if (isReplyForSignedInAccount (reply))
            sharedData->mergeMarketplaceUserData (reply.tree);
    }
    else if (address == serviceAddress (API_Adaptor::presetDownloadPath))
    {
        handlePresetDownloaded();
    }
    else if (address == serviceAddress (packInfoPath))
    {
        handlePackInfo (reply.tree);
    }
    else if (address == serviceAddress (API_Adaptor::presetInfoPath))
    {
        handlePresetInfo (reply.tree);
    }
    else if (address == serviceAddress (API_Adaptor::audioInfoPath))
    {
        handleAudioInfo (reply);
    }
}

bool InternalPlugin::isReplyForSignedInAccount (const ApiResult& reply) const
{
    // An account reply names its account; it belongs to the sign-in and the e-mail it was asked for.
    return reply.tree.hasProperty (MySharedData::emailKey)
           && sharedData->isReplyForSignedInAccount (reply.session, reply.getSentField ("user_email"), reply.tree);
}

void InternalPlugin::handlePresetDownloaded()
{
    const auto downloaded = webClient->downloader.getDownloadedTarget();
    const auto name = PresetFile::nameOf (downloaded);

    // A download cut short the web client has told of already.
    if (std::exchange (failureToTell, juce::File()) == downloaded && webClient->downloader.failed())
        showNotice (Downloader::failedNotice);

    if (name.isEmpty() || std::exchange (presetTakenAtDownload, juce::File()) == downloaded)
        return;

    addPresetByName (name);

    if (awaitedPreset.has_value() && awaitedPreset->file == downloaded)
    {
        const auto awaited = *std::exchange (awaitedPreset, std::nullopt);

        // A program or state chosen since the preset was chosen wins, also while its file is read.
        if (awaited.request != restoreRequests.load())
            return;

        const juce::ScopedValueSetter<int> decided (choiceDecidedAtRequest, awaited.request);

        // A download that brought nothing has told the user so.
        if (const auto index = indexOfProgram (name); downloaded.existsAsFile() && index >= 0 && selectProgram (index, true))
            return;

        if (awaited.firstProgramOtherwise)
            selectProgram (0, false);

        return;
    }

    // A newer version of the preset that plays plays anew; only a file that arrived is loaded,
    // since a failed download must not start another one. A state handed over meanwhile wins.
    const juce::ScopedValueSetter<int> decided (choiceDecidedAtRequest, restoreRequests.load());

    if (! isLoading() && getCurrentPresetName() == name && getPresetFile (name).existsAsFile())
        if (const auto index = indexOfProgram (name); index >= 0)
            selectProgram (index, true, true);
}

void InternalPlugin::handlePackInfo (const juce::ValueTree& reply)
{
    const auto packName = reply[PresetFile::nameKey].toString();

    // A reply without a name names no pack.
    if (packName.isEmpty())
        return;

    auto pack = packsTree.getOrCreateChildWithName (packName, nullptr);

    if (const auto id = wholeNumberOr (reply[PresetFile::idKey], -1); id == -1)
        pack.setProperty (PresetFile::idKey, -1, nullptr);
    else
        pack.copyPropertiesAndChildrenFrom (reply, nullptr);
}

void InternalPlugin::handlePresetInfo (const juce::ValueTree& reply)
{
    const auto record = reply.getChild (0);

    if (! record.isValid() || ! metaTree.isValid() || metaTree[PresetFile::nameKey].toString().isEmpty())
        return;

    // A record of any other preset, listed or not, changes nothing.
    if (metaTree[PresetFile::nameKey] != record[PresetFile::nameKey])
        return;

    if (isGreaterVersion (record[PresetFile::productVersionKey], metaTree[PresetFile::productVersionKey]))
        downloadPreset (metaTree[PresetFile::nameKey].toString(), false);

    checkPresetAssets (record, MetadataSource::webService);
}

void InternalPlugin::handleAudioInfo (const ApiResult& reply)
{
    if (reply.isEmptyReply() || ! metaTree.isValid())
        return;

    const auto& info = reply.tree;
    const auto assetId = wholeNumberOr (metaTree[PresetFile::assetIdKey], -1);
    const auto replyId = WholeNumber::read (info[PresetFile::idKey], WholeNumber::refuse, WholeNumber::lowestInt + 1);

    if (replyId.has_value() && *replyId == assetId)
    {
        applyAssetInfo (info, MetadataSource::webService);
        return;
    }

    const auto title = metaTree[sampleTitleKey].toString();

    // Matched by title and length: the preset file keeps the asset it was matched to.
    if (assetId == -1 && title.isNotEmpty() && title == info[sampleTitleKey].toString() && metaTree[sampleLengthKey] == info[sampleLengthKey])
    {
        applyAssetInfo (info, MetadataSource::webService);
        savePreset();
    }
}
