/*
 * Tests MidiLearner and MidiMapping: which incoming messages a mapping matches, and how a learner
 * takes its first note or controller as a new mapping and is then driven through setFromMidi by
 * later messages. They also cover how mappings are written to and read back from a settings
 * ValueTree, under the learner's identifier and a midiMap child. Stored entries are checked field
 * by field, duplicate and broken ones are skipped, and values are echoed back as queued feedback
 * on the next block that has MIDI. Learning that finishes on another thread completes on the
 * message thread, so those tests pump messages until the tree, listeners and desktop notices catch
 * up; a global environment waits for the notices to fade at the end.
 */
#include "support/DesktopNotices.h"
#include "core/MidiLearner.h"
#include "core/MySharedData.h"
#include "support/MessagePump.h"
#include "ui/DisplayWindow.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
    using juce::MidiMessage;

    // Learner that records each setFromMidi value and timestamp in order instead of moving a
    // parameter. Its fixed name becomes the identifier the settings tree is keyed by.
    struct RecordingLearner : public MidiLearner
    {
        RecordingLearner() { setName ("cutoff"); }

        void setFromMidi (float value, double timeStamp) override { received.push_back ({ value, timeStamp }); }
        void valueChanged (juce::Value&) override {}

        std::vector<std::pair<float, double>> received;
        using MidiLearner::anotherMappingHeld;
    };

    // Places each message at the given sample position; the learner's timestamps come from these
    // positions.
    juce::MidiBuffer timedBlock (std::initializer_list<std::pair<MidiMessage, int>> events)
    {
        juce::MidiBuffer buffer;
        for (auto& [message, position] : events)
            buffer.addEvent (message, position);
        return buffer;
    }

    // Copies the buffer's messages out in buffer order so they can be indexed.
    std::vector<MidiMessage> messagesIn (const juce::MidiBuffer& buffer)
    {
        std::vector<MidiMessage> result;
        for (const auto metadata : buffer)
            result.push_back (metadata.getMessage());
        return result;
    }

    /** The texts of the notices now on the desktop. */
    juce::StringArray noticesOnScreen()
    {
        return noticeTextsOnDesktop();
    }

    /** Learning shows notices that fade and delete themselves: they are all gone before the
        program shuts the desktop down.
    */
    struct NoticesFadeBeforeShutDown : public testing::Environment
    {
        void TearDown() override
        {
            // Waits two display ticks before polling, then pumps until no notice text is left on
            // the desktop, so no notice outlives the desktop shutdown.
            pumpMessagesFor (2 * DisplayWindow::tickMilliseconds);
            EXPECT_TRUE (pumpMessagesUntil ([] { return noticesOnScreen().isEmpty(); }));
        }
    };

    // Registered during static initialisation; Google Test takes ownership of the environment and
    // runs its TearDown after all tests.
    const auto* const noticesFade = testing::AddGlobalTestEnvironment (new NoticesFadeBeforeShutDown());

    // Builds one stored mapping with an empty device. A void channel or number leaves that
    // property out, so tests can make entries that lack either field.
    juce::ValueTree entry (const juce::String& type, juce::var channel, juce::var number, double value = 0.0)
    {
        juce::ValueTree e ("mapEntry");
        e.setProperty ("device", "", nullptr);
        e.setProperty ("type", type, nullptr);
        if (! channel.isVoid())
            e.setProperty ("channel", channel, nullptr);
        if (! number.isVoid())
            e.setProperty ("number", number, nullptr);
        e.setProperty ("midiValueNormalized", value, nullptr);
        return e;
    }

    juce::ValueTree settingsWith (const juce::String& identifier, std::initializer_list<juce::ValueTree> entries)
    {
        // Nests the entries as settings, then a child named by the identifier, then midiMap: the
        // same path the learner reads and writes.
        juce::ValueTree settings ("settings"), child (identifier), map ("midiMap");
        for (auto& e : entries)
            map.appendChild (e, nullptr);
        child.appendChild (map, nullptr);
        settings.appendChild (child, nullptr);
        return settings;
    }
}

