#include "core/Padmira_AP.h"
#include "core/PadmiraUI.h"
#include "platform/MessageThread.h"
#include "platform/WholeNumber.h"
#include "ui/StyleSheet.h"
#include "web/API_Adaptor_Deleting.h"

namespace
{
    const juce::Identifier scaleKey ("scale"), baseNoteKey ("baseNote");

    constexpr int reservedMidiBytes = 64 * 1024;
    constexpr juce::uint8 fullVelocity = 127;

    bool isMidiNote (int note) noexcept { return juce::isPositiveAndBelow (note, 128); }

    juce::int64 packLayout (int mask, int base) noexcept
    {
        return (juce::int64) ((juce::uint64) (juce::uint32) mask << 32 | (juce::uint32) base);
    }

    int maskOf (juce::int64 layout) noexcept { return (int) (juce::uint32) ((juce::uint64) layout >> 32); }
    int baseOf (juce::int64 layout) noexcept { return (int) (juce::uint32) layout; }
}

juce::AudioProcessor::BusesProperties Padmira_AP::getBuses()
{
    return BusesProperties()
        .withInput ("In", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
}

//==============================================================================
/** Hands the learners' change messages to its owner while the owner's lifetime lasts: it may stay
    on the learners after the owner has gone (takeControls). Message thread. */
class Padmira_AP::LearnerWatch : public juce::ChangeListener
{
public:
    explicit LearnerWatch (Padmira_AP& ownerToUse)
        : owner (ownerToUse),
          ownerLifetime (ownerToUse.getLifetime())
    {
    }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (const auto use = ownerLifetime.use())
            owner.changeListenerCallback (source);
    }

private:
    Padmira_AP& owner;
    const ProcessorLifetime ownerLifetime;
};

struct Padmira_AP::Controls
{
    // First member, so that it goes after the learners it listens to.
    std::unique_ptr<LearnerWatch> watch;
    juce::OwnedArray<MidiParam> pads, top, bottom, left, right;
};

std::shared_ptr<void> Padmira_AP::takeControls()
{
    auto controls = std::make_shared<Controls>();
    controls->watch = std::move (learnerWatch);
    controls->pads.swapWith (padParams);
    controls->top.swapWith (topParams);
    controls->bottom.swapWith (bottomParams);
    controls->left.swapWith (leftParams);
    controls->right.swapWith (rightParams);
    return controls;
}

Padmira_AP::Padmira_AP()
    : InternalPlugin (getBuses()),
      playedLayout (packLayout (defaultScaleMask, defaultBaseNote))
{
    pluginId = 25;
    padNote.fill (-1);

    for (int k = 0; k < numEdgeButtons; ++k)
    {
        createEdgeButton (topParams, "P" + juce::String (k), 91 + k);
        createEdgeButton (bottomParams, "B" + juce::String (k), 1 + k);
        createEdgeButton (leftParams, "L" + juce::String (k), 80 - 10 * k);
        createEdgeButton (rightParams, "R" + juce::String (k), 89 - 10 * k);
    }

    const char* const stepNames[] = { "+12", "-12", "+1", "-1" };

    for (int k = 0; k < 4; ++k)
        topParams[k]->setName (stepNames[k]);

    for (int i = 0; i < numPads; ++i)
    {
        const auto number = getControllerNumberForPad (i);
        auto* pad = padParams.add (new MidiParam ("P" + juce::String (i)));
        pad->addMapping (MidiMapping (juce::MidiMessage (0x90, number, 127)));
        controllerLookup[(size_t) number] = pad;
    }

    juce::Array<MidiLearner*> learners;

    for (int k = 0; k < numEdgeButtons; ++k)
        for (auto* list : { &topParams, &bottomParams, &leftParams, &rightParams })
            learners.add ((*list)[k]);

    for (auto* pad : padParams)
        learners.add (pad);

    mappingIndex.setLearners (learners);
    mappingIndex.rebuild();

    updatePadNames();

    adaptor = std::make_unique<GenericMidiAdaptor> (controllerLookup);
    learnerWatch = std::make_unique<LearnerWatch> (*this);

    // Listeners, the device watch and the device lists belong to the message thread. A plug-in
    // host may construct on its own thread: then this runs there once the constructor returned.
    MessageThread::run (guarded ([this, learners] { startWatching (learners); }));
}

