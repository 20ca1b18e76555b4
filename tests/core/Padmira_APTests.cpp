/*
 * Tests the Padmira_AP processor without a panel. The static layout functions place a twelve-bit
 * pitch-class mask and a base note on the 8 x 8 pads, and the tests cover them along with the
 * pads' and edge buttons' controller numbers, note names and colours, and the MIDI each processed
 * block sends. Controller presses and on-screen clicks both move a pad's parameter, and a block
 * turns those changes into channel-1 note-ons and note-offs, each release ending the note its
 * press started. Host-state tests save and restore the mask and base note, including broken and
 * foreign data, and wait on isLoading() because a restore may end after setStateInformation
 * returns. Two seeded storms close the file: one checks that no note is left sounding, and the
 * other compares every block with a small model of the pads.
 */
#include "core/ProcessorTesting.h"
#include "ui/StyleSheet.h"

#include <map>
#include <random>

namespace
{
    // Row 0 is the top row and row 7 the bottom. The pad index is row x 8 + column.
    std::vector<int> rowNotes (int mask, int base, int row)
    {
        std::vector<int> notes;

        for (int c = 0; c < 8; ++c)
            notes.push_back (Padmira_AP::getNoteForPad (row * 8 + c, mask, base));

        return notes;
    }

    using Row = std::vector<int>;
}

//==============================================================================
TEST (PadLayout, DefaultMajorScaleOnC2FillsTheGridRowByRow)
{
    // The bottom row climbs the scale from the base 48, and each row starts higher than the one
    // below, up to 71 at the top left. Rows overlap, so one note sits on several pads: 60 is on
    // five of them.
    const std::vector<Row> expected {
        { 71, 72, 74, 76, 77, 79, 81, 83 },
        { 67, 69, 71, 72, 74, 76, 77, 79 },
        { 64, 65, 67, 69, 71, 72, 74, 76 },
        { 60, 62, 64, 65, 67, 69, 71, 72 },
        { 59, 60, 62, 64, 65, 67, 69, 71 },
        { 55, 57, 59, 60, 62, 64, 65, 67 },
        { 52, 53, 55, 57, 59, 60, 62, 64 },
        { 48, 50, 52, 53, 55, 57, 59, 60 },
    };

    for (int row = 0; row < 8; ++row)
        EXPECT_EQ (rowNotes (2741, 48, row), expected[(size_t) row]) << "row " << row;
}