TEST (MidiMapping, MatchingRules)
{
    struct Case
    {
        const char* name;
        MidiMessage mapped, incoming;
        bool matches;
    };

    // A mapping matches on kind, channel and note or controller number, never on velocity or
    // controller value. A note-on mapping also matches the note-off of its key, and an empty
    // message matches nothing.
    const std::vector<Case> cases {
        { "note-on matches its own note-off", MidiMessage::noteOn (1, 60, (juce::uint8) 100), MidiMessage::noteOff (1, 60), true },
        { "velocity never matters", MidiMessage::noteOn (1, 60, (juce::uint8) 100), MidiMessage::noteOn (1, 60, (juce::uint8) 3), true },
        { "other channel", MidiMessage::noteOn (1, 60, (juce::uint8) 100), MidiMessage::noteOn (2, 60, (juce::uint8) 100), false },
        { "other key", MidiMessage::noteOn (1, 60, (juce::uint8) 100), MidiMessage::noteOn (1, 61, (juce::uint8) 100), false },
        { "controller, any value", MidiMessage::controllerEvent (1, 1, 5), MidiMessage::controllerEvent (1, 1, 99), true },
        { "controller on another channel", MidiMessage::controllerEvent (1, 1, 5), MidiMessage::controllerEvent (2, 1, 5), false },
        { "another controller", MidiMessage::controllerEvent (1, 1, 5), MidiMessage::controllerEvent (1, 2, 5), false },
        { "program never matches a controller", MidiMessage::programChange (1, 1), MidiMessage::controllerEvent (1, 1, 0), false },
        { "empty message matches no note", MidiMessage(), MidiMessage::noteOn (1, 0, (juce::uint8) 1), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (MidiMapping (c.mapped, {}).matches (c.incoming), c.matches) << c.name;
}

TEST (MidiMapping, StartingValuesOfLearnedAndReadyMadeMappings)
{
    // Given a second argument, a note mapping starts at velocity / 127, while a controller mapping
    // keeps its raw value, 64.
    EXPECT_FLOAT_EQ (MidiMapping (MidiMessage::noteOn (1, 60, (juce::uint8) 100), {}).midiValueNormalized, 100.0f / 127.0f);
    EXPECT_FLOAT_EQ (MidiMapping (MidiMessage::controllerEvent (1, 7, 64), {}).midiValueNormalized, 64.0f);
    EXPECT_FLOAT_EQ (MidiMapping (MidiMessage::controllerEvent (1, 7, 3)).midiValueNormalized, 0.0f);
    EXPECT_FLOAT_EQ (MidiMapping (MidiMessage::controllerEvent (1, 7, 4)).midiValueNormalized, 4.0f);
    EXPECT_FLOAT_EQ (MidiMapping (MidiMessage::noteOff (1, 60)).midiValueNormalized, 0.0f);

    // A note-off is stored under the NoteOn type, and an aftertouch mapping has an empty type
    // name.
    EXPECT_EQ (MidiMapping (MidiMessage::noteOff (1, 60), {}).getTypeName(), "NoteOn");
    EXPECT_EQ (MidiMapping (MidiMessage::controllerEvent (3, 7, 1), {}).getTypeName(), "Control");
    EXPECT_EQ (MidiMapping (MidiMessage::programChange (3, 7), {}).getTypeName(), "Program");
    EXPECT_EQ (MidiMapping (MidiMessage::pitchWheel (3, 7), {}).getTypeName(), "PitchWheel");
    EXPECT_EQ (MidiMapping (MidiMessage::aftertouchChange (3, 7, 1), {}).getTypeName(), "");
}

TEST (MidiLearner, LearnsTheFirstMessageAndIsDrivenByTheNext)
{
    RecordingLearner learner;
    // Learning ends with the first message, which becomes the mapping without moving the
    // parameter. Only the two later controllers reach setFromMidi, at 64 / 127 and 127 / 127 = 1,
    // each timed by its sample position.
    learner.startLearning();
    ASSERT_TRUE (learner.isLearning());

    juce::MidiBuffer out;
    learner.processMidi (timedBlock ({ { MidiMessage::controllerEvent (1, 7, 10), 0 },
                                  { MidiMessage::controllerEvent (1, 7, 64), 5 },
                                  { MidiMessage::controllerEvent (1, 7, 127), 9 } }),
                         out, {});

    EXPECT_FALSE (learner.isLearning());
    ASSERT_EQ (learner.getNumMappings(), 1);
    ASSERT_EQ (learner.received.size(), 2u) << "the learned message does not move the parameter";
    EXPECT_FLOAT_EQ (learner.received[0].first, 64.0f / 127.0f);
    EXPECT_DOUBLE_EQ (learner.received[0].second, 5.0);
    EXPECT_FLOAT_EQ (learner.received[1].first, 1.0f);
}

TEST (MidiLearner, MessagesThatAreNeitherNotesNorControllersAreIgnored)
{
    RecordingLearner learner;
    learner.startLearning();

    juce::MidiBuffer out;
    // Program change, pitch wheel, aftertouch and channel pressure are not taken, so learning
    // stays on and nothing is mapped, even though stored program and pitch-wheel entries load.
    learner.processMidi (timedBlock ({ { MidiMessage::programChange (1, 3), 0 },
                                  { MidiMessage::pitchWheel (1, 8000), 1 },
                                  { MidiMessage::aftertouchChange (1, 60, 20), 2 },
                                  { MidiMessage::channelPressureChange (1, 20), 3 } }),
                         out, {});

    EXPECT_TRUE (learner.isLearning());
    EXPECT_EQ (learner.getNumMappings(), 0);
    EXPECT_TRUE (learner.received.empty());
}

TEST (MidiLearner, NoteMappingTakesVelocityOnAndZeroOff)
{
    RecordingLearner learner;
    learner.addMapping (MidiMapping (MidiMessage::noteOn (1, 60, (juce::uint8) 100), {}));

    juce::MidiBuffer out;
    // The channel-2 note does not match. Note-on 127 gives 1, and both the note-off and the
    // velocity-0 note-on give 0, so three values arrive.
    learner.processMidi (timedBlock ({ { MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0 },
                                  { MidiMessage::noteOn (2, 60, (juce::uint8) 127), 1 },
                                  { MidiMessage::noteOff (1, 60), 2 },
                                  { MidiMessage::noteOn (1, 60, (juce::uint8) 0), 3 } }),
                         out, {});

    ASSERT_EQ (learner.received.size(), 3u);
    EXPECT_FLOAT_EQ (learner.received[0].first, 1.0f);
    EXPECT_FLOAT_EQ (learner.received[1].first, 0.0f);
    EXPECT_FLOAT_EQ (learner.received[2].first, 0.0f);
}

TEST (MidiLearner, DeviceNameExcludesMappingsOfOtherDevices)
{
    RecordingLearner learner;
    // The mapping is tied to one device name. A block from another device is skipped, while a
    // block from that device, or one with no device name, reaches it.
    learner.addMapping (MidiMapping (MidiMessage::controllerEvent (1, 1, 0), "Pad A"));

    juce::MidiBuffer out;
    learner.processMidi (timedBlock ({ { MidiMessage::controllerEvent (1, 1, 50), 0 } }), out, "Pad B");
    EXPECT_TRUE (learner.received.empty());

    learner.processMidi (timedBlock ({ { MidiMessage::controllerEvent (1, 1, 50), 0 } }), out, "Pad A");
    learner.processMidi (timedBlock ({ { MidiMessage::controllerEvent (1, 1, 50), 0 } }), out, {});
    EXPECT_EQ (learner.received.size(), 2u);
}

TEST (MidiLearner, LearningOnAnotherThreadIsFinishedOnTheMessageThread)
{
    // As with every parameter, the shared data is there and with it the style the notices use.
    juce::SharedResourcePointer<MySharedData> shared;
    RecordingLearner learner;
    juce::ValueTree settings ("settings");
    // Binding to the settings tree makes the mapping learned below get written there.
    learner.loadMappings (settings);
    learner.startLearning();

    struct Listener : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } listener;

    // Lets pending messages run first, so the listener added next counts only changes after this
    // point.
    pumpMessagesFor (50);
    learner.addChangeListener (&listener);

    const auto learned = MidiMessage::noteOn (1, 36, (juce::uint8) 90);
    // processMidi runs on a separate thread standing in for the audio thread. The first note is
    // learned, and the second, at position 4, is the one value that reaches setFromMidi.
    std::thread audio ([&learner, learned] {
        juce::MidiBuffer out;
        learner.processMidi (timedBlock ({ { learned, 0 }, { MidiMessage::noteOn (1, 36, (juce::uint8) 127), 4 } }), out, {});
    });
    audio.join();

    EXPECT_EQ (learner.getNumMappings(), 1) << "the audio thread sees the new mapping at once";
    EXPECT_EQ (learner.received.size(), 1u);

    const auto map = settings.getChildWithName ("cutoff").getChildWithName ("midiMap");
    // The tree write and the change broadcast happen later, on the message thread, so the test
    // pumps until both are seen. The entry then holds the type, channel and number.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.changes > 0 && map.getNumChildren() > 0; }));
    ASSERT_EQ (map.getNumChildren(), 1);
    EXPECT_EQ (map.getChild (0).getType().toString(), "mapEntry");
    EXPECT_EQ (map.getChild (0)["type"].toString(), "NoteOn");
    EXPECT_EQ ((int) map.getChild (0)["channel"], 1);
    EXPECT_EQ ((int) map.getChild (0)["number"], 36);

    // The notice text is the prefix plus the learned message's description, and it appears only
    // once the message thread runs.
    const auto notice = "Mapped " + learned.getDescription();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return noticesShownSinceMark().contains (notice); })) << notice;
    learner.removeChangeListener (&listener);
}