void Padmira_AP::startWatching (const juce::Array<MidiLearner*>& learners)
{
    startListening();

    for (auto* learner : learners)
        learner->addChangeListener (learnerWatch.get());

    controllerPoll.start (controllerPollMs);
    detectController();
}

Padmira_AP::~Padmira_AP()
{
    // The restore pass and the content rescan call into this class; a posted call would start
    // a pass, so none starts from here on.
    cancelMessageThreadCalls();
    controllerPoll.end();
    stopContentRescan();
    stopLoadSave();

    // A host may delete on its own thread: the message thread is held between its messages
    // while an editor still open lets go and the listeners and the parameters go.
    const MessageThread::Hold messageThreadHeld;
    releaseEditor (messageThreadHeld);
    stopListening (messageThreadHeld);

    // The learners go with this processor; leaving their lists needs the message thread.
    if (messageThreadHeld.isHeld())
        for (auto* list : { &topParams, &bottomParams, &leftParams, &rightParams, &padParams })
            for (auto* param : *list)
                param->removeChangeListener (learnerWatch.get());

    adaptor = nullptr;
    replaceControllerOutput (nullptr);

    // The grid of an editor still shown points at the parameters; it goes on the message thread.
    if (! messageThreadHeld.isHeld())
        keepForEditor (takeControls());

    rightParams.clear();
    leftParams.clear();
    bottomParams.clear();
    topParams.clear();
    padParams.clear();
}

void Padmira_AP::createEdgeButton (juce::OwnedArray<MidiParam>& list, const juce::String& name, int controllerNumber)
{
    auto* button = list.add (new MidiParam (name));
    button->addMapping (MidiMapping (juce::MidiMessage (0xb0, controllerNumber, 1)));
    controllerLookup[(size_t) controllerNumber] = button;
}

int Padmira_AP::getControllerNumberForPad (int padIndex) noexcept
{
    return 81 - 10 * (padIndex / 8) + padIndex % 8;
}

//==============================================================================
int Padmira_AP::getNoteForPad (int padIndex) const noexcept
{
    const auto played = playedLayout.load();
    return getNoteForPad (padIndex, maskOf (played), baseOf (played));
}

int Padmira_AP::getPlayedBaseNote() const noexcept
{
    return baseOf (playedLayout.load());
}

int Padmira_AP::getNoteForPad (int padIndex, int mask, int base) noexcept
{
    if (mask == 1)
        return base + padIndex;

    const auto pitchClasses = (int) (std::abs ((juce::int64) mask) & 0xfff);

    if (pitchClasses == 0)
        return getNoteForPad (padIndex, defaultScaleMask, base);

    std::array<int, 12> degree {};
    int numDegrees = 0;

    for (int n = 0; n < 12; ++n)
        if ((pitchClasses & (1 << n)) != 0)
            degree[(size_t) numDegrees++] = n;

    int third = 0, fifth = 0;

    for (int j = 0; j < numDegrees; ++j)
    {
        if (degree[(size_t) j] <= 4)
            third = j;

        if (degree[(size_t) j] <= 7)
            fifth = j;
    }

    const auto last = numDegrees - 1;
    const auto row = padIndex / 8, column = padIndex % 8;
    const int rowStarts[] = { 2 * numDegrees - 1, numDegrees + fifth, numDegrees + third, numDegrees, last, fifth, third, 0 };
    const auto start = juce::isPositiveAndBelow (row, 8) ? rowStarts[row] : 0;
    const auto k = start + column;

    return base + 12 * (k / numDegrees) + degree[(size_t) (k % numDegrees)];
}