TEST (PadLayout, ScalesAndBaseNotes)
{
    struct Case
    {
        const char* what;
        int mask, base, row;
        Row notes;
    };

    // Mask 1 is laid out in semitones from the top-left pad downward, eight per row, so the bottom
    // row starts at 40 + 56. A single pitch class other than 0, such as 1 << 7 on 36, puts its
    // octaves along the row.
    const Case cases[] {
        { "minor pentatonic bottom", 1193, 48, 7, { 48, 51, 53, 55, 58, 60, 63, 65 } },
        { "minor pentatonic top", 1193, 48, 0, { 70, 72, 75, 77, 79, 82, 84, 87 } },
        { "chromatic bottom", 4095, 48, 7, { 48, 49, 50, 51, 52, 53, 54, 55 } },
        { "chromatic second row from bottom", 4095, 48, 6, { 52, 53, 54, 55, 56, 57, 58, 59 } },
        { "chromatic fourth row from bottom", 4095, 48, 4, { 59, 60, 61, 62, 63, 64, 65, 66 } },
        { "chromatic top", 4095, 48, 0, { 71, 72, 73, 74, 75, 76, 77, 78 } },
        { "natural minor on D bottom", 1453, 50, 7, { 50, 52, 53, 55, 57, 58, 60, 62 } },
        { "one semitone per pad from the top left", 1, 40, 0, { 40, 41, 42, 43, 44, 45, 46, 47 } },
        { "one semitone per pad, bottom row", 1, 40, 7, { 96, 97, 98, 99, 100, 101, 102, 103 } },
        { "bits above the twelfth are ignored", 2741 | 4096 | 8192, 48, 7, { 48, 50, 52, 53, 55, 57, 59, 60 } },
        { "a negative mask uses its absolute value", -2741, 48, 7, { 48, 50, 52, 53, 55, 57, 59, 60 } },
        { "one pitch class: octaves", 1 << 7, 36, 7, { 43, 55, 67, 79, 91, 103, 115, 127 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rowNotes (c.mask, c.base, c.row), c.notes) << c.what;
}

TEST (PadLayout, MasksWithoutAPitchClassPlayTheDefaultScale)
{
    // Each of these masks has its twelve lowest bits clear. Each plays exactly like the default
    // 2741 on the same base.
    for (const auto mask : { 0, 4096, -4096, 1 << 30, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() & ~0xfff })
        for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
            EXPECT_EQ (Padmira_AP::getNoteForPad (pad, mask, 48), Padmira_AP::getNoteForPad (pad, 2741, 48)) << mask;
}

TEST (PadLayout, ControllerNumbersOfThePads)
{
    // The number is 10 x (8 - row) + column + 1. Pad 0, in row 0, gets 81, and pad 56, in row 7,
    // gets 11.
    EXPECT_EQ (Padmira_AP::getControllerNumberForPad (0), 81);
    EXPECT_EQ (Padmira_AP::getControllerNumberForPad (7), 88);
    EXPECT_EQ (Padmira_AP::getControllerNumberForPad (56), 11);
    EXPECT_EQ (Padmira_AP::getControllerNumberForPad (63), 18);
}

TEST (PadLayout, NoteNames)
{
    // Names use flats and the octave note / 12 - 2, so 0 is C-2 and 48 is C2. Any note outside 0
    // to 127 is "nn".
    const std::map<int, juce::String> names { { 48, "C2" }, { 61, "Db3" }, { 0, "C-2" }, { 70, "Bb3" }, { 127, "G8" }, { 128, "nn" }, { -1, "nn" }, { 100000, "nn" } };

    for (const auto& [note, name] : names)
        EXPECT_EQ (Padmira_AP::getNoteName (note), name) << note;
}

//==============================================================================
TEST_F (ProcessorTest, PadAndEdgeNamesFollowTheDefaultScale)
{
    // Names reach the parameters on the message thread, so the test waits for pad 56 to read C2
    // before checking the rest.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->padParams[56]->getName (10) == "C2"; }));

    const auto names = [] (const juce::OwnedArray<MidiParam>& list) {
        juce::StringArray result;

        for (auto* p : list)
            result.add (p->getName (10));

        return result.joinIntoString (" ");
    };

    EXPECT_EQ (processor->padParams[56]->getName (10), "C2");
    EXPECT_EQ (processor->padParams[7]->getName (10), "B4");
    // The top row's first four names are fixed labels and the rest are notes. With the base at 48,
    // the bottom edge runs from C1 to C2, an octave below the bottom row of pads.
    EXPECT_EQ (names (processor->topParams), "+12 -12 +1 -1 C5 D5 E5 F5");
    EXPECT_EQ (names (processor->bottomParams), "C1 D1 E1 F1 G1 A1 B1 C2");
    EXPECT_EQ (names (processor->leftParams), "A3 F3 D3 B2 A2 F2 D2 B1");
    EXPECT_EQ (names (processor->rightParams), "C5 A4 F4 D4 C4 A3 F3 D3");
}

TEST_F (ProcessorTest, TheHostIsOfferedNoPadParameter)
{
    // No parameter is registered with the host, either before or after finishCreation.
    EXPECT_EQ (processor->getNumParams(), 0);
    EXPECT_TRUE (processor->getParameters().isEmpty());

    processor->finishCreation();
    EXPECT_TRUE (processor->getParameters().isEmpty());
}

//==============================================================================
TEST_F (ProcessorTest, ControllerPadPressSendsItsNoteAndReleaseSendsTheNoteOff)
{
    // The processor answers the controller's press of pad 0 with pad 0's note, 71, on channel 1 at
    // velocity 127.
    EXPECT_EQ (runBlock ({ pressPad (0) }), std::vector<MidiEvent> { noteOnEvent (71) });
    EXPECT_TRUE (lastBlockSilent);
    // A held pad does not repeat its note in later blocks.
    EXPECT_TRUE (runBlock().empty());
    EXPECT_EQ (runBlock ({ releasePad (0) }), std::vector<MidiEvent> { noteOffEvent (71) });

    // A note-on of velocity 0 releases as well.
    EXPECT_EQ (runBlock ({ pressPad (56) }), std::vector<MidiEvent> { noteOnEvent (48) });
    // A note-on with velocity 0 on number 11, which is pad 56's number, counts as a release.
    EXPECT_EQ (runBlock ({ juce::MidiMessage (0x90, 11, 0) }), std::vector<MidiEvent> { noteOffEvent (48) });
}

TEST_F (ProcessorTest, APressAndReleaseWithinOneBlockStillSoundsTheNote)
{
    // Both events sound in the same block, in their order, instead of cancelling each other.
    EXPECT_EQ (runBlock ({ pressPad (63), releasePad (63) }), (std::vector<MidiEvent> { noteOnEvent (60), noteOffEvent (60) }));
}

TEST_F (ProcessorTest, PadsSharingANoteSendOneNoteOffForTheFirstRelease)
{
    // Pad 24 (row 3, column 0) and pad 33 (row 4, column 1) both play 60.
    EXPECT_EQ (runBlock ({ pressPad (24) }), std::vector<MidiEvent> { noteOnEvent (60) });
    EXPECT_EQ (runBlock ({ pressPad (33) }), std::vector<MidiEvent> { noteOnEvent (60) });
    // The first release ends the shared note 60. The second pad's release then sends nothing,
    // because that note no longer sounds.
    EXPECT_EQ (runBlock ({ releasePad (24) }), std::vector<MidiEvent> { noteOffEvent (60) });
    EXPECT_TRUE (runBlock ({ releasePad (33) }).empty());
}

TEST_F (ProcessorTest, ReleaseAfterAScaleChangeEndsTheNoteThePressStarted)
{
    EXPECT_EQ (runBlock ({ pressPad (56) }), std::vector<MidiEvent> { noteOnEvent (48) });

    // The new layout takes effect without sending anything.
    processor->setScale (1193, 50);
    EXPECT_TRUE (runBlock().empty());

    // The release ends 48, the note the press started. The next press plays the new base, 50.
    EXPECT_EQ (runBlock ({ releasePad (56) }), std::vector<MidiEvent> { noteOffEvent (48) });
    EXPECT_EQ (runBlock ({ pressPad (56) }), std::vector<MidiEvent> { noteOnEvent (50) });
}

TEST_F (ProcessorTest, OnScreenPadClickSoundsInTheNextBlock)
{
    // Setting the pad's parameter is how an on-screen click reaches the processor, and the note
    // comes out of the next block.
    processor->padParams[56]->setNormalisedValue (1.0, 0.0);
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> { noteOnEvent (48) });

    processor->padParams[56]->setNormalisedValue (0.0, 0.0);
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> { noteOffEvent (48) });
}

