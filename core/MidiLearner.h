#pragma once

#include "core/MessageThreadRelay.h"
#include "core/MidiMapping.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The MIDI-learn side of every parameter: its learn mode, its list of mappings, the per-block
    matching of incoming MIDI, the echo of value changes back to the controllers, the learn menu
    and the stored "midiMap" form.

    Threads: processMidi runs on the audio thread; learning, the menu and loadMappings run on the
    message thread or the load-save thread; queueFeedback on whichever thread changes the value.
    The audio thread never allocates or waits here: the mapping list and the echo queue sit behind
    spin locks that other threads hold only for copies into storage reserved beforehand, and what a
    learned message needs beyond the list (the stored tree, the notice, the change message) is
    handed to the message thread.
*/
class MidiLearner : public juce::Value::Listener,
                    public juce::ChangeBroadcaster
{
public:
    MidiLearner();
    ~MidiLearner() override;

    /** Sets the parameter from a mapped message; value 0..1. */
    virtual void setFromMidi (float value, double timeStamp);
    /** The parameter as a MIDI value 0..127. */
    virtual int getMidiValue();
    virtual void increment();
    virtual void decrement();

    void startLearning();
    bool isLearning() const noexcept { return learning.load(); }
    int getNumMappings() const;

    /** Changes whenever the list of mappings does (not when the value does): a reader of the
        list can tell whether it needs reading again.
    */
    juce::uint32 getMappingRevision() const noexcept { return mappingRevision.load(); }
    juce::Array<MidiMapping> getMappings() const;

    /** Empties the list and the stored entries in the bound tree, ends learning and broadcasts. */
    void clearMappings();

    /** Appends a mapping, ends learning, stores it as the newest "mapEntry" and broadcasts. */
    void addMapping (const MidiMapping&);

    /** Matches one block's MIDI against the mappings (or learns its first note or controller) and
        appends the waiting echo messages to output. Audio thread.
    */
    void processMidi (const juce::MidiBuffer& incoming, juce::MidiBuffer& output, const juce::String& deviceName);

    /** What processMidi does for one message: learns it in learn mode, otherwise sets the
        parameter from the first mapping that matches it. Audio thread.
    */
    void handleMessage (const juce::MidiMessage&, const juce::String& deviceName);

    /** Drops the waiting echo messages; costs one atomic load when there are none (inline, as
        the render step asks every learner in every block). Audio thread. */
    void discardFeedback() noexcept
    {
        if (numEchoes.load() != 0)
            discardQueuedEchoes();
    }

    /** Records the parameter's new value in every mapping and queues one echo per mapping. */
    void queueFeedback (float value);

    /** Binds the learner to a settings tree and reads the mappings stored in it; broadcasts when
        it added any.
    */
    void loadMappings (juce::ValueTree settings);

    juce::PopupMenu getLearnMenu() const;
    bool showLearnMenu (juce::Component& control);
    void learnMenuCallback (int itemId);

    void setName (const juce::String& newName);
    juce::Identifier getIdentifier() const { return identifier; }

    static constexpr int addTriggerItemId = 221;
    static constexpr int clearShortcutsItemId = 222;
    static constexpr int firstMappingItemId = 3;
    static constexpr int maxQueuedEchoes = 256;
    static constexpr juce::uint32 mappedItemColour = 0xff008000;

    /** The notice shown while a parameter waits for its trigger. */
    static const char* const waitingForMidiNotice;

protected:
    /** A change message from any thread: on the audio thread it is handed to the message thread
        instead of being posted, which would allocate.
    */
    void broadcastChange();

    /** Whether a mapping other than the one that delivered the current message still holds its
        control at 1.0 (audio thread, inside setFromMidi).
    */
    bool anotherMappingHeld() const;

    juce::Identifier identifier { "none" };
    juce::ValueTree boundTree { "settings" };
    juce::String name { "none" };
    std::atomic<bool> inverted { false };

private:
    struct Echo
    {
        juce::uint8 bytes[3] {};
        int size = 0;
    };

    juce::PopupMenu buildLearnMenu (bool colourMappings) const;
    int findMapping (const juce::MidiMessage&, const juce::String& deviceName) const;
    void appendToList (const MidiMapping&);
    void learnFromAudioThread (const juce::MidiMessage&, const juce::String& deviceName);
    void finishLearnedMappings();
    void storeMapping (const MidiMapping&);
    void queueEcho (const juce::MidiMessage&);
    void flushEchoes (juce::MidiBuffer& output);
    void discardQueuedEchoes() noexcept;

    mutable juce::SpinLock mappingLock;
    std::vector<MidiMapping> mappings;
    std::atomic<int> numMappings { 0 };
    std::atomic<juce::uint32> mappingRevision { 0 }; // written under mappingLock
    int deliveringMapping = -1;

    // Learned on the audio thread, waiting for the message thread to store and announce them.
    struct LearnedMapping
    {
        MidiMapping mapping;
        bool inList = false;
    };

    juce::SpinLock learnedLock;
    std::vector<LearnedMapping> learnedWaiting;

    // Learning and the echo count side by side, before the ring: the render step reads both of
    // every learner in every block.
    std::atomic<bool> learning { false };
    juce::SpinLock echoLock;
    int firstEcho = 0;
    std::atomic<int> numEchoes { 0 }; // written under echoLock; read without it to skip an empty queue
    std::array<Echo, maxQueuedEchoes> echoes;

    MessageThreadRelay learnedRelay { [this] { finishLearnedMappings(); } };
    MessageThreadRelay changeRelay { [this] { sendChangeMessage(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiLearner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearner)
};
