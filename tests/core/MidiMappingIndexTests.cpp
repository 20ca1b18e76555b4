/*
 * Tests that MidiMappingIndex hands each MIDI message to the same parameters, in the same way, as
 * letting every parameter process the whole block itself. ScanAndIndex keeps two identical sets of
 * RecordingParam: the scanned set each processes the block, while the indexed set is reached only
 * through index.dispatch. Its change listener calls rebuildIfMappingsChanged on the message
 * thread, so after a mapping changes a test pumps messages (waitForRebuild) before it dispatches.
 * Further tests check which changes cost a rebuild, the order of deliveries within one block, that
 * queued feedback is dropped on every dispatch, and that rebuilds racing a dispatching thread
 * never lose a mapping that stays in place.
 */
#include "core/MidiMappingIndex.h"
#include "core/MidiParam.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    using juce::MidiMessage;

    /** A parameter that also records every value its mappings deliver. */
    struct RecordingParam : public MidiParam
    {
        explicit RecordingParam (const juce::String& name) : MidiParam (name) {}

        // Logs the delivery first and then hands on to the base, so the value still moves;
        // expectSameResults compares these logs between the two sets.
        void setFromMidi (float midiValue, double timeStamp) override
        {
            received.push_back ({ midiValue, timeStamp });
            MidiParam::setFromMidi (midiValue, timeStamp);
        }

        // One value and timestamp per delivery, in the order they arrived.
        std::vector<std::pair<float, double>> received;
    };

    /** Two identical sets of parameters: the first is matched by asking every parameter about
        the whole block, as the render step did, the second through the index, which its owner
        rebuilds on every change message of a parameter.
    */
    struct ScanAndIndex : private juce::ChangeListener
    {
        // Both sets get the same names, but only the indexed set is listened to and given to the
        // index, so the scanned set is never touched by the index.
        explicit ScanAndIndex (int numParams)
        {
            juce::Array<MidiLearner*> learners;

            for (int i = 0; i < numParams; ++i)
            {
                scanned.push_back (std::make_unique<RecordingParam> ("p" + juce::String (i)));
                indexed.push_back (std::make_unique<RecordingParam> ("p" + juce::String (i)));
                // Each change this parameter broadcasts reaches changeListenerCallback on the
                // message thread, and that is where the table gets rebuilt.
                indexed.back()->addChangeListener (this);
                learners.add (indexed.back().get());
            }

            index.setLearners (learners);
            // Built once up front, so the table exists before any change message has arrived.
            index.rebuild();
        }

        ~ScanAndIndex() override
        {
            // Unregisters from each indexed parameter before the members are torn down, so a later
            // broadcast does not reach this listener.
            for (auto& p : indexed)
                p->removeChangeListener (this);
        }

        /** Does the same to the parameter in both sets. */
        template <typename Change>
        void change (int param, Change&& changeParam)
        {
            // The scanned copy changes first, then the indexed one; both receive the same
            // callable, so the two sets stay alike.
            changeParam (*scanned[(size_t) param]);
            changeParam (*indexed[(size_t) param]);
        }

        void addMapping (int param, const MidiMapping& mapping)
        {
            change (param, [&] (MidiParam& p) { p.addMapping (mapping); });
        }

        /** Waits for the owner's rebuild that follows a change. */
        void waitForRebuild()
        {
            // Cleared first so a flag left over from an earlier callback cannot end the wait at
            // once.
            rebuilt = false;
            ASSERT_TRUE (pumpMessagesUntil ([this] { return rebuilt; }));
        }

        int learnersInLearnMode() const
        {
            // Counts only the indexed set; a fall in this count after play shows that a learner
            // caught a message in that block.
            return (int) std::count_if (indexed.begin(), indexed.end(), [] (auto& p) { return p->isLearning(); });
        }

        void play (const juce::MidiBuffer& block)
        {
            // Echoes written here are thrown away; only the delivered values are compared.
            juce::MidiBuffer output;

            for (auto& p : scanned)
                p->processMidi (block, output, {});

            // afterEach logs the index of every learner the dispatch reached; the second argument
            // is not used.
            index.dispatch (block, [this] (int learner, int) { afterEach.push_back (learner); });
        }

        void expectSameResults (const juce::String& context) const
        {
            for (size_t i = 0; i < scanned.size(); ++i)
            {
                const auto& s = *scanned[i];
                const auto& x = *indexed[i];
                EXPECT_EQ (x.received, s.received) << context << ", parameter " << (int) i;
                // Compared exactly, so both paths must leave the very same float.
                EXPECT_EQ (x.getValueObject()->getNormalisedValue(), s.getValueObject()->getNormalisedValue()) << context << ", parameter " << (int) i;
                EXPECT_EQ (x.isLearning(), s.isLearning()) << context << ", parameter " << (int) i;
                EXPECT_EQ (x.getNumMappings(), s.getNumMappings()) << context << ", parameter " << (int) i;
            }
        }

        std::vector<std::unique_ptr<RecordingParam>> scanned, indexed;
        MidiMappingIndex index;
        std::vector<int> afterEach;
        bool rebuilt = false;

    private:
        // Runs for every broadcast, value changes included; rebuildIfMappingsChanged decides
        // whether any work is done, and rebuilt is set either way so waitForRebuild returns after
        // any callback.
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            index.rebuildIfMappingsChanged();
            rebuilt = true;
        }
    };

    juce::MidiBuffer blockOf (std::initializer_list<MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        // Events sit at sample positions 0, 1, 2, … in the given order, so their order within the
        // block is fixed.
        int position = 0;

        for (auto& m : messages)
            buffer.addEvent (m, position++);

        return buffer;
    }

    MidiMessage longSysEx()
    {
        std::array<juce::uint8, 40> data {};
        // Forty data bytes, far longer than shortSysExBytes, which holds only the start and end
        // bytes.
        data.fill (0x3c);
        return MidiMessage::createSysExMessage (data.data(), (int) data.size());
    }

    const juce::uint8 shortSysExBytes[] { 0xf0, 0xf7 };

    /** One mapping of every kind a parameter can hold. */
    std::vector<MidiMapping> mappingsOfEveryKind()
    {
        // Twelve entries, one per parameter in the first test, including a mapping with a device
        // name and a default-constructed one.
        return {
            MidiMapping (MidiMessage::noteOn (1, 60, (juce::uint8) 127)),
            MidiMapping (MidiMessage::noteOff (1, 60), {}),
            MidiMapping (MidiMessage::noteOn (16, 127, (juce::uint8) 1), {}),
            MidiMapping (MidiMessage::controllerEvent (1, 7, 64), {}),
            MidiMapping (MidiMessage::controllerEvent (16, 0, 1)),
            MidiMapping (MidiMessage::controllerEvent (1, 60, 1), "Grid"),
            MidiMapping (MidiMessage::programChange (1, 60), {}),
            MidiMapping (MidiMessage::pitchWheel (1, 60), {}),
            MidiMapping (MidiMessage::aftertouchChange (1, 60, 5), {}),
            MidiMapping (MidiMessage::channelPressureChange (1, 60), {}),
            MidiMapping (MidiMessage (shortSysExBytes, 2), {}),
            MidiMapping(),
        };
    }

    /** Notes, controllers and everything else that can reach the instrument. */
    std::vector<MidiMessage> messagesOfEveryKind()
    {
        // Nineteen messages, many of them near misses of the mappings above that differ only in
        // channel, number or velocity.
        return {
            MidiMessage::noteOn (1, 60, (juce::uint8) 100),
            MidiMessage::noteOff (1, 60, (juce::uint8) 30),
            MidiMessage::noteOn (1, 60, (juce::uint8) 0),
            MidiMessage::noteOn (2, 60, (juce::uint8) 100),
            MidiMessage::noteOn (1, 61, (juce::uint8) 100),
            MidiMessage::noteOn (16, 127, (juce::uint8) 127),
            MidiMessage::noteOff (16, 127),
            MidiMessage::controllerEvent (1, 7, 99),
            MidiMessage::controllerEvent (2, 7, 99),
            MidiMessage::controllerEvent (1, 8, 99),
            MidiMessage::controllerEvent (16, 0, 0),
            MidiMessage::controllerEvent (1, 60, 127),
            MidiMessage::programChange (1, 60),
            MidiMessage::pitchWheel (1, 60),
            MidiMessage::aftertouchChange (1, 60, 5),
            MidiMessage::channelPressureChange (1, 60),
            MidiMessage (shortSysExBytes, 2),
            longSysEx(),
            MidiMessage::midiClock(),
        };
    }
}