juce::String Padmira_AP::getNoteName (int note)
{
    return isMidiNote (note) ? juce::MidiMessage::getMidiNoteName (note, false, true, 3) : juce::String ("nn");
}

juce::Colour Padmira_AP::colourForNote (int note) const
{
    auto colour = StyleSheet::getDefault() != nullptr
                      ? juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::baseColourId)
                      : juce::Colour (StyleSheet::defaultBaseColour).withBrightness (0.5f);

    colour = colour.withRotatedHue ((float) (note / 20) * 0.3f).withBrightness (0.7f);

    const auto k = (note - getPlayedBaseNote()) % 12;

    if (k == 0)
        return colour.withSaturation (0.95f).withBrightness (1.0f).withRotatedHue (0.1f);

    return colour.withSaturation (0.6f - (float) k * 0.2f / 12.0f).withBrightness (0.5f - (float) k * 0.1f / 12.0f);
}

void Padmira_AP::updatePadNames()
{
    // Names and colours are read by the message thread, so they change only there, and the
    // notes with them. Posted in order, a restore's names arrive before its end is announced.
    MessageThread::run (guarded ([this] { applyPadNames(); }));
}

void Padmira_AP::applyPadNames()
{
    // No paint comes between the notes and the names: both change within this call.
    playedLayout = packLayout (scaleMask.load(), baseNote.load());

    const auto name = [this] (MidiParam& param, int note) {
        param.getValueObject()->setColour (colourForNote (note));
        param.setName (getNoteName (note));
    };

    for (int i = 0; i < numPads; ++i)
        name (*padParams[i], getNoteForPad (i));

    for (int k = 0; k < numEdgeButtons; ++k)
    {
        name (*bottomParams[k], getNoteForPad (56 + k) - 12);
        name (*leftParams[k], getNoteForPad (8 * k + 6) - 12);
        name (*rightParams[k], getNoteForPad (8 * k + 1) + 12);

        if (k >= 4)
            name (*topParams[k], getNoteForPad (k - 3) + 12);
    }
}

void Padmira_AP::setScale (int mask, int base)
{
    scaleMask = mask;
    baseNote = base;
    updatePadNames();
}

//==============================================================================
void Padmira_AP::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    sharedData->currentPlayHead = newPlayHead;
    InternalPlugin::setPlayHead (newPlayHead);
}

void Padmira_AP::prepareInstrument (double sampleRate, int maximumBlockSize)
{
    sharedData->audioSetup.setSampleRateAndBufferSize (sampleRate, maximumBlockSize);
    markPrepared();

    noteOutput.ensureSize (reservedMidiBytes);
    lightCollector.reset (sampleRate);

    if (sharedData->audioSetup.getSampleRate() > 0.0)
        adaptor->setCollector (&lightCollector);
}

// Inline, and the note work out of line: every pad is followed in every block, and most have
// not changed.
inline void Padmira_AP::followPad (int padIndex, int samplePosition) noexcept
{
    if (const auto isOn = padParams.getUnchecked (padIndex)->getValue() > 0.0f; isOn != padOn[(size_t) padIndex])
        switchPad (padIndex, isOn, samplePosition);
}

void Padmira_AP::releaseResources()
{
    streamStopped = true;
}

void Padmira_AP::renderInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    buffer.clear();

    const auto sampleRate = sharedData->audioSetup.getSampleRate();

    if (sampleRate <= 0.0)
    {
        midi.clear();
        return;
    }

    // A prepared processor's block has copied the position already.
    if (! isPrepared())
        copyPlayHeadPosition();

    noteOutput.clear();

    // A host sends events without audio in a block of no samples: they play at its start.
    blockLength = juce::jmax (1, numSamples);
    endNotesOfStoppedStream();

    // Values that changed since the last block without MIDI (the on-screen grid) first.
    for (int i = 0; i < numPads; ++i)
        followPad (i, 0);

    mappingIndex.dispatch (midi, [this] (int learnerIndex, int samplePosition) {
        if (learnerIndex >= firstPadLearner)
            followPad (learnerIndex - firstPadLearner, samplePosition);
    });

    adaptor->queueProFrame();
    sendLights();

    midi.clear();
    midi.addEvents (noteOutput, 0, blockLength, 0);
}