TEST (MidiLearner, LearnedMappingsAreStoredNewestFirstInTheBoundTree)
{
    RecordingLearner learner;
    juce::ValueTree settings ("settings");
    learner.loadMappings (settings);

    // Entries are inserted at the front of midiMap, so child 0 is the one added last.
    learner.addMapping (MidiMapping (MidiMessage::controllerEvent (3, 7, 64), {}));
    learner.addMapping (MidiMapping (MidiMessage::noteOn (2, 61, (juce::uint8) 127), "Grid"));

    const auto map = settings.getChildWithName ("cutoff").getChildWithName ("midiMap");
    ASSERT_EQ (map.getNumChildren(), 2);

    const auto newest = map.getChild (0);
    EXPECT_EQ (newest.getType().toString(), "mapEntry");
    EXPECT_EQ (newest["type"].toString(), "NoteOn");
    EXPECT_EQ ((int) newest["channel"], 2);
    EXPECT_EQ ((int) newest["number"], 61);
    EXPECT_EQ (newest["device"].toString(), "Grid");
    // A note entry stores velocity over 127 as midiValueNormalized (127 gives 1.0) and no
    // controllerValue. A controller entry stores its raw value under controllerValue instead.
    EXPECT_DOUBLE_EQ ((double) newest["midiValueNormalized"], 1.0);
    EXPECT_FALSE (newest.hasProperty ("controllerValue"));

    const auto oldest = map.getChild (1);
    EXPECT_EQ (oldest["type"].toString(), "Control");
    EXPECT_EQ ((int) oldest["controllerValue"], 64);

    // A second learner bound to the same tree reads both entries back.
    RecordingLearner reader;
    reader.loadMappings (settings);
    EXPECT_EQ (reader.getNumMappings(), 2) << "the stored form reads back";
}