TEST (MidiMappingIndex, EveryMessageReachesExactlyTheParametersTheScanMoves)
{
    const auto mappings = mappingsOfEveryKind();
    // One parameter per mapping, so parameter i holds mappings[i].
    ScanAndIndex params ((int) mappings.size());

    for (size_t i = 0; i < mappings.size(); ++i)
        params.addMapping ((int) i, mappings[i]);

    // The addMapping calls above broadcast changes, and waiting lets the index rebuild before the
    // first block is played.
    params.waitForRebuild();

    for (auto& message : messagesOfEveryKind())
    {
        // Each message goes out in its own block, so a mismatch is reported under that message's
        // description.
        params.play (blockOf ({ message }));
        params.expectSameResults (message.getDescription());
    }

    auto moved = 0;
    for (auto& p : params.scanned)
        moved += (int) p->received.size();

    // The total counts deliveries on the scanned side; a nonzero fixed count shows that the equal
    // results above include matches and not only misses.
    EXPECT_EQ (moved, 11) << "the table holds matches, not only misses";
}

TEST (MidiMappingIndex, RandomBlocksLeaveTheSameValuesAsTheScan)
{
    constexpr int numParams = 40;
    ScanAndIndex params (numParams);
    // A fixed seed gives the same 400 blocks on every run.
    juce::Random random (20240611);

    // Several parameters share a key, some carry two mappings, one a device name.
    for (int i = 0; i < numParams; ++i)
    {
        // Channel and key cycle, so parameters collide: i = 3, 15 and 27 all give channel 1, key
        // 39, and all three are controllers because i % 4 == 3.
        const auto channel = 1 + i % 3;
        const auto key = 36 + i % 12;

        if (i % 4 == 3)
            params.addMapping (i, MidiMapping (MidiMessage::controllerEvent (channel, key, 1)));
        else
            params.addMapping (i, MidiMapping (MidiMessage::noteOn (channel, key, (juce::uint8) 127)));

        // Parameters 0, 5, 10, … get a second mapping on channel 16; of those, 0, 10, 20 and 30
        // also carry the device name "Grid".
        if (i % 5 == 0)
            params.addMapping (i, MidiMapping (MidiMessage::noteOn (16, key, (juce::uint8) 100), i % 10 == 0 ? "Grid" : ""));
    }

    params.waitForRebuild();

    const auto randomMessage = [&] {
        // Range(1, 17) excludes its end, giving channels 1 to 16.
        const auto channel = random.nextInt (juce::Range<int> (1, 17));
        // Half the keys fall in the mapped band 36–47 so that matches are frequent; the rest range
        // over all 128.
        const auto key = random.nextBool() ? 36 + random.nextInt (12) : random.nextInt (128);
        const auto velocity = (juce::uint8) random.nextInt (128);

        // Nine cases: notes on and controllers take two each, so they come up twice as often as
        // the others.
        switch (random.nextInt (9))
        {
            case 0:
            case 1:
                return MidiMessage::noteOn (channel, key, velocity);
            case 2:
                return MidiMessage::noteOff (channel, key, velocity);
            case 3:
            case 4:
                return MidiMessage::controllerEvent (channel, key, velocity);
            case 5:
                return MidiMessage::programChange (channel, key);
            case 6:
                return MidiMessage::pitchWheel (channel, random.nextInt (16384));
            case 7:
                return longSysEx();
            default:
                return MidiMessage::aftertouchChange (channel, key, velocity);
        }
    };

    for (int blockNumber = 0; blockNumber < 400; ++blockNumber)
    {
        juce::MidiBuffer block;
        // Zero to 23 events, so some blocks are empty.
        const auto numEvents = random.nextInt (24);

        for (int e = 0; e < numEvents; ++e)
            block.addEvent (randomMessage(), random.nextInt (512));

        // A parameter starts learning, one is cleared, one is cleared and learns again.
        if (blockNumber == 100)
            params.change (2, [] (MidiParam& p) { p.startLearning(); });

        if (blockNumber == 200)
        {
            params.change (6, [] (MidiParam& p) { p.clearMappings(); });
            params.change (7, [] (MidiParam& p) { p.clearMappings(); p.startLearning(); });
        }

        // Taken before play, because a parameter that learns during the block leaves learn mode
        // and lowers the count.
        const auto learnersBefore = params.learnersInLearnMode();
        params.play (block);
        params.expectSameResults ("block " + juce::String (blockNumber));

        // The owner rebuilds on the change message of a learned mapping, before the next block.
        if (params.learnersInLearnMode() != learnersBefore)
            params.waitForRebuild();
    }

    // Parameter 2 started with one mapping, so more than one means it learned through the index's
    // dispatch.
    EXPECT_GT (params.indexed[2]->getNumMappings(), 1) << "learned in the index's own pass";
    EXPECT_EQ (params.indexed[6]->getNumMappings(), 0);
    // Parameter 7 was cleared and then learned exactly one mapping.
    EXPECT_EQ (params.indexed[7]->getNumMappings(), 1);
    // Lets pending change messages drain before the listener is destroyed.
    pumpMessagesFor (50);
}

