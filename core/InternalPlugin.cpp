#include "core/InternalPlugin.h"
#include "core/CustomPlayHead.h"
#include "core/FolderLayout.h"
#include "core/LegalIdentifier.h"
#include "core/ParameterAutomator.h"
#include "core/ShortMidiMessage.h"
#include "core/ValueTreeFile.h"
#include "platform/SafeFileName.h"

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
/** Restores a host state into its owner, away from the host's thread. */
class InternalPlugin::PlugLoadSave : public juce::Thread
{
public:
    explicit PlugLoadSave (InternalPlugin& ownerToUse)
        : juce::Thread ("Plug Load-Save Thread"),
          owner (ownerToUse)
    {
    }

    ~PlugLoadSave() override { stopThread (10000); }

    void run() override
    {
        if (! threadShouldExit() && mode == restoreModeOfLoadSave)
            owner.runRestorePass (tree);
        else
            owner.loadPending = false;
    }

    InternalPlugin& owner;
    juce::ValueTree tree;
    int mode = 0;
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

    if (loadSaveThread->isThreadRunning())
    {
        loadSaveThread->signalThreadShouldExit();
        loadSaveThread->stopThread (4000);
        loadPending = false;
    }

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
juce::Identifier InternalPlugin::getStateType() const
{
    return toLegalIdentifier (getName());
}

void InternalPlugin::setDirty (bool isDirty)
{
    if (metaTree.isValid())
        metaTree.setProperty (dirtyKey, isDirty, nullptr);
}

std::unique_ptr<juce::XmlElement> InternalPlugin::createStateXml()
{
    if (loadPending)
    {
        if (loadSaveThread->isThreadRunning())
            loadSaveThread->stopThread (2000);

        return stateTree.isValid() ? stateTree.createXml() : nullptr;
    }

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
    return state.createXml();
}

void InternalPlugin::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = createStateXml())
        copyXmlToBinary (*xml, destData);
}

void InternalPlugin::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
    {
        loadPending = false;
        return;
    }

    restoreState (*xml);
}

void InternalPlugin::restoreState (const juce::XmlElement& xml)
{
    const auto tree = juce::ValueTree::fromXml (xml);

    if (! tree.isValid())
        return;

    stateTree = tree;
    presetRefreshDone = true;

    // Hosts restore on any thread; the pass is started from the message thread.
    loadPending = true;
    loadRequest.sendChangeMessage();
}

void InternalPlugin::startRestorePass()
{
    // A pass still reading its tree finishes before the next one is handed over.
    loadSaveThread->waitForThreadToExit (10000);

    loadPending = true;
    loadSaveThread->mode = restoreModeOfLoadSave;
    loadSaveThread->tree = stateTree.createCopy();
    loadSaveThread->startThread();
}

void InternalPlugin::runRestorePass (juce::ValueTree tree)
{
    for (int i = 0; i < getNumParams(); ++i)
        getParam (i)->readState (tree);

    restoreExtraState (tree);

    if (prepared && ! settingsLoaded.exchange (true))
    {
        loadSettingsFile();
        sendChangeMessage();
    }

    // The preset's metadata belongs to the message thread: the load ends there, once it is clean.
    messageThreadCalls.post ([this] {
        setDirty (false);
        loadPending = false;
    });

    sendChangeMessage();
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true).withParameterInfoChanged (true).withLatencyChanged (true).withNonParameterStateChanged (true));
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

//==============================================================================
void InternalPlugin::loadSettingsFile()
{
    settingsTree = sharedData->readMidiMapFile (getName());

    if (! settingsTree.isValid())
        settingsTree = juce::ValueTree ("settings");

    settingsTree.setProperty (pluginNameKey, getName(), nullptr);
    loadParamSettings (settingsTree);
}

void InternalPlugin::saveSettingsFile()
{
    if (! settingsTree.hasProperty (pluginNameKey))
        return;

    saveParamSettings (settingsTree);

    if (const auto target = SafeFileName::inside (midiMapsFolder, settingsTree[pluginNameKey].toString()); target != juce::File())
        ValueTreeFile::write (target, settingsTree);
}