TEST (MidiLearner, StoredEntriesBecomeMessages)
{
    RecordingLearner learner;
    // Each entry's type, channel, number and normalised value are turned back into message bytes.
    // The value is scaled by 127, so 1.0 gives 127, and a program change has no value byte, so it
    // is two bytes long.
    learner.loadMappings (settingsWith ("cutoff", { entry ("PitchWheel", 3, 5, 1.0),
                                                    entry ("NoteOn", 16, 127, 0.5),
                                                    entry ("Program", 1, 9) }));

    const auto mappings = learner.getMappings();
    ASSERT_EQ (mappings.size(), 3);

    // Writes the message bytes as spaced hex so they can be compared as text.
    const auto raw = [] (const MidiMessage& m) { return juce::String::toHexString (m.getRawData(), m.getRawDataSize()); };
    EXPECT_EQ (raw (mappings[0].message), "e2 05 7f");
    EXPECT_EQ (raw (mappings[1].message), "9f 7f 40") << "half of 127 goes to the even neighbour";
    EXPECT_EQ (raw (mappings[2].message), "c0 09");
}

TEST (MidiLearner, DuplicateAndBrokenEntriesAreSkippedWithoutLosingLaterOnes)
{
    RecordingLearner learner;
    // Of these ten entries, only the first and the last are valid. The others repeat a mapping,
    // use an unknown type, lack a channel or number, use channel 17 or number 300, carry a NaN
    // value, or give the channel as non-numeric text. Each bad entry is skipped and reading goes
    // on.
    learner.loadMappings (settingsWith ("cutoff", {
                                                      entry ("Control", 1, 7),
                                                      entry ("Control", 1, 7),
                                                      entry ("Banana", 1, 8),
                                                      entry ("Control", juce::var(), 9),
                                                      entry ("Control", 1, juce::var()),
                                                      entry ("Control", 17, 10),
                                                      entry ("Control", 1, 300),
                                                      entry ("NoteOn", 1, 60, std::numeric_limits<double>::quiet_NaN()),
                                                      entry ("Control", "one", 11),
                                                      entry ("NoteOn", 1, 62),
                                                  }));

    const auto mappings = learner.getMappings();
    ASSERT_EQ (mappings.size(), 2);
    EXPECT_TRUE (mappings[0].matches (MidiMessage::controllerEvent (1, 7, 0)));
    EXPECT_TRUE (mappings[1].matches (MidiMessage::noteOn (1, 62, (juce::uint8) 1)));

    // Loading adds to the mappings already held and drops entries equal to one of them, so the
    // count stays 2.
    learner.loadMappings (settingsWith ("cutoff", { entry ("Control", 1, 7) }));
    EXPECT_EQ (learner.getNumMappings(), 2) << "reading the same entries again adds nothing";
}