TEST (MidiMappingIndex, MappingsReadFromAMidiMapOrClearedAreAnnouncedToTheOwner)
{
    ScanAndIndex params (1);
    auto& param = *params.indexed[0];
    // Drains the change messages left from construction, so the wait below is for the load.
    pumpMessagesFor (50);

    // The child is named after the parameter, p0, and carries one controller entry for channel 9,
    // number 42.
    juce::ValueTree settings ("settings"), child ("p0"), map ("midiMap"), entry ("mapEntry");
    entry.setProperty ("type", "Control", nullptr);
    entry.setProperty ("channel", 9, nullptr);
    entry.setProperty ("number", 42, nullptr);
    map.appendChild (entry, nullptr);
    child.appendChild (map, nullptr);
    settings.appendChild (child, nullptr);

    param.loadSettings (settings);
    // Only once the owner has rebuilt does the loaded mapping reach the table, which the dispatch
    // below relies on.
    params.waitForRebuild();
    // Controller value 127 drives the value to 1.0.
    params.index.dispatch (blockOf ({ MidiMessage::controllerEvent (9, 42, 127) }), [] (int, int) {});
    EXPECT_EQ (param.getValueObject()->getNormalisedValue(), 1.0);
    pumpMessagesFor (50);

    param.clearMappings();
    params.waitForRebuild();
    params.index.dispatch (blockOf ({ MidiMessage::controllerEvent (9, 42, 0) }), [] (int, int) {});
    // Value 0 no longer arrives once the mappings are cleared, so the value stays at 1.0.
    EXPECT_EQ (param.getValueObject()->getNormalisedValue(), 1.0);
}