TEST_F (ProcessorTest, EdgeButtonsFollowTheirControllersAndPlayNothing)
{
    struct Case
    {
        int controller;
        MidiParam* button;
    };

    // Edge numbers follow the pad formula with row -1 or 8 and column -1 or 8. That gives top 91
    // to 98, bottom 1 to 8, left 80 down to 10, and right 89 down to 19.
    const Case cases[] { { 91, processor->topParams[0] }, { 98, processor->topParams[7] }, { 1, processor->bottomParams[0] }, { 8, processor->bottomParams[7] }, { 80, processor->leftParams[0] }, { 10, processor->leftParams[7] }, { 89, processor->rightParams[0] }, { 19, processor->rightParams[7] } };

    for (const auto& c : cases)
    {
        // A controller value of 127 sets the button's parameter to 1, and 0 sets it back. Neither
        // value produces any output.
        EXPECT_TRUE (runBlock ({ juce::MidiMessage::controllerEvent (1, c.controller, 127) }).empty()) << c.controller;
        EXPECT_FLOAT_EQ (c.button->getValue(), 1.0f) << c.controller;

        runBlock ({ juce::MidiMessage::controllerEvent (1, c.controller, 0) });
        EXPECT_FLOAT_EQ (c.button->getValue(), 0.0f) << c.controller;
    }

    // Another channel is another controller.
    runBlock ({ juce::MidiMessage::controllerEvent (2, 91, 127) });
    EXPECT_FLOAT_EQ (processor->topParams[0]->getValue(), 0.0f);

    // "+12", "-12", "+1" and "-1" are names only: pressing them moves neither octave nor key.
    std::vector<int> notesBefore;

    for (int pad = 0; pad < 64; ++pad)
        notesBefore.push_back (processor->getNoteForPad (pad));

    // Each of the four label buttons is pressed once by controller and once through its parameter.
    for (int k = 0; k < 4; ++k)
    {
        runBlock ({ juce::MidiMessage::controllerEvent (1, 91 + k, 127) });
        runBlock ({ juce::MidiMessage::controllerEvent (1, 91 + k, 0) });
        processor->topParams[k]->setNormalisedValue (1.0, 0.0);
        processor->topParams[k]->setNormalisedValue (0.0, 0.0);
    }

    for (int pad = 0; pad < 64; ++pad)
        EXPECT_EQ (processor->getNoteForPad (pad), notesBefore[(size_t) pad]) << "pad " << pad;

    // The name stays the label at a longer maximum length too.
    EXPECT_EQ (processor->topParams[0]->getName (16), "+12");
}