TEST (MidiLearner, StoredEntriesAreCheckedOnlyInTheFieldsTheirTypeUses)
{
    struct Case
    {
        const char* name;
        juce::ValueTree entry;
        const char* message; // empty: the entry is skipped
        const char* device = "";
    };

    // Sets one property and returns the same tree, so it can wrap a call to entry.
    const auto with = [] (juce::ValueTree e, const char* key, juce::var v) { return e.setProperty (key, v, nullptr); };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // The fuzzed MIDI-map file's one entry, whose "device" is a NaN double.
    const auto fuzzed = [] {
        const auto bytes = fixtureBytes ("hostile/midi-map-nan-device.bin");
        const auto settings = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
        return settings.getChild (0).getChildWithName ("midiMap").getChild (0).createCopy();
    }();

    // controllerValue is read and range-checked only for Control entries; other types ignore it
    // even when it is out of range or negative. Numbers may be text (signed or padded with spaces)
    // or whole doubles, and a huge velocity clamps to the top value. A channel or number out of
    // range, non-numeric text, or a huge channel drops the entry.
    const std::vector<Case> cases {
        { "note ignores a controller value", with (entry ("NoteOn", 1, 60, 1.0), "controllerValue", 300), "90 3c 7f" },
        { "program ignores a controller value", with (entry ("Program", 2, 9), "controllerValue", -4), "c1 09" },
        { "pitch wheel ignores a controller value", with (entry ("PitchWheel", 3, 5, 1.0), "controllerValue", 128), "e2 05 7f" },
        { "controller checks its value", with (entry ("Control", 1, 7), "controllerValue", 128), "" },
        { "controller value as a number", with (entry ("Control", 1, 7), "controllerValue", 64), "b0 07 40" },
        { "every number as text", with (entry ("Control", "4", "7"), "controllerValue", "64"), "b3 07 40" },
        { "channel as text", entry ("NoteOn", "16", 60), "9f 3c 00" },
        { "number as text", entry ("NoteOn", 2, "61"), "91 3d 00" },
        { "signed text", entry ("NoteOn", "+2", " 61 "), "91 3d 00" },
        { "whole doubles", entry ("NoteOn", 2.0, 60.0), "91 3c 00" },
        { "huge velocity", entry ("NoteOn", 1, 60, 1.0e300), "90 3c 7f" },
        { "controller keeps no value it does not use", entry ("Control", 1, 7, std::numeric_limits<double>::quiet_NaN()), "b0 07 00" },
        { "channel text that is no number", entry ("NoteOn", "one", 60), "" },
        { "number text that is no number", entry ("NoteOn", 1, "sixty"), "" },
        { "channel text out of range", entry ("NoteOn", "17", 60), "" },
        { "number text out of range", entry ("NoteOn", 1, "128"), "" },
        { "negative channel text", entry ("NoteOn", "-1", 60), "" },
        { "huge channel", entry ("NoteOn", 1.0e300, 60), "" },
        { "huge number text", entry ("NoteOn", 1, "99999999999999999999"), "" },
        { "controller value text that is no number", with (entry ("Control", 1, 7), "controllerValue", "x"), "" },

        // "device" and "type" are names: taken only when they are text.
        { "the fuzzed entry", fuzzed, "90 3c 40" },
        { "device as NaN", with (entry ("NoteOn", 1, 60), "device", nan), "90 3c 00" },
        { "device as infinity", with (entry ("NoteOn", 1, 60), "device", -inf), "90 3c 00" },
        { "device as a number", with (entry ("NoteOn", 1, 60), "device", 7), "90 3c 00" },
        { "device as a flag", with (entry ("NoteOn", 1, 60), "device", true), "90 3c 00" },
        { "device as text", with (entry ("NoteOn", 1, 60), "device", "Launchpad X"), "90 3c 00", "Launchpad X" },
        { "type as NaN", with (entry ("NoteOn", 1, 60), "type", nan), "" },
        { "type as a number", with (entry ("NoteOn", 1, 60), "type", 144), "" },
        { "type as an array", with (entry ("NoteOn", 1, 60), "type", juce::Array<juce::var> { "NoteOn" }), "" },
    };

    const auto raw = [] (const MidiMessage& m) { return juce::String::toHexString (m.getRawData(), m.getRawDataSize()); };

    for (auto& c : cases)
    {
        RecordingLearner learner;
        learner.loadMappings (settingsWith ("cutoff", { c.entry }));
        const auto mappings = learner.getMappings();

        // An empty expected message means the entry must be skipped, leaving no mappings.
        if (juce::String (c.message).isEmpty())
        {
            EXPECT_TRUE (mappings.isEmpty()) << c.name;
            continue;
        }

        EXPECT_EQ (mappings.size(), 1) << c.name;

        // Guards the index, so a wrong count is reported once rather than reading past the end.
        if (mappings.size() == 1)
        {
            EXPECT_EQ (raw (mappings[0].message), c.message) << c.name;
            EXPECT_EQ (mappings[0].device, c.device) << c.name;
        }
    }
}