void Padmira_AP::silenceInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    noteOutput.clear();
    blockLength = juce::jmax (1, buffer.getNumSamples());
    endNotesOfStoppedStream();

    // The pads and buttons follow the block's messages as in a played block, so a pad let go
    // while bypassed is up, and plays at its next press, when the bypass ends.
    mappingIndex.dispatch (midi, [] (int, int) {});

    // Every pad's note ends; a pad still held stays silent until it is pressed again, and one
    // let go now ends nothing more later.
    for (int i = 0; i < numPads; ++i)
    {
        if (padOn[(size_t) i])
            switchPad (i, false, 0);

        padOn[(size_t) i] = padParams.getUnchecked (i)->getValue() > 0.0f;
    }

    // The controller's lights keep following the pads.
    adaptor->queueProFrame();
    sendLights();

    midi.clear();
    midi.addEvents (noteOutput, 0, blockLength, 0);
}

void Padmira_AP::endNotesOfStoppedStream()
{
    if (! streamStopped.load (std::memory_order_relaxed) || ! streamStopped.exchange (false))
        return;

    for (int i = 0; i < numPads; ++i)
    {
        if (padOn[(size_t) i])
            switchPad (i, false, 0);

        // The pad's release was lost with the host's calls. A value whose lock is busy stays
        // down: that pad is silent until it is pressed again, as after a bypass.
        auto* pad = padParams.getUnchecked (i);

        if (pad->getValue() > 0.0f)
            pad->setNormalisedValue (pad->isOrientationInverted() ? 1.0 : 0.0, 0.0);

        padOn[(size_t) i] = pad->getValue() > 0.0f;
    }
}

void Padmira_AP::switchPad (int padIndex, bool isOn, int samplePosition) noexcept
{
    padOn[(size_t) padIndex] = isOn;
    auto& note = padNote[(size_t) padIndex];

    // A message the host placed past the block's end still sounds within it.
    samplePosition = juce::jlimit (0, blockLength - 1, samplePosition);

    if (isOn)
    {
        note = getNoteForPad (padIndex);

        if (isMidiNote (note))
        {
            noteOutput.addEvent (juce::MidiMessage::noteOn (1, note, fullVelocity), samplePosition);
            noteOn[(size_t) note] = true;
        }

        return;
    }

    // The note this pad switched on, not the one the current scale gives it.
    if (isMidiNote (note) && std::exchange (noteOn[(size_t) note], false))
        noteOutput.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), samplePosition);

    note = -1;
}

void Padmira_AP::sendLights()
{
    // The frames go from the collector straight into the port's queue, all due now: they are
    // drained every block, and dropped when no port runs or the message thread is replacing it.
    const juce::SpinLock::ScopedTryLockType lock (outputLock);
    auto* port = lock.isLocked() && controllerOutput != nullptr && controllerOutput->isBackgroundThreadRunning()
                     ? controllerOutput.get()
                     : nullptr;
    const auto now = (double) juce::Time::getMillisecondCounter();

    lightCollector.removeQueuedMessages ([port, now] (const juce::uint8* data, int size) {
        if (port != nullptr)
            port->sendMessage (data, size, now);
    });
}

//==============================================================================
juce::AudioProcessorEditor* Padmira_AP::createEditor()
{
    auto* sheet = new StyleSheet();
    juce::LookAndFeel::setDefaultLookAndFeel (sheet);

    const auto base = juce::Colour (StyleSheet::defaultBaseColour).interpolatedWith (juce::Colour (0xff008080), 0.8f).withBrightness (0.1f);
    sheet->setColourScheme (base, false, 0.0f);

    (new API_Adaptor_Deleting())->startUsageSession();

    return InternalPlugin::createEditor();
}