TEST_F (ProcessorTest, OnlyThePadNotesLeaveTheProcessor)
{
    // A system-exclusive message among the inputs. It stands only for something that is not a pad
    // press.
    const juce::uint8 sysex[] { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x10, 0x0f, 0x00, 0xf7 };
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 1);
    midi.addEvent (sysex, (int) sizeof (sysex), 2);
    midi.addEvent (pressPad (0), 3);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 4);
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 5);
    midi.addEvent (juce::MidiMessage::noteOn (2, 81, (juce::uint8) 127), 6);

    // Of the seven events, only the channel-1 press of pad 0 yields output. The note-on 60 is no
    // pad's number, and channel 2 is ignored even for 81, pad 0's number.
    EXPECT_EQ (runBlock (midi), std::vector<MidiEvent> { noteOnEvent (71) });
}

TEST_F (ProcessorTest, NotesOutsideTheMidiRangeAreNotSentButThePadStillWorks)
{
    // With base 120, pad 0 would play 120 + 23 = 143, beyond 127. No note is sent, while the pad's
    // parameter still follows the press.
    processor->setScale (2741, 120);
    EXPECT_TRUE (runBlock ({ pressPad (0) }).empty());
    EXPECT_FLOAT_EQ (processor->padParams[0]->getValue(), 1.0f);
    EXPECT_TRUE (runBlock ({ releasePad (0) }).empty());

    // The name becomes "nn", the name for notes outside the MIDI range.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->padParams[0]->getName (10) == "nn"; }));
}

//==============================================================================
TEST_F (ProcessorTest, ScaleAndBaseNoteSurviveTheHostState)
{
    processor->setScale (1453, 50);

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // The state is XML in the host's binary form, with the layout on a child element: the scale as
    // its string and baseNote as an integer.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VWPadmira");
    const auto* child = xml->getChildByName (Padmira_AP::stateChildName);
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getStringAttribute ("scale"), "1453");
    EXPECT_EQ (child->getIntAttribute ("baseNote"), 50);

    // A second processor reads the state, so nothing carries over from the first one.
    Padmira_AP restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! restored.isLoading(); }));

    EXPECT_EQ (restored.scaleMask.load(), 1453);
    EXPECT_EQ (restored.baseNote.load(), 50);
    // Pad 56, bottom left, plays the restored base.
    EXPECT_EQ (restored.getNoteForPad (56), 50);

    // The restore marks the preset clean; from then on the state is stable.
    juce::MemoryBlock again, onceMore;
    restored.getStateInformation (again);
    restored.setStateInformation (again.getData(), (int) again.getSize());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! restored.isLoading(); }));
    restored.getStateInformation (onceMore);
    // Saving, restoring and saving again gives identical bytes, and the root element carries
    // dirty="0".
    EXPECT_EQ (asString (onceMore), asString (again));
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize())->getStringAttribute ("dirty"), "0");
}