TEST (MidiLearner, UnstorableIdentifierKeepsThePrivateTree)
{
    struct Unnamed : public RecordingLearner
    {
        // The identifier is set directly to one containing a space. The learner keeps its own tree
        // and takes no mapping from a settings child of that name.
        Unnamed() { identifier = juce::Identifier ("bad name"); }
    } learner;

    learner.loadMappings (settingsWith ("bad name", { entry ("Control", 1, 7) }));
    EXPECT_EQ (learner.getNumMappings(), 0);
}

TEST (MidiLearner, FeedbackEchoesTheValueAndShowsItAsVelocity)
{
    RecordingLearner learner;
    learner.addMapping (MidiMapping (MidiMessage::noteOn (1, 60, (juce::uint8) 100), {}));
    learner.addMapping (MidiMapping (MidiMessage::controllerEvent (2, 9, 1), {}));

    // Sets the value each mapping shows and queues one echo per mapping for the next block that
    // has MIDI.
    learner.queueFeedback (0.5f);

    const auto mappings = learner.getMappings();
    EXPECT_EQ (mappings[0].message.getVelocity(), 64) << "63.5 goes to the even neighbour";

    // The menu lists the two fixed actions and a header, then the mappings newest first, so the
    // controller added second comes before the note.
    const auto menu = learner.getLearnMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    juce::StringArray texts;
    while (it.next())
        texts.add (it.getItem().text);

    EXPECT_EQ (texts, juce::StringArray ("Add Midi Trigger", "Clear Shortcuts", "Mapped:",
                                         MidiMessage::controllerEvent (2, 9, 1).getDescription(),
                                         MidiMessage::noteOn (1, 60, (juce::uint8) 64).getDescription()))
        << "the note mapping shows the parameter's value as its velocity";

    juce::MidiBuffer out;
    // An unrelated note gives the block MIDI, which lets the queued echoes out. The note echo has
    // velocity 64, while the controller echo takes 63 on its own channel, 2.
    learner.processMidi (timedBlock ({ { MidiMessage::noteOn (5, 1, (juce::uint8) 1), 0 } }), out, {});

    const auto echoes = messagesIn (out);
    ASSERT_EQ (echoes.size(), 2u);
    EXPECT_TRUE (echoes[0].isNoteOn());
    EXPECT_EQ (echoes[0].getVelocity(), 64);
    EXPECT_EQ (echoes[0].getTimeStamp(), 1.0);
    EXPECT_TRUE (echoes[1].isControllerOfType (9));
    EXPECT_EQ (echoes[1].getControllerValue(), 63) << "63.5 truncated";
    EXPECT_EQ (echoes[1].getChannel(), 2);

    juce::MidiBuffer second;
    learner.processMidi (timedBlock ({ { MidiMessage::noteOn (5, 1, (juce::uint8) 1), 0 } }), second, {});
    EXPECT_TRUE (second.isEmpty()) << "the queue was emptied";
}

