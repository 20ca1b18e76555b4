#include "core/InternalPlugin.h"
#include "core/CustomPlayHead.h"
#include "core/FolderLayout.h"
#include "core/LegalIdentifier.h"
#include "core/OlderLayoutMigration.h"
#include "core/ParameterAutomator.h"
#include "core/ShortMidiMessage.h"
#include "core/ValueTreeFile.h"
#include "platform/SafeFileName.h"
#include "ui/DisplayWindow.h"

namespace
{
    const juce::Identifier nameKey ("name"), presetNameKey ("preset_name"), presetGroupKey ("preset_group"),
        dirtyKey ("dirty"), pluginNameKey ("pluginName"), userIdKey ("userId");

    constexpr int reservedMidiBytes = 16 * 1024;
    constexpr int restoreModeOfLoadSave = 2;

    /** A standalone application object exists only in the standalone program. */
    bool isStandaloneProgram()
    {
        return juce::JUCEApplicationBase::isStandaloneApp();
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
InternalPlugin::InternalPlugin (const juce::AudioProcessor::BusesProperties& buses)
    : juce::AudioPluginInstance (buses)
{
    midiCollector.reset (44100.0);
    loadSaveThread = std::make_unique<PlugLoadSave> (*this);

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        listensOnMessageThread = true;
        webClient.addChangeListener (this);
        webClient.downloader.addChangeListener (this);
        loadRequest.addChangeListener (this);
        metaTree.addListener (this);
        stateTree.addListener (this);
        sharedData->getAudioDeviceManager().addChangeListener (this);
    }
    else
    {
        // Change listeners belong to the message thread.
        runOnMessageThread ([this] { sharedData->getAudioDeviceManager().addChangeListener (this); });
    }

    // The user data tree belongs to the message thread, and hosts may construct elsewhere.
    runOnMessageThread ([this] { apiUserData = sharedData->userData; });
}

InternalPlugin::~InternalPlugin()
{
    messageThreadCalls.cancel();
    stopLoadSave();

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* object = getParamValueObject (i))
            object->value.removeListener (this);

    if (prepared)
        saveSettingsFile();

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        sharedData->getAudioDeviceManager().removeChangeListener (this);

    if (listensOnMessageThread)
    {
        webClient.removeChangeListener (this);
        webClient.downloader.removeChangeListener (this);
        loadRequest.removeChangeListener (this);
        metaTree.removeListener (this);
        stateTree.removeListener (this);
    }

    // The subclass owns the parameters.
    params.clearQuick (false);
}

void InternalPlugin::runOnMessageThread (std::function<void()> work)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        work();
    else
        messageThreadCalls.post (std::move (work));
}

//==============================================================================
void InternalPlugin::finishCreation()
{
    // A registered parameter belongs to the host-parameter tree from then on, which deletes it.
    const auto numRegistered = getParameters().size();

    for (int i = numRegistered; i < getNumParams(); ++i)
        if (auto* param = getParam (i); param != nullptr && ! getParameters().contains (param))
            juce::AudioProcessor::addParameter (param);

    // The VST3 client calls the factory on a host thread: only the published e-mail is read here,
    // and the account request, which reads the user data tree, is made on the message thread.
    const auto email = MySharedData::getPublishedUserEmail();

    if (email.isNotEmpty() && email != MySharedData::placeholderEmail && ! userInfoRequested.exchange (true))
        runOnMessageThread ([this] { refreshUserInfo(); });
}

void InternalPlugin::refreshUserInfo()
{
    const auto email = sharedData->getUserEmail();

    if (email.isEmpty() || email == MySharedData::placeholderEmail)
        return;

    if (! sharedData->userData.hasProperty (userIdKey))
        webClient.getUserInfo (email, false);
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
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void InternalPlugin::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    midiCollector.reset (sampleRate);

    // The audio thread copies into these and never grows them in steady state.
    learnFeedback.ensureSize (reservedMidiBytes);

    prepareInstrument (sampleRate, maximumBlockSize);
}

void InternalPlugin::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    juce::AudioPluginInstance::setPlayHead (newPlayHead);
    currentPlayHead.exchange (newPlayHead);
}

void InternalPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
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
        midiCollector.removeNextBlockOfMessages (midi, numSamples);

        if (auto* transport = dynamic_cast<CustomPlayHead*> (head); transport != nullptr && isStandaloneProgram())
            transport->advance (buffer, midi);

        copyPlayHeadPosition();
    }

    // The learners only read the block, so it needs no copy of its own.
    processControlInput (numSamples, midi);

    renderInstrument (buffer, midi);
    meterOutput (midi);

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
    const auto* raw = message.getRawData();

    if (message.isNoteOn (false))
        return (float) raw[2] * (1.0f / 127.0f);

    if (message.isController() || message.isAftertouch())
        return (float) raw[2] / 127.0f;

    if (message.isPitchWheel())
        return (float) (raw[2] * 128 + raw[1]) / 16129.0f;

    return -1.0f;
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
        // Longer messages (system exclusive) carry no level; copying them would allocate.
        if (! isShortMidiMessage (metadata.data, metadata.numBytes))
            continue;

        const auto message = metadata.getMessage();
        const auto eventLevel = getMidiLevel (message);

        if (eventLevel < 0.0f)
            continue;

        blockLevel = (double) eventLevel;

        if (recent != nullptr)
            recent->add (message);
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

//==============================================================================
int InternalPlugin::getNumPrograms()
{
    return juce::jmax (1, programNames.size());
}

const juce::String InternalPlugin::getProgramName (int index)
{
    // Hosts list programs by name, so the lone program of a processor without presets has one.
    if (index == 0 && programNames.isEmpty())
        return defaultPresetName;

    return programNames[index];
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

void InternalPlugin::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &sharedData->getAudioDeviceManager())
        syncMidiInputs();
    else if (source == &loadRequest)
        startRestorePass();
}

//==============================================================================
// Host state, the load-save thread and the MIDI-map file.

namespace
{
    const juce::Identifier productVersionKey ("product_version");

    // JUCE's binary XML form of a host state: a magic number, the text's length, the text.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;
    constexpr int binaryXmlHeaderSize = 8;

    /** The XML of a host-state blob, or none when the bytes are not one whole. JUCE's own reader
        takes a cut text for a shorter one, parses what is left of the XML leniently, asserts on a
        character cut in two, and ends the text at a zero byte or its overlong forms: each of these
        would restore a part of the state and reset the rest, so the text is checked first.
    */
    std::unique_ptr<juce::XmlElement> readBinaryXml (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= binaryXmlHeaderSize || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return {};

        const auto* text = static_cast<const char*> (data) + binaryXmlHeaderSize;
        const auto length = (int) juce::ByteOrder::littleEndianInt (text - 4);

        if (length <= 0 || length > sizeInBytes - binaryXmlHeaderSize || std::memchr (text, 0, (size_t) length) != nullptr
            || ! juce::CharPointer_UTF8::isValidString (text, length))
            return {};

        const auto decoded = juce::String::fromUTF8 (text, length);

        if ((int) decoded.getNumBytesAsUTF8() != length)
            return {};

        return juce::parseXML (decoded);
    }

    bool isFromNewerVersion (const juce::ValueTree& state)
    {
        // In hundredths, as the version number counts (6.85 is 685); half a step absorbs rounding.
        const auto version = state[productVersionKey].toString().getDoubleValue() * 100.0;
        return version > MySharedData::getVersionNumber() + 0.5;
    }