TEST_F (ProcessorTest, BrokenOrMissingScaleStateNeverBreaksThePads)
{
    struct Case
    {
        const char* xml;
        int expectedMask, expectedBase;
    };

    // Missing attributes restore the defaults. Text that is not a whole decimal integer in int
    // range reads as 0: letters, empty text, overflow, 2147483648, 1e9, 4.5 and escapes. In-range
    // base notes beyond plus or minus maxBaseNote are clamped, while the mask is stored as given.
    const Case cases[] {
        { "<VWPadmira/>", 2741, 48 },
        { "<VWPadmira><LPPlayer/></VWPadmira>", 2741, 48 },
        { "<VWPadmira><LPPlayer scale=\"abc\" baseNote=\"x\"/></VWPadmira>", 0, 0 },
        { "<VWPadmira><LPPlayer scale=\"\" baseNote=\"\"/></VWPadmira>", 0, 0 },
        { "<VWPadmira><LPPlayer scale=\"-1\" baseNote=\"-60\"/></VWPadmira>", -1, -60 },
        { "<VWPadmira><LPPlayer scale=\"4096\" baseNote=\"48\"/></VWPadmira>", 4096, 48 },
        { "<VWPadmira><LPPlayer scale=\"99999999999999999999999\" baseNote=\"99999999999999999999\"/></VWPadmira>", 0, 0 },
        { "<VWPadmira><LPPlayer scale=\"999999999\" baseNote=\"999999999\"/></VWPadmira>", 999999999, Padmira_AP::maxBaseNote },
        { "<VWPadmira><LPPlayer scale=\"-999999999\" baseNote=\"-999999999\"/></VWPadmira>", -999999999, -Padmira_AP::maxBaseNote },
        { "<VWPadmira><LPPlayer scale=\"2147483648\" baseNote=\"-2147483649\"/></VWPadmira>", 0, 0 },
        { "<VWPadmira><LPPlayer scale=\"1e9\" baseNote=\"4.5\"/></VWPadmira>", 0, 0 },
        { "<VWPadmira><LPPlayer scale=\"&#xC0;&#x80;\" baseNote=\"'1'\"/></VWPadmira>", 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML (juce::String (c.xml));
        ASSERT_NE (xml, nullptr) << c.xml;

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); })) << c.xml;

        EXPECT_EQ (processor->scaleMask.load(), c.expectedMask) << c.xml;
        EXPECT_EQ (processor->baseNote.load(), c.expectedBase) << c.xml;

        // Every pad still plays and releases whatever the stored values were.
        for (int pad = 0; pad < Padmira_AP::numPads; pad += 9)
        {
            // Stepping by 9 walks the diagonal, where pad 9k is at row k and column k, so one pad
            // in every row and every column is pressed and released.
            runBlock ({ pressPad (pad) });
            runBlock ({ releasePad (pad) });
        }
    }
}

TEST_F (ProcessorTest, StateThatIsNotTheHostFormatRestoresNothing)
{
    // A known layout is set first, and the three rejected inputs must leave it in place.
    processor->setScale (1193, 40);

    const juce::String plainXml ("<VWPadmira><LPPlayer scale=\"1453\" baseNote=\"50\"/></VWPadmira>");
    // Three inputs are tried: plain XML bytes without copyXmlToBinary's wrapping, a three-byte
    // block, and a null pointer with size 0.
    processor->setStateInformation (plainXml.toRawUTF8(), (int) plainXml.getNumBytesAsUTF8());

    const char shortData[] { 'V', 'C', '2' };
    processor->setStateInformation (shortData, (int) sizeof (shortData));
    processor->setStateInformation (nullptr, 0);

    // No load starts at all. After 50 ms of messages isLoading() is false, and the mask and base
    // are unchanged.
    pumpMessagesFor (50);
    EXPECT_FALSE (processor->isLoading());
    EXPECT_EQ (processor->scaleMask.load(), 1193);
    EXPECT_EQ (processor->baseNote.load(), 40);
}