TEST (MidiLearner, EchoQueueWaitsForABlockWithMidiAndStaysBounded)
{
    RecordingLearner learner;
    learner.addMapping (MidiMapping (MidiMessage::controllerEvent (1, 1, 0), {}));

    juce::MidiBuffer out;
    learner.queueFeedback (1.0f);
    // A block with no MIDI leaves the queue in place and writes nothing.
    learner.processMidi ({}, out, {});
    EXPECT_TRUE (out.isEmpty());

    // Queues 50 more echoes than the limit; the next block with MIDI writes exactly the limit and
    // no more.
    for (int i = 0; i < MidiLearner::maxQueuedEchoes + 50; ++i)
        learner.queueFeedback ((float) (i % 128) / 127.0f);

    learner.processMidi (timedBlock ({ { MidiMessage::noteOn (5, 1, (juce::uint8) 1), 0 } }), out, {});
    EXPECT_EQ ((int) messagesIn (out).size(), MidiLearner::maxQueuedEchoes);
}

TEST (MidiLearner, LearnMenuListsTheNewestMappingFirst)
{
    RecordingLearner learner;
    for (auto controller : { 1, 2, 3 })
        learner.addMapping (MidiMapping (MidiMessage::controllerEvent (1, controller, 0), {}));

    const auto menu = learner.getLearnMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    std::vector<std::pair<int, juce::String>> items;

    while (it.next())
        items.push_back ({ it.getItem().itemID, it.getItem().isSectionHeader ? "header:" + it.getItem().text : it.getItem().text });

    ASSERT_EQ (items.size(), 6u);
    // Add and clear have the fixed IDs 221 and 222. The three mappings follow newest first with
    // IDs 5, 4 and 3, so the oldest, controller 1, has ID 3.
    EXPECT_EQ (items[0], std::make_pair (221, juce::String ("Add Midi Trigger")));
    EXPECT_EQ (items[1], std::make_pair (222, juce::String ("Clear Shortcuts")));
    EXPECT_EQ (items[2].second, "header:Mapped:");
    EXPECT_EQ (items[3].first, 5);
    EXPECT_EQ (items[4].first, 4);
    EXPECT_EQ (items[5].first, 3);
    EXPECT_EQ (items[5].second, MidiMessage::controllerEvent (1, 1, 0).getDescription());
}