/** Every pad press broadcasts a value change; only a change of a list may cost a rebuild. */
TEST (MidiMappingIndex, OnlyAChangedListOfMappingsRebuildsTheTable)
{
    ScanAndIndex params (2);
    auto& param = *params.indexed[1];
    pumpMessagesFor (50);

    // Each step broadcasts a change but leaves the list of mappings as it was.
    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "a value set by the host", [&] { param.setValue (0.7f); } },
        { "a value set from MIDI", [&] { param.setFromMidi (1.0f, 0.0); } },
        { "learning started", [&] { param.startLearning(); } },
    };

    for (const auto& [what, step] : steps)
    {
        step();
        EXPECT_FALSE (params.index.rebuildIfMappingsChanged()) << what;
    }

    // Learned on the audio thread: in the list at once, in the table with the next check.
    juce::MidiBuffer output;
    // Processing the block directly, while in learn mode, turns the controller into a mapping with
    // no rebuild in between.
    param.processMidi (blockOf ({ MidiMessage::controllerEvent (3, 17, 127) }), output, {});
    EXPECT_TRUE (params.index.rebuildIfMappingsChanged()) << "a learned mapping";
    EXPECT_FALSE (params.index.rebuildIfMappingsChanged()) << "nothing changed since";

    std::vector<int> reached;
    // A second message on that controller now reaches only learner 1 through the table.
    params.index.dispatch (blockOf ({ MidiMessage::controllerEvent (3, 17, 0) }), [&] (int learner, int) { reached.push_back (learner); });
    EXPECT_EQ (reached, std::vector<int> { 1 });

    param.addMapping (MidiMapping (MidiMessage::noteOn (1, 61, (juce::uint8) 127)));
    EXPECT_TRUE (params.index.rebuildIfMappingsChanged()) << "an added mapping";
    param.clearMappings();
    EXPECT_TRUE (params.index.rebuildIfMappingsChanged()) << "cleared mappings";
    pumpMessagesFor (50);
}