//==============================================================================
/** A seeded storm of presses and releases over every pad, with scale and base-note changes in
    between and blocks of random size: a listener that follows the output must end with no note
    held, and nothing but channel-1 notes may leave.
*/
TEST_F (ProcessorTest, RandomStormLeavesNoNoteHanging)
{
    std::mt19937 random (20261213);
    // The notes a listener of the output would hear. Each note-on sets an entry and each note-off
    // clears it.
    std::array<bool, 128> sounding {};
    // The test's own record of which pads are held. Each generated event flips its pad, so presses
    // and releases alternate per pad.
    std::array<bool, Padmira_AP::numPads> held {};
    // The layouts include 0 and 4096, which play the default scale, and mask 1.
    const int masks[] { 2741, 1193, 1453, 4095, 1, 0, 4096, 2773 };
    int presses = 0, blocks = 0, noteOns = 0;

    // Checks every event: it must be a note-on at velocity 127 or a note-off at velocity 0, inside
    // 0 to 127, and there must be no note-off for a note that is not sounding.
    const auto follow = [&] (const std::vector<MidiEvent>& out) {
        for (const auto& e : out)
        {
            ASSERT_TRUE (e.status == 0x90 || e.status == 0x80) << e;
            ASSERT_TRUE (juce::isPositiveAndBelow (e.data1, 128)) << e;

            if (e.status == 0x90)
            {
                ASSERT_EQ (e.data2, 127) << e;
                sounding[(size_t) e.data1] = true;
                ++noteOns;
            }
            else
            {
                ASSERT_EQ (e.data2, 0) << e;
                ASSERT_TRUE (sounding[(size_t) e.data1]) << "note-off without note-on " << e;
                sounding[(size_t) e.data1] = false;
            }
        }
    };

    while (presses < 100000)
    {
        // Blocks of 1 to 1024 samples, each with up to 12 events placed inside the block.
        const auto numSamples = std::uniform_int_distribution<int> (1, 1024) (random);
        const auto numEvents = std::uniform_int_distribution<int> (0, 12) (random);
        juce::MidiBuffer midi;

        for (int e = 0; e < numEvents; ++e)
        {
            const auto pad = std::uniform_int_distribution<int> (0, Padmira_AP::numPads - 1) (random);
            const auto position = std::uniform_int_distribution<int> (0, numSamples - 1) (random);
            held[(size_t) pad] = ! held[(size_t) pad];
            midi.addEvent (held[(size_t) pad] ? pressPad (pad) : releasePad (pad), position);
            // Only presses count toward the 100000 that end the loop.
            presses += held[(size_t) pad] ? 1 : 0;
        }

        // About one block in 41 changes the layout, to a base between 24 and 72, often while pads
        // are held.
        if (std::uniform_int_distribution<int> (0, 40) (random) == 0)
            processor->setScale (masks[std::uniform_int_distribution<int> (0, 7) (random)],
                                 std::uniform_int_distribution<int> (24, 72) (random));

        follow (runBlock (midi, numSamples));
        ++blocks;
    }

    // A release of every pad at sample 0 ends the storm, so any pad still held lets its note go.
    juce::MidiBuffer releaseAll;

    for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
        releaseAll.addEvent (releasePad (pad), 0);

    follow (runBlock (releaseAll));
    follow (runBlock());

    // Nothing may still sound at the end, whatever layout changes happened while notes were held.
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE (sounding[(size_t) note]) << "note " << note << " still sounds after " << blocks << " blocks";

    // A lower bound, so a storm that produced few notes cannot pass.
    EXPECT_GT (noteOns, 50000);
}