TEST (MidiLearner, MenuChoicesStartLearningOrClear)
{
    RecordingLearner learner;
    learner.addMapping (MidiMapping (MidiMessage::controllerEvent (1, 1, 0), {}));

    // ID 3 is a mapping's item, and choosing it neither starts learning nor removes the mapping.
    // 221 starts learning; 222 stops it and clears every mapping.
    learner.learnMenuCallback (3);
    EXPECT_FALSE (learner.isLearning());
    EXPECT_EQ (learner.getNumMappings(), 1);

    learner.learnMenuCallback (221);
    EXPECT_TRUE (learner.isLearning());

    learner.learnMenuCallback (222);
    EXPECT_FALSE (learner.isLearning());
    EXPECT_EQ (learner.getNumMappings(), 0);
}

TEST (MidiLearner, LearnMenuNeedsTheRightButton)
{
    RecordingLearner learner;
    juce::Component control;

    // With only the left button held, no menu is shown. The modifiers are reset afterwards so
    // later tests do not see a held button.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (learner.showLearnMenu (control));

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

TEST (MidiLearner, NamesFixTheIdentifierOnce)
{
    struct Case
    {
        std::vector<const char*> names;
        const char* identifier;
        const char* name;
    };

    // Only the first name fixes the identifier; later names change just the display name. As the
    // cases show, the identifier drops characters that are not letters or digits, and becomes none
    // when nothing is left.
    const std::vector<Case> cases {
        { { "masterBpm", "BPM" }, "masterBpm", "BPM" },
        { { "+12" }, "12", "+12" },
        { { "---" }, "none", "---" },
        { { "Cut off!" }, "Cutoff", "Cut off!" },
    };

    for (auto& c : cases)
    {
        // Minimal learner whose getDisplayName reads the inherited name member directly.
        struct Plain : public MidiLearner
        {
            void valueChanged (juce::Value&) override {}
            juce::String getDisplayName() const { return name; }
        } learner;

        for (auto n : c.names)
            learner.setName (n);

        EXPECT_EQ (learner.getIdentifier().toString(), juce::String (c.identifier));
        EXPECT_EQ (learner.getDisplayName(), juce::String (c.name));
    }
}