    /** Hosts hand states over on any thread; the notice's window is made on the message thread. */
    void showNoticeLater (const juce::String& text)
    {
        juce::MessageManager::callAsync ([text] { showMessage (text); });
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
    const juce::ScopedLock sl (stateLock);

    if (metaTree.isValid())
        metaTree.setProperty (dirtyKey, isDirty, nullptr);
}

void InternalPlugin::resetStateTrees()
{
    const juce::ScopedLock sl (stateLock);
    metaTree = juce::ValueTree ("meta");
    stateTree = juce::ValueTree ("state");
}

std::unique_ptr<juce::XmlElement> InternalPlugin::createStateXml()
{
    if (loadPending)
    {
        endRestorePass();

        const juce::ScopedLock sl (stateLock);
        return stateTree.isValid() ? stateTree.createXml() : nullptr;
    }

    // Never interleaved with a pass's apply: a state is read whole.
    const juce::ScopedLock sl (stateLock);
    const juce::ScopedLock applying (restoreLock);

    juce::ValueTree state (getStateType());
    state.copyPropertiesAndChildrenFrom (metaTree, nullptr);

    auto name = metaTree[nameKey].toString();

    if (name.isEmpty())
        name = metaTree[presetNameKey].toString();

    state.setProperty (nameKey, name, nullptr);
    state.setProperty (presetNameKey, name, nullptr);
    state.setProperty (presetGroupKey, metaTree[presetGroupKey].toString(), nullptr);

    for (int i = 0; i < getNumParams(); ++i)
        getParam (i)->writeState (state);

    saveExtraState (state);
    keepUnknownChildren (state);
    return state.createXml();
}

void InternalPlugin::keepUnknownChildren (juce::ValueTree& state) const
{
    // What a newer version stored beside the parts this one writes goes back as it came, so a
    // project that passes through this version loses nothing. Metadata children come from metaTree.
    static const juce::Identifier assetType ("asset");

    for (const auto& child : stateTree)
        if (! child.hasType (assetType) && ! state.getChildWithName (child.getType()).isValid())
            state.appendChild (child.createCopy(), nullptr);
}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = createStateXml())
        copyXmlToBinary (*xml, destData);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    applyStateInformation (data, sizeInBytes);
}

InternalPlugin::StateResult InternalPlugin::applyStateInformation (const void* data, int sizeInBytes)
{
    if (! foldersMigrated.exchange (true))
        migrateOldLayout();

    const auto xml = readBinaryXml (data, sizeInBytes);
    const auto result = xml != nullptr ? restoreState (*xml) : StateResult::unreadable;

    if (xml == nullptr)
        loadPending = false;

    // An empty state is no state at all: nothing to tell.
    if (sizeInBytes > 0)
    {
        if (result == StateResult::unreadable)
            showNoticeLater ("The saved state of " + getName() + " could not be read; the current settings are kept.");
        else if (result == StateResult::notOurs)
            showNoticeLater ("The saved state is not one of " + getName() + "; the current settings are kept.");
        else if (result == StateResult::newerVersion)
            showNoticeLater ("A newer version of " + getName() + " saved this state; what this version does not know is kept as it is.");
    }

    return result;
}

InternalPlugin::StateResult InternalPlugin::restoreState (const juce::XmlElement& xml)
{
    const auto tree = juce::ValueTree::fromXml (xml);

    if (! tree.isValid())
        return StateResult::unreadable;

    // Restoring another processor's state would reset every parameter to its default.
    if (! tree.hasType (getStateType()))
        return StateResult::notOurs;

    {
        const juce::ScopedLock sl (stateLock);
        stateTree = tree;
        ++restoreRequests;
        loadPending = true;
    }

    presetRefreshDone = true;

    // Hosts restore on any thread; the pass is started from the message thread.
    loadRequest.sendChangeMessage();
    return isFromNewerVersion (tree) ? StateResult::newerVersion : StateResult::restoring;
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
    setDirty (false);
    endLoad (request);
    sendChangeMessage();
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true).withParameterInfoChanged (true).withLatencyChanged (true).withNonParameterStateChanged (true));
}

void InternalPlugin::endLoad (int request)
{
    // A restore requested since keeps its mark until its own pass ends.
    if (request == restoreRequests.load())
        loadPending = false;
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

void InternalPlugin::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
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
    runOnMessageThread ([this, stored] { applySettings (stored); });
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

    const auto target = SafeFileName::inside (midiMapsFolder, settingsTree[pluginNameKey].toString());

    if (target == juce::File() || ! makeRoomForMidiMap (target) || ! ValueTreeFile::write (target, settingsTree))
        showNoticeLater ("The MIDI maps of " + getName() + " could not be saved.");
}