/** The block's exact output (events, order and sample positions) against a plain model of the
    pads over a seeded storm: presses and releases (note-offs and note-ons of velocity 0) at
    random places, some past the block's end, repeated presses, on-screen clicks between blocks,
    messages that are no pad's (other channels, edge buttons, system exclusive), and layouts
    whose notes leave the MIDI range.
*/
TEST_F (ProcessorTest, EveryBlockPlaysExactlyWhatAPlainModelOfThePadsPlays)
{
    // Plays the pads the way the processor should. It keeps each pad's on/off state and started
    // note, and whether each note is sounding.
    struct Model
    {
        std::array<bool, Padmira_AP::numPads> on {};
        // The note each pad's last press started, so its release ends that note even after a
        // layout change.
        std::array<int, Padmira_AP::numPads> note {};
        std::array<bool, 128> sounding {};
        int mask = Padmira_AP::defaultScaleMask, base = Padmira_AP::defaultBaseNote;
        std::vector<MidiEvent> out;

        // An event that does not change the pad, such as a repeated press or a release of a
        // released pad, is ignored. A press takes its note from the current layout and sounds it
        // only inside 0 to 127. A release sends a note-off only while that note sounds, so pads
        // sharing a note send one note-off.
        void follow (int pad, bool isOn, int position)
        {
            if (isOn == on[(size_t) pad])
                return;

            on[(size_t) pad] = isOn;
            auto& n = note[(size_t) pad];

            if (isOn)
            {
                n = Padmira_AP::getNoteForPad (pad, mask, base);

                if (juce::isPositiveAndBelow (n, 128))
                {
                    out.push_back ({ 0x90, n, 127, position });
                    sounding[(size_t) n] = true;
                }
            }
            else if (juce::isPositiveAndBelow (n, 128) && std::exchange (sounding[(size_t) n], false))
            {
                out.push_back ({ 0x80, n, 0, position });
            }
        }
    } model;

    // -1 marks a pad that never started a note, so a release before any press sends nothing.
    model.note.fill (-1);

    std::mt19937 random (20261214);
    const auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
    const int masks[] { 2741, 1193, 1453, 4095, 1, 0, 4096, 2773 };
    // The value each pad's parameter holds. Both clicks and the controller events below change it,
    // so a click can release a pad held from the controller and the reverse.
    std::array<bool, Padmira_AP::numPads> value {};
    int noteEvents = 0, clicks = 0, pastTheEnd = 0;

    for (int block = 0; block < 6000; ++block)
    {
        // About one block in 31 changes the layout. Bases from -20 to 130 put some pad notes
        // outside 0 to 127.
        if (pick (0, 30) == 0)
        {
            model.mask = masks[pick (0, 7)];
            model.base = pick (-20, 130);
            processor->setScale (model.mask, model.base);
        }

        // A click on the on-screen grid sounds at the start of the next block, in pad order.
        if (pick (0, 4) == 0)
        {
            const auto pad = pick (0, Padmira_AP::numPads - 1);
            value[(size_t) pad] = ! value[(size_t) pad];
            processor->padParams[pad]->setNormalisedValue (value[(size_t) pad] ? 1.0 : 0.0, 0.0);
            ++clicks;
        }

        const auto numSamples = pick (1, 1024);
        juce::MidiBuffer midi;

        for (int e = pick (0, 14); --e >= 0;)
        {
            // One event in 21 lands after the block's last sample, by up to 100 samples.
            const auto position = pick (0, 20) == 0 ? numSamples + pick (0, 100) : pick (0, numSamples - 1);
            const auto pad = pick (0, Padmira_AP::numPads - 1);
            const auto number = Padmira_AP::getControllerNumberForPad (pad);

            // Cases 0 to 2 are messages no pad answers: a channel-2 note-on, an edge button's
            // controller, and a system-exclusive message carrying a pad number. The other seven
            // cases are pad presses and releases.
            switch (pick (0, 9))
            {
                case 0: midi.addEvent (juce::MidiMessage (0x91, number, 127), position); break;
                case 1: midi.addEvent (juce::MidiMessage::controllerEvent (1, 91 + pick (0, 7), 127), position); break;
                case 2:
                {
                    const juce::uint8 sysex[] { 0xf0, 0x7d, (juce::uint8) number, 0xf7 };
                    midi.addEvent (sysex, (int) sizeof (sysex), position);
                    break;
                }
                default:
                {
                    // Presses repeat now and then; a release is a note-off or a note-on of velocity 0.
                    const auto press = pick (0, 2) != 0;
                    // Two presses in three, so repeated presses of a held pad occur. A release is
                    // either a note-off or a note-on with velocity 0.
                    midi.addEvent (press ? pressPad (pad) : (pick (0, 1) == 0 ? releasePad (pad) : juce::MidiMessage (0x90, number, 0)), position);
                    break;
                }
            }
        }

        model.out.clear();

        // Clicks are played first, at position 0 and in pad order, matching what the processor's
        // block does.
        for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
            model.follow (pad, value[(size_t) pad], 0);

        for (const auto metadata : midi)
        {
            const auto* d = metadata.data;

            // The model takes only three-byte channel-1 note-on and note-off messages. Everything
            // else must produce nothing.
            if (metadata.numBytes != 3 || (d[0] != 0x90 && d[0] != 0x80))
                continue;

            for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
            {
                if (Padmira_AP::getControllerNumberForPad (pad) != d[1])
                    continue;

                // A note-off, or a note-on with velocity 0, releases the pad.
                value[(size_t) pad] = d[0] == 0x90 && d[2] > 0;
                pastTheEnd += metadata.samplePosition >= numSamples ? 1 : 0;
                // The model plays late events at the block's last sample.
                model.follow (pad, value[(size_t) pad], juce::jmin (metadata.samplePosition, numSamples - 1));
            }
        }

        const auto out = runBlock (midi, numSamples);
        noteEvents += (int) out.size();

        // First the count is checked, then each event, then each event's position on its own.
        ASSERT_EQ (out.size(), model.out.size()) << "block " << block;

        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_EQ (out[i], model.out[i]) << "block " << block << ", event " << i;
            ASSERT_EQ (out[i].position, model.out[i].position) << "block " << block << ", event " << i << " " << out[i];
        }
    }

    // Lower bounds, so the storm actually exercised notes, clicks and late events.
    EXPECT_GT (noteEvents, 8000);
    EXPECT_GT (clicks, 800);
    EXPECT_GT (pastTheEnd, 200);
}