juce::Component* Padmira_AP::createMainComponent()
{
    return new PadmiraUI (*this);
}

//==============================================================================
void Padmira_AP::saveExtraState (juce::ValueTree state)
{
    auto child = state.getOrCreateChildWithName (stateChildName, nullptr);
    child.setProperty (scaleKey, juce::String (scaleMask.load()), nullptr);
    child.setProperty (baseNoteKey, baseNote.load(), nullptr);
}

void Padmira_AP::restoreExtraState (juce::ValueTree state)
{
    const auto child = state.getOrCreateChildWithName (stateChildName, nullptr);
    juce::StringArray unusable;

    // A stored value that is no whole number reads as 0, as a failed conversion always did, and
    // the user is told; what is read is what is played and saved again.
    const auto read = [&] (const juce::Identifier& key, int absent, const char* what) {
        if (! child.hasProperty (key))
            return absent;

        if (const auto number = WholeNumber::read (child[key], WholeNumber::refuse))
            return *number;

        unusable.add (what);
        return 0;
    };

    const auto mask = read (scaleKey, defaultScaleMask, "scale");
    const auto base = read (baseNoteKey, defaultBaseNote, "base note");

    // A mask without a pitch class plays the default scale.
    if (mask != 1 && (std::abs ((juce::int64) mask) & 0xfff) == 0)
        unusable.addIfNotAlreadyThere ("scale");

    if (base != juce::jlimit (-maxBaseNote, maxBaseNote, base))
        unusable.addIfNotAlreadyThere ("base note");

    scaleMask = mask;
    baseNote = juce::jlimit (-maxBaseNote, maxBaseNote, base);
    updatePadNames();

    if (! unusable.isEmpty())
    {
        const auto text = getName() + " could not use the saved " + unusable.joinIntoString (" and ") + "; the pads play what they could make of it.";
        showNotice (text);
    }
}

//==============================================================================
void Padmira_AP::pollControllers()
{
    const auto count = MidiDevices::get().getInputs().size();

    if (count != lastMidiInputCount)
    {
        lastMidiInputCount = count;
        detectController();
    }
}

void Padmira_AP::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &sharedData->getAudioDeviceManager())
        detectController();

    if (dynamic_cast<MidiLearner*> (source) != nullptr)
        mappingIndex.rebuildIfMappingsChanged();

    InternalPlugin::changeListenerCallback (source);
}

void Padmira_AP::detectController()
{
    replaceControllerOutput (nullptr);

    auto& devices = MidiDevices::get();
    std::unique_ptr<MidiOutputPort> opened;

    for (const auto& device : devices.getOutputs())
    {
        const auto model = GenericMidiAdaptor::getModelForPortName (device.name);

        if (model <= 1)
            continue;

        opened = devices.openOutput (device.identifier);
        adaptor->setModel (model);
        adaptor->setCollector (&lightCollector);
    }

    if (opened != nullptr)
        opened->startBackgroundThread();

    replaceControllerOutput (std::move (opened));
    sendChangeMessage();
}

void Padmira_AP::replaceControllerOutput (std::unique_ptr<MidiOutputPort> newOutput)
{
    {
        const juce::SpinLock::ScopedLockType lock (outputLock);
        std::swap (controllerOutput, newOutput);
    }

    // The old port closes (and its sending thread stops) outside the lock the audio thread tries.
    newOutput = nullptr;
}

bool Padmira_AP::isControllerOutputOpen() const
{
    const juce::SpinLock::ScopedLockType lock (outputLock);
    return controllerOutput != nullptr;
}

juce::String Padmira_AP::getControllerStatusText() const
{
    return GenericMidiAdaptor::getStatusText (isControllerOutputOpen(), adaptor->getModel());
}