TEST (MidiMappingIndex, PressAndReleaseInOneBlockEachReachTheOwner)
{
    ScanAndIndex params (3);
    params.addMapping (0, MidiMapping (MidiMessage::noteOn (1, 60, (juce::uint8) 127)));
    params.addMapping (2, MidiMapping (MidiMessage::noteOn (1, 60, (juce::uint8) 127)));
    // Parameter 1 is left in learn mode, between the two mapped parameters.
    params.change (1, [] (MidiParam& p) { p.startLearning(); });
    params.waitForRebuild();

    std::vector<std::pair<int, double>> seen;
    // The callback logs each learner as it is reached, together with its value at that moment.
    params.index.dispatch (blockOf ({ MidiMessage::noteOn (1, 60, (juce::uint8) 127), MidiMessage::noteOff (1, 60) }),
                           [&] (int learner, int) { seen.push_back ({ learner, params.indexed[(size_t) learner]->getValueObject()->getNormalisedValue() }); });

    // Learner 1 comes first with value 0.0 because it learned rather than moved; the note on then
    // sets 0 and 2 to 1.0 in index order, and the note off returns both to 0.0.
    const std::vector<std::pair<int, double>> expected { { 1, 0.0 }, { 0, 1.0 }, { 2, 1.0 }, { 0, 0.0 }, { 2, 0.0 } };
    EXPECT_EQ (seen, expected) << "the learner in learn mode takes the whole block first, then each message goes to the others in their order";
    // Although the block held two messages, the learner took only one mapping.
    EXPECT_EQ (params.indexed[1]->getNumMappings(), 1);
    pumpMessagesFor (50);
}

TEST (MidiMappingIndex, EchoesAreDroppedEveryBlock)
{
    ScanAndIndex params (1);
    auto& param = *params.indexed[0];
    param.addMapping (MidiMapping (MidiMessage::controllerEvent (1, 1, 0), {}));
    params.waitForRebuild();

    // Feedback is queued and an empty block dispatched; the dispatch alone must drop it.
    param.queueFeedback (0.5f);
    params.index.dispatch ({}, [] (int, int) {});

    juce::MidiBuffer output;
    // The note does not match the mapping, so an empty output shows that nothing queued earlier
    // survived.
    param.processMidi (blockOf ({ MidiMessage::noteOn (2, 1, (juce::uint8) 1) }), output, {});
    EXPECT_TRUE (output.isEmpty()) << "the echo was dropped by the block before, though it had no MIDI";
}

TEST (MidiMappingIndex, RebuildingWhileTheAudioThreadDispatchesMissesNoMappingKeptThroughIt)
{
    // Fills the index up to its capacity.
    constexpr int numLearners = MidiMappingIndex::maxLearners;
    constexpr int steady = 70; // in the second word of a key's set
    std::vector<std::unique_ptr<RecordingParam>> params;
    juce::Array<MidiLearner*> learners;

    for (int i = 0; i < numLearners; ++i)
    {
        params.push_back (std::make_unique<RecordingParam> ("p" + juce::String (i)));
        learners.add (params.back().get());
    }

    const auto note = MidiMessage::noteOn (1, 60, (juce::uint8) 127);
    // Only the steady learner holds the note from the start, and it keeps it throughout.
    params[steady]->addMapping (MidiMapping (note));

    MidiMappingIndex index;
    index.setLearners (learners);
    index.rebuild();

    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 }, steadyTook { 0 };

    // The audio thread dispatches the same one-note block without pause, counting blocks and
    // deliveries to the steady learner.
    std::thread audio ([&] {
        const auto block = blockOf ({ note });

        while (playing)
        {
            index.dispatch (block, [&] (int learner, int) {
                if (learner == steady)
                    ++steadyTook;
            });
            ++blocks;
        }
    });

    // Learners around the steady one gain and lose mappings of the same key and of others.
    for (int round = 0; round < 300 || blocks < 1000; ++round)
    {
        // Each round touches every seventh learner starting at round % 7; even rounds add and odd
        // rounds clear, so every offset gets both over fourteen rounds.
        for (int i = round % 7; i < numLearners; i += 7)
        {
            if (i == steady)
                continue;

            if (round % 2 == 0)
                params[(size_t) i]->addMapping (MidiMapping (i % 3 == 0 ? note : MidiMessage::controllerEvent (1 + i % 16, i, 1)));
            else
                params[(size_t) i]->clearMappings();
        }

        // Rebuilds from this thread while the audio thread may be partway through a dispatch.
        index.rebuild();
    }

    playing = false;
    audio.join();

    // Each block must have reached the steady learner exactly once.
    EXPECT_EQ (steadyTook.load(), blocks.load());
    pumpMessagesFor (50);
}