TEST_F (ProcessorTest, PadColoursFollowTheirNotesAroundTheRoot)
{
    // The look-and-feel's base colour is the start from which every note's hue is turned.
    const auto start = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::baseColourId);

    struct Case
    {
        int note;
        float hueTurn, saturation, brightness;
    };

    // (note / 20) x 0.3 turns the hue; the root gets 0.95 / 1.0 and a further 0.1 turn; other
    // pitch classes fade with their distance k above the root (a negative k below it).
    const Case cases[] {
        { 48, 2 * 0.3f + 0.1f, 0.95f, 1.0f },
        { 60, 3 * 0.3f + 0.1f, 0.95f, 1.0f },
        { 50, 2 * 0.3f, 0.6f - 2 * 0.2f / 12, 0.5f - 2 * 0.1f / 12 },
        { 59, 2 * 0.3f, 0.6f - 11 * 0.2f / 12, 0.5f - 11 * 0.1f / 12 },
        { 43, 2 * 0.3f, 0.6f + 5 * 0.2f / 12, 0.5f + 5 * 0.1f / 12 },
    };

    // For note 50, note / 20 is 2 by integer division, so the hue turns 0.6. With k = 2,
    // saturation is 0.6 - 0.4 / 12, about 0.567, and brightness is 0.5 - 0.2 / 12, about 0.483.
    // Note 43 lies five below the root, so k = -5 raises both values.
    for (const auto& c : cases)
    {
        const auto expected = start.withRotatedHue (c.hueTurn).withSaturation (c.saturation).withBrightness (c.brightness);
        const auto actual = processor->colourForNote (c.note);
        // Hue is compared with the rotated start colour. Saturation and brightness are set
        // outright, so they are compared with the case values.
        EXPECT_NEAR (actual.getHue(), expected.getHue(), 0.01f) << c.note;
        EXPECT_NEAR (actual.getSaturation(), c.saturation, 0.01f) << c.note;
        EXPECT_NEAR (actual.getBrightness(), c.brightness, 0.01f) << c.note;
    }

    // Pad 56 plays 48, and its parameter's colour arrives on the message thread. The bottom-left
    // edge button, named C1, carries the colour of 36.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->padParams[56]->getValueObject()->getColour() == processor->colourForNote (48); }));
    EXPECT_EQ (processor->bottomParams[0]->getValueObject()->getColour(), processor->colourForNote (36));
}
