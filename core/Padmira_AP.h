#pragma once

#include "core/GenericMidiAdaptor.h"
#include "core/GuardedTimer.h"
#include "core/InternalPlugin.h"
#include "core/LegalIdentifier.h"
#include "core/MySharedData.h"
#include "core/MidiMappingIndex.h"
#include "platform/MidiOutputPort.h"

#include <array>

/** The pad instrument: an 8 x 8 grid of pads that play the notes of a scale, with 32 edge
    buttons around it, played from a Launchpad, from any MIDI source that sends the same
    messages, or from the on-screen grid. The notes leave as the block's MIDI on channel 1; the
    audio stays silent; the controller's lights follow the pads.

    Threads:
    - Audio thread: renderInstrument, and silenceInstrument in a bypassed block. They alone
      switch notes: which pad holds which note lives in arrays only they touch, so a pad's
      release always ends the very note its press started, whatever the scale has become
      meanwhile. A click on the on-screen grid changes the pad's value, and the next block's
      render step turns that into the note.
    - Message thread: the device watch, controller detection, names and colours. The controller
      output is swapped under outputLock, which the audio thread only tries: a block that finds
      it busy sends no lights, never a note less.
    - scaleMask and baseNote are the chosen layout: atomics that the panel and the restore pass
      write and the state stores. The pads play the layout that the message thread last applied
      together with the pads' names, so the grid never shows a note the pads do not play; a
      restore on the load thread reaches the pads when the message thread applies it, which is
      before the restore's end is announced there.
*/
class Padmira_AP : public InternalPlugin
{
public:
    Padmira_AP();
    ~Padmira_AP() override;

    static constexpr int numPads = 64;
    static constexpr int numEdgeButtons = 8;
    static constexpr int defaultScaleMask = 2741;
    static constexpr int defaultBaseNote = 48;
    static constexpr int numControllerNumbers = 100;

    /** A restored base note is kept within this distance of 0, far from any int overflow. */
    static constexpr int maxBaseNote = 1 << 16;

    /** The state's type, as getStateType makes it of the name, and the state child that holds
        the scale and the base note. Held as identifiers, as every name of the state is, so that
        a state read back never counts as new names from outside (OutsideNames). */
    static inline const juce::Identifier stateType { toLegalIdentifier (MySharedData::productDisplayName) };
    static inline const juce::Identifier stateChildName { "LPPlayer" };

    //==============================================================================
    using InternalPlugin::getName;
    const juce::String getName() const override { return MySharedData::productDisplayName; }

    /** The host stops calling the processor (a deactivation): the first block after it ends the
        notes still sounding, whose pads' releases never arrive meanwhile. */
    void releaseResources() override;
    juce::AudioProcessorEditor* createEditor() override;
    void setPlayHead (juce::AudioPlayHead*) override;
    void prepareInstrument (double sampleRate, int blockSize) override;
    void renderInstrument (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void silenceInstrument (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    juce::Component* createMainComponent() override;
    void restoreExtraState (juce::ValueTree state) override;
    void saveExtraState (juce::ValueTree state) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    /** The note pad i plays now (may lie outside 0..127). */
    int getNoteForPad (int padIndex) const noexcept;

    /** The note pad i plays under a given mask and base note. A mask without a pitch class among
        its low twelve bits plays the default scale, so no stored mask can divide by zero.
    */
    static int getNoteForPad (int padIndex, int mask, int base) noexcept;

    /** Lets the pads play the chosen scale and base note and names and colours them after it;
        off the message thread the work is posted there.
    */
    void updatePadNames();

    juce::Colour colourForNote (int note) const;

    /** The note's name with flats and middle C in octave 3 ("C2" for 48), "nn" outside 0..127. */
    static juce::String getNoteName (int note);

    /** The controller's number for a pad: 81 - 10 x row + column, row 0 at the top. */
    static int getControllerNumberForPad (int padIndex) noexcept;

    /** Finds the last Launchpad among the MIDI outputs, opens it and queues its lights. */
    void detectController();

    bool isControllerOutputOpen() const;
    juce::String getControllerStatusText() const;
    GenericMidiAdaptor& getAdaptor() noexcept { return *adaptor; }

    void setScale (int mask, int base);

    //==============================================================================
    juce::OwnedArray<MidiParam> padParams, topParams, bottomParams, leftParams, rightParams;
    std::atomic<int> scaleMask { defaultScaleMask }, baseNote { defaultBaseNote };

private:
    class LearnerWatch;
    struct Controls;

    /** The parameter lists and the learner watch, moved out of this processor for an editor
        that outlives it (InternalPlugin::keepForEditor). */
    std::shared_ptr<void> takeControls();

    static BusesProperties getBuses();
    void createEdgeButton (juce::OwnedArray<MidiParam>& list, const juce::String& name, int controllerNumber);
    void startWatching (const juce::Array<MidiLearner*>& learners);

    /** Message thread, every controllerPollMs: a changed number of MIDI inputs detects the
        controller again. */
    void pollControllers();
    void applyPadNames();
    void replaceControllerOutput (std::unique_ptr<MidiOutputPort> newOutput);
    /** Sends the pad's note on or off when its value has crossed 0 since it was last followed. */
    void followPad (int padIndex, int samplePosition) noexcept;
    void switchPad (int padIndex, bool isOn, int samplePosition) noexcept;

    /** Audio thread, in the first block after a deactivation: ends every note sounding and lets
        go of every pad still down, so that its next press plays. */
    void endNotesOfStoppedStream();
    void sendLights();
    int getPlayedBaseNote() const noexcept;

    juce::SharedResourcePointer<MySharedData> ownSharedData;
    std::array<MidiParam*, numControllerNumbers> controllerLookup {};
    RealtimeMidiCollector lightCollector;
    juce::SpinLock outputLock;
    std::unique_ptr<MidiOutputPort> controllerOutput;
    int lastMidiInputCount = 0;
    static constexpr int controllerPollMs = 100;

    // A host may delete the processor on its own thread while a poll runs: the deletion waits.
    GuardedTimer controllerPoll { [this] { pollControllers(); } };
    std::unique_ptr<GenericMidiAdaptor> adaptor;

    // Hears the learners for this processor while it exists.
    std::unique_ptr<LearnerWatch> learnerWatch;

    // The learners in the order one message reaches them: edge buttons (top, bottom, left,
    // right for each k), then the pads.
    MidiMappingIndex mappingIndex;
    static constexpr int firstPadLearner = 4 * numEdgeButtons;

    // Raised as the host stops calling the processor, taken by the next block.
    std::atomic<bool> streamStopped { false };

    // Audio thread only.
    std::array<bool, numPads> padOn {};
    std::array<int, numPads> padNote {};
    std::array<bool, 128> noteOn {};
    int blockLength = 1;
    juce::MidiBuffer noteOutput;

    // The layout the pads play, mask and base note in one word so that the audio thread never
    // reads one without the other. Written on the message thread only, with the names.
    std::atomic<juce::int64> playedLayout;
    static_assert (std::atomic<juce::int64>::is_always_lock_free, "the audio thread reads it");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Padmira_AP)
};
