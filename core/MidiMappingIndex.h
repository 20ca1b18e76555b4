#pragma once

#include "core/MidiLearner.h"

/** Finds the learners whose mappings can match a MIDI message without asking every learner about
    every message: a table from a message's key (note: channel and key; controller: channel and
    controller number) to the set of learners with a mapping of that key. A learner named by the
    table still checks its own list (MidiLearner::handleMessage), so an extra candidate changes
    nothing and the matching stays the learner's own; only notes and controllers ever match.

    Threads: setLearners and rebuild run on the message thread; dispatch runs on the audio thread
    and neither allocates nor waits. setLearners must not run while dispatch may (the owner calls
    it before playback starts), and the learners must outlive both. The table is a set of atomic
    words per key: rebuild first adds the new learners' bits, then removes the stale ones, so a
    learner whose mapping is in both the old and the new set is never missed while it rebuilds.

    A mapping added to a learner reaches the table at the next rebuild, which the owner runs on
    the learner's change message (rebuildIfMappingsChanged); until then it is not dispatched. That includes a mapping that
    the audio thread learns: it is in the learner's list at once, but is matched through the
    index only from the rebuild after its change message.
*/
class MidiMappingIndex
{
public:
    MidiMappingIndex();

    static constexpr int maxLearners = 128;

    /** The learners, in the order in which one message reaches several of them; up to
        maxLearners. Empties the table: call rebuild afterwards.
    */
    void setLearners (const juce::Array<MidiLearner*>& newLearners);

    /** Reads every learner's mappings again (after setLearners, and whenever a learner
        broadcasts a change).
    */
    void rebuild();

    /** Rebuilds only when a learner's list of mappings changed since the last rebuild (a value
        change broadcasts too, with every pad press); returns whether it rebuilt.
    */
    bool rebuildIfMappingsChanged();

    /** Hands every message of at most three bytes, in block order, to each learner whose mapping
        can match it, then calls afterEach (learnerIndex, the message's sample position). A learner in learn mode when the block
        starts gets the whole block through processMidi instead, then one afterEach call at 0. Every
        learner's waiting echoes are dropped. Audio thread.
    */
    template <typename AfterEach>
    void dispatch (const juce::MidiBuffer& block, AfterEach&& afterEach)
    {
        const auto learning = startBlock();

        forEachLearnerIn (learning, [&] (int index) {
            learners.getUnchecked (index)->processMidi (block, learnerOutput, noDevice);
            learnerOutput.clear();
            afterEach (index, 0);
        });

        for (const auto metadata : block)
        {
            const auto key = keyOf (metadata.data, metadata.numBytes);

            if (key < 0)
                continue;

            auto candidates = load (key);
            candidates.remove (learning);

            if (candidates.isEmpty())
                continue;

            const auto message = metadata.getMessage();

            forEachLearnerIn (candidates, [&] (int index) {
                learners.getUnchecked (index)->handleMessage (message, noDevice);
                afterEach (index, metadata.samplePosition);
            });
        }
    }

    /** The table's key of a message: notes by channel and key, controllers by channel and number,
        -1 for anything else or a message longer than three bytes.
    */
    static int keyOf (const juce::uint8* data, int numBytes) noexcept;

private:
    struct LearnerSet
    {
        juce::uint64 words[2] {};

        bool isEmpty() const noexcept { return (words[0] | words[1]) == 0; }
        void add (int index) noexcept { words[index / 64] |= (juce::uint64) 1 << (index % 64); }

        void remove (const LearnerSet& other) noexcept
        {
            words[0] &= ~other.words[0];
            words[1] &= ~other.words[1];
        }
    };

    static constexpr int numKeys = 2 * 16 * 128;

    /** Drops the waiting echoes and answers the learners now in learn mode. */
    LearnerSet startBlock();

    LearnerSet load (int key) const noexcept;

    template <typename Function>
    static void forEachLearnerIn (const LearnerSet& set, Function&& function)
    {
        for (int w = 0; w < 2; ++w)
        {
            // Lowest bit first: the learners' own order.
            for (auto bits = set.words[w]; bits != 0; bits &= bits - 1)
                function (w * 64 + juce::countNumberOfBits ((bits & (~bits + 1)) - 1));
        }
    }

    juce::Array<MidiLearner*> learners;
    std::array<std::array<std::atomic<juce::uint64>, 2>, numKeys> table;
    std::vector<LearnerSet> nextTable; // message thread: the table rebuild is building
    std::vector<juce::uint32> builtRevisions; // message thread: each learner's list the table holds
    juce::MidiBuffer learnerOutput;    // the echoes of learners in learn mode, dropped
    const juce::String noDevice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingIndex)
};
