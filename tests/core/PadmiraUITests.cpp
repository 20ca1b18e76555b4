/*
 * Drives the plugin's editor panel through the PanelTest fixture. The key, octave and scale boxes
 * must show the processor's scaleMask and baseNote without writing anything back, and a choice in
 * any box must reach the pad notes and pad names. Host-state restores, one of them run on its own
 * thread, are checked against what the grid paints, using panel subclasses that record every full
 * paint. Other tests pin down the panel and grid raster layout, how grid buttons bind to the
 * processor's parameters, mouse and controller presses with their flashes and MIDI, the
 * no-controller notice, and a written snapshot. Names and colours reach the panel on the message
 * thread, so tests call settle() or pump messages until a condition holds before they read
 * anything.
 */
#include "core/PanelTesting.h"
#include "support/Snapshots.h"

#include <thread>

namespace
{
    // Gives a child's bounds in the coordinates of an ancestor by mapping the rectangle from the
    // child's parent. This lets the fixture's Mouse aim at a pad or edge button inside the grid.
    // For a pad, the result includes the grid's 20-pixel offset below the boxes. c must have a
    // parent.
    juce::Rectangle<int> boundsIn (const juce::Component& c, const juce::Component& ancestor)
    {
        return ancestor.getLocalArea (c.getParentComponent(), c.getBounds());
    }

    // Builds state in the binary form that copyXmlToBinary writes and setStateInformation reads.
    // Plain XML bytes are not in that form and restore nothing, as
    // StateThatIsNotTheHostFormatRestoresNothing shows. The text must parse, because the parsed
    // element is dereferenced as it stands.
    juce::MemoryBlock stateFromXml (const char* text)
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String (text)), state);
        return state;
    }
}

//==============================================================================
TEST_F (PanelTest, BoxesShowTheProcessorsKeyOctaveAndScaleAndKeepThem)
{
    // Each case sets a mask and a base note on the processor before any panel exists. It then
    // names the texts the three boxes must show for them.
    struct Case
    {
        int mask, base;
        const char *key, *octave, *scale;
    };

    // The octave box shows base / 12 - 4: 48 gives 0, 26 gives -2 and 119 gives 5. Natural keys
    // carry a trailing space. Mask 1 has an item of its own, and other masks that match no item
    // show "Custom". The negative -1453 is not matched to 1453's "Minor" item.
    const Case cases[] {
        { 2741, 48, "C ", "0", "Major" },
        { 2741, 26, "D ", "-2", "Major" },
        { 1193, 47, "B ", "-1", "Min Pent" },
        { 4095, 119, "B ", "5", "Semitones" },
        { 2733, 24, "C ", "-2", "Mel Minor Asc" },
        // Playable masks that are none of the items.
        { 1, 60, "C ", "1", "No Scale" },
        { 3, 50, "D ", "0", "Custom" },
        { -1453, 48, "C ", "0", "Custom" },
    };

    // Every case opens a fresh panel, so the boxes show what construction read from the processor
    // and nothing left from the case before.
    for (const auto& c : cases)
    {
        processor->setScale (c.mask, c.base);
        const auto panel = openPanel();
        // The boxes are read only after settle(), as in every test here that opens a panel and
        // then checks what it shows.
        settle();

        EXPECT_EQ (panel->keyBox.getText(), c.key) << c.mask << " " << c.base;
        EXPECT_EQ (panel->octaveBox.getText(), c.octave) << c.mask << " " << c.base;
        EXPECT_EQ (panel->scaleBox.getText(), c.scale) << c.mask << " " << c.base;
        // The scale box uses the mask itself as the item ID, for Custom masks too (3 and -1453),
        // so the selected ID gives the mask back.
        EXPECT_EQ (panel->scaleBox.getSelectedId(), c.mask);
        // Filling the boxes selects items. These checks make sure that this selection sends
        // neither a scale nor a base note back to the processor.
        EXPECT_EQ (processor->scaleMask.load(), c.mask) << "building the panel changed the scale";
        EXPECT_EQ (processor->baseNote.load(), c.base) << "building the panel changed the base note";
    }
}

TEST_F (PanelTest, AMaskWithoutPitchClassesIsLeftToTheInstrument)
{
    // The instrument plays such a mask as its default scale; the box cannot name it.
    for (auto mask : { 0, 4096 })
    {
        processor->setScale (mask, 48);
        const auto panel = openPanel();
        settle();

        // ID 0 and empty text mean no item is selected. The mask stays 0 or 4096 instead of being
        // replaced by a named scale. Pad 0 meanwhile plays 71, the top-left note of the default
        // layout, 2741 on 48.
        EXPECT_EQ (panel->scaleBox.getSelectedId(), 0);
        EXPECT_EQ (panel->scaleBox.getText(), "");
        EXPECT_EQ (processor->scaleMask.load(), mask);
        EXPECT_EQ (processor->getNoteForPad (0), 71);
    }
}

/** A restored base note may lie beyond the octaves the box offers: opening the panel keeps it,
    and a key chosen without an octave moves it within its own octave. */
TEST_F (PanelTest, ABaseNoteBeyondTheOctaveBoxIsKept)
{
    struct Case
    {
        int base;
        const char* key;
    };

    const Case cases[] {
        { 120, "C " },
        { 0, "C " },
        { 23, "B " },
        { 127, "G " },
        { -60, "C " },
        { Padmira_AP::maxBaseNote, "E " },
        { -Padmira_AP::maxBaseNote, "Ab" },
    };

    for (const auto& c : cases)
    {
        // 1453 has an item of its own ("Minor"), so in these cases only the base note lies outside
        // what the boxes offer.
        processor->setScale (1453, c.base);
        const auto panel = openPanel();
        settle();

        // By base / 12 - 4, 23 lies in octave -3 and 120 in octave 6, and neither is an octave
        // item. The panel must still leave the restored base untouched.
        EXPECT_EQ (processor->baseNote.load(), c.base) << "opening the panel moved the base note";
        EXPECT_EQ (processor->scaleMask.load(), 1453);
        // No octave item matches, so that box selects nothing. The key box still names the pitch
        // class from the positive remainder of base mod 12, for example -60 gives 0, which is C.
        EXPECT_EQ (panel->octaveBox.getSelectedId(), 0) << c.base;
        EXPECT_EQ (panel->keyBox.getText(), c.key) << c.base;

        // "D " in the same octave, two semitones above its C.
        const auto octaveC = c.base - ((c.base % 12) + 12) % 12;
        // Key item IDs are semitone + 1, so ID 3 is D. The base moves to the C of its own octave
        // plus 2. The positive remainder keeps negative bases in their own octave: 23 gives 12 + 2
        // = 14, and -60 gives -60 + 2 = -58.
        panel->keyBox.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (processor->baseNote.load(), octaveC + 2) << c.base;

        // Octave IDs count from 1, which is octave -2, and the base becomes key + 12 x (ID - 1) +
        // 24. With D kept, ID 3 gives 2 + 24 + 24 = 50, which is back inside the box's range.
        panel->octaveBox.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (processor->baseNote.load(), 50) << "an octave chosen in the box is the box's octave";
    }
}

TEST_F (PanelTest, ChoosingInTheBoxesSetsTheScaleTheBaseNoteAndThePadNames)
{
    const auto panel = openPanel();
    settle();

    // sendNotificationSync runs the box's change handler before setSelectedId returns, so the
    // processor can be read straight afterwards.
    panel->scaleBox.setSelectedId (2773, juce::sendNotificationSync);
    EXPECT_EQ (processor->scaleMask.load(), 2773);
    // Pad 59 is the fourth column of the bottom row, so it plays the layout's fourth degree above
    // the unchanged base 48.
    EXPECT_EQ (processor->getNoteForPad (59), 48 + 6) << "Locrian's fourth degree is the tritone";

    // Key ID 7 is six semitones up, and octave ID 5 adds 12 x 4 + 24, which gives 78. Pad 56,
    // bottom left, plays the base itself. Its name uses the note-name octave, 78 / 12 - 2 = 4, not
    // the box's octave 78 / 12 - 4 = 2.
    panel->keyBox.setSelectedId (7, juce::sendNotificationSync);
    panel->octaveBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (processor->baseNote.load(), 6 + 12 * 4 + 24);
    EXPECT_EQ (processor->padParams[56]->getName (10), "Gb4");

    // A mask the panel added for a restored state can be chosen back.
    panel->scaleBox.setSelectedId (2741, juce::sendNotificationSync);
    EXPECT_EQ (processor->scaleMask.load(), 2741);
}

TEST_F (PanelTest, BoxChoicesRoundTripThroughTheHostState)
{
    // This state is filled from one panel's choices and kept after that panel is gone. The first
    // case therefore shows that the choices live in the processor's state and not in the panel.
    juce::MemoryBlock saved;

    {
        const auto panel = openPanel();
        settle();
        // Mask 1459 ("Spanish"), key D and octave ID 4 give a base of 2 + 12 x 3 + 24 = 62, which
        // the octave box shows as 1.
        panel->scaleBox.setSelectedId (1459, juce::sendNotificationSync);
        panel->keyBox.setSelectedId (3, juce::sendNotificationSync);
        panel->octaveBox.setSelectedId (4, juce::sendNotificationSync);
        processor->getStateInformation (saved);
    }

    struct Case
    {
        juce::MemoryBlock state;
        int mask, base;
        const char *key, *octave, *scale;
    };

    // Besides the saved state there are three more cases: scale 1 on base 36 (octave -1), minor on
    // D, and a root with no child element, which restores the defaults 2741 and 48.
    const Case cases[] {
        { saved, 1459, 2 + 12 * 3 + 24, "D ", "1", "Spanish" },
        { stateFromXml ("<VWPadmira><LPPlayer scale=\"1\" baseNote=\"36\"/></VWPadmira>"), 1, 36, "C ", "-1", "No Scale" },
        { stateFromXml ("<VWPadmira><LPPlayer scale=\"1453\" baseNote=\"50\"/></VWPadmira>"), 1453, 50, "D ", "0", "Minor" },
        { stateFromXml ("<VWPadmira/>"), 2741, 48, "C ", "0", "Major" },
    };

    for (const auto& c : cases)
    {
        // Each restore starts from a different layout, so every case, the empty one included,
        // shows that the restore overwrote it.
        processor->setScale (2773, 60);
        processor->setStateInformation (c.state.getData(), (int) c.state.getSize());
        // The restore may still be running when setStateInformation returns. The panel is opened
        // only once isLoading() is false, so it is built from the restored values.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));

        const auto panel = openPanel();
        settle();

        // The texts follow the same rules as in the first test: the key comes from base mod 12 and
        // the octave is base / 12 - 4.
        EXPECT_EQ (panel->scaleBox.getText(), c.scale);
        EXPECT_EQ (panel->keyBox.getText(), c.key);
        EXPECT_EQ (panel->octaveBox.getText(), c.octave);
        EXPECT_EQ (processor->scaleMask.load(), c.mask);
        EXPECT_EQ (processor->baseNote.load(), c.base);
    }
}

/** A preset loaded while the panel is open: a later choice in one box must not bring back the
    key, octave or scale the panel showed before the load. */
TEST_F (PanelTest, AStateLoadedWhileThePanelIsOpenIsWhatTheBoxesShowAndKeep)
{
    const auto panel = openPanel();
    settle();

    const auto state = stateFromXml ("<VWPadmira><LPPlayer scale=\"1453\" baseNote=\"50\"/></VWPadmira>");
    processor->setStateInformation (state.getData(), (int) state.getSize());
    // The wait covers two things: the processor ending its load and the already-open key box
    // having caught up. The other two boxes are read once the key box shows "D ".
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading() && panel->keyBox.getText() == "D "; }));
    EXPECT_EQ (panel->octaveBox.getText(), "0");
    EXPECT_EQ (panel->scaleBox.getText(), "Minor");
    EXPECT_EQ (processor->baseNote.load(), 50) << "showing the loaded values changes nothing";

    // A choice in the scale box alone must go out with the loaded base note 50, not the 48 the
    // panel showed when it opened.
    panel->scaleBox.setSelectedId (2741, juce::sendNotificationSync);
    EXPECT_EQ (processor->scaleMask.load(), 2741);
    EXPECT_EQ (processor->baseNote.load(), 50) << "the loaded preset's base note stays";
}

//==============================================================================
namespace
{
    /** The names that pads with the notes of a layout show. */
    std::vector<juce::String> namesOf (int mask, int base)
    {
        // The names come from the static layout functions alone, so the expectation does not
        // depend on what the processor has applied so far.
        std::vector<juce::String> names;

        for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
            names.push_back (Padmira_AP::getNoteName (Padmira_AP::getNoteForPad (pad, mask, base)));

        return names;
    }

    /** Notes what the grid showed at each paint that covered it. */
    struct GridWatchingPanel : public PadmiraUI
    {
        // Keeps a reference to the processor so that, at paint time, it can ask which note each
        // pad would play now.
        GridWatchingPanel (Padmira_AP& p) : PadmiraUI (p),
                                            instrument (p) {}

        // Reads the names off the parameters the grid's pad buttons are bound to, in button order.
        // Button i is bound to padParams[i], as GridButtonsAreBoundToTheirPlacesParameters checks.
        std::vector<juce::String> shownNames() const
        {
            std::vector<juce::String> names;

            for (auto* pad : grid->padButtons)
                names.push_back (pad->getMidiParam()->getName (10));

            return names;
        }

        void paintOverChildren (juce::Graphics& g) override
        {
            PadmiraUI::paintOverChildren (g);

            // Only a paint whose clip covers the whole grid is recorded, so lastShown always holds
            // a full set of 64 names. Repaints of a few pads are ignored.
            if (! g.getClipBounds().contains (grid->getBounds()))
                return;

            lastShown = shownNames();

            // Each pad whose shown name differs from the note the processor would play at this
            // moment adds one. A paint between a restore and the arrival of the new names is where
            // such a mismatch would show.
            for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
                if (lastShown[(size_t) pad] != Padmira_AP::getNoteName (instrument.getNoteForPad (pad)))
                    ++otherNotesShown;
        }

        Padmira_AP& instrument;
        // Names from the last full-grid paint. The vector stays empty until such a paint happens.
        std::vector<juce::String> lastShown;
        // Mismatches summed over every recorded paint and never reset, so one bad paint is enough
        // to fail the final check.
        int otherNotesShown = 0;
    };
}

/** The restore runs on the load thread and the names belong to the message thread: until the
    grid can show the restored names, the pads go on playing the notes it shows. */
TEST_F (PanelTest, TheGridNeverShowsOtherNotesThanThePadsPlayAcrossARestore)
{
    // This panel is never put on the desktop. The test compares shownNames() with the notes heard,
    // not with recorded paints.
    GridWatchingPanel panel (*processor);
    settle();

    // The note a press of the pad plays now, as a host would hear it.
    const auto played = [this] (int pad) {
        const auto out = runBlock ({ pressPad (pad) });
        runBlock ({ releasePad (pad) });
        return out.size() == 1 ? Padmira_AP::getNoteName (out[0].data1) : juce::String ("nothing");
    };

    // ASSERT_EQ inside this void lambda leaves the lambda at the first mismatch and fails the
    // test.
    const auto expectShownIsPlayed = [&] (const char* when) {
        const auto shown = panel.shownNames();

        for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
            ASSERT_EQ (shown[(size_t) pad], played (pad)) << when << ", pad " << pad;
    };

    auto state = juce::ValueTree::fromXml ("<VWPadmira><LPPlayer scale=\"1453\" baseNote=\"50\"/></VWPadmira>");
    // The restore runs and finishes on another thread before any message is pumped. At the next
    // check the processor holds the new values while the parameters may still carry the old names,
    // and the pads must still play those old names.
    std::thread loadThread ([&] { processor->restoreExtraState (state); });
    loadThread.join();

    // The message thread may paint at any moment from here on.
    expectShownIsPlayed ("just after the load thread restored");

    // Waits up to 5000 ms for the names of minor on D at 50 to reach the parameters. It then
    // checks that the pads switched together with them.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.shownNames() == namesOf (1453, 50); }, 5000));
    expectShownIsPlayed ("once the names arrived");
}

/** A preset or host state loaded while the panel shows: each paint shows what the pads play, and
    the grid ends up showing the loaded notes, load after load. */
TEST_F (PanelTest, AfterEveryLoadTheGridIsRepaintedWithTheLoadedNotes)
{
    GridWatchingPanel panel (*processor);
    // On the desktop the panel gets real paints. The first full paint must show the default layout
    // before any load begins.
    panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.lastShown == namesOf (2741, 48); }, 5000));

    const auto minorOnD = stateFromXml ("<VWPadmira><LPPlayer scale=\"1453\" baseNote=\"50\"/></VWPadmira>");
    const auto pentatonicOnE = stateFromXml ("<VWPadmira><LPPlayer scale=\"1193\" baseNote=\"64\"/></VWPadmira>");

    // Loads alternate between two layouts, so every load changes what the grid must show.
    for (int load = 0; load < 8; ++load)
    {
        const auto& state = load % 2 == 0 ? minorOnD : pentatonicOnE;
        const auto expected = load % 2 == 0 ? namesOf (1453, 50) : namesOf (1193, 64);

        processor->setStateInformation (state.getData(), (int) state.getSize());
        // Each load is waited for before its repaint is expected.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); })) << load;

        // Nothing but the load itself may bring the repaint.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return panel.lastShown == expected; }, 2000)) << "load " << load << " left the grid showing "
                                                                                            << panel.lastShown[56] << " bottom left";
    }

    // Across all eight loads and every full paint between them, no pad showed a note other than
    // the one it would have played.
    EXPECT_EQ (panel.otherNotesShown, 0);
    panel.removeFromDesktop();
}

//==============================================================================
TEST_F (PanelTest, PanelLayout)
{
    // No settle() is needed here, because only geometry, which the constructor sets, is read.
    const auto panel = openPanel();

    EXPECT_EQ (panel->getName(), "VW Padmira");
    // At the default 550 x 570 there is a 20-pixel strip of boxes and meters along the top, with
    // the 550-pixel grid below it.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 550, 570));
    EXPECT_EQ (panel->keyBox.getBounds(), juce::Rectangle<int> (4, 4, 50, 20));
    EXPECT_EQ (panel->octaveBox.getBounds(), juce::Rectangle<int> (54, 4, 50, 20));
    EXPECT_EQ (panel->scaleBox.getBounds(), juce::Rectangle<int> (104, 4, 100, 20));
    EXPECT_EQ (panel->midiInMeter.getBounds(), juce::Rectangle<int> (229, 4, 4, 20));
    EXPECT_EQ (panel->midiOutMeter.getBounds(), juce::Rectangle<int> (243, 4, 4, 20));
    EXPECT_EQ (panel->grid->getBounds(), juce::Rectangle<int> (0, 20, 550, 550));
    EXPECT_EQ (panel->grid->getComponentID(), "projectHolder");
    EXPECT_FALSE (panel->midiInputBox.isVisible());
    // The notice area is 300 x 60, centred: (550 - 300) / 2 = 125 and (570 - 60) / 2 = 255.
    EXPECT_EQ (PadmiraUI::getNoticeArea (550, 570), juce::Rectangle<int> (125, 255, 300, 60));

    // Wider than high: the grid is the largest square in the bottom-right corner.
    panel->setSize (700, 500);
    // The grid's side is the smaller of width and height, placed at (width - side, height - side).
    // That gives 500 at (200, 0) here and (0, 20) at the default size.
    EXPECT_EQ (panel->grid->getBounds(), juce::Rectangle<int> (200, 0, 500, 500));
}

// The grid is a 10 x 10 raster whose cell is side / 10 rounded down. Edge buttons fill the outer
// ring without its corners, and the pads fill the 8 x 8 inside.
TEST_F (PanelTest, GridRasterPlacesPadsAndEdgeButtons)
{
    struct Case
    {
        int side, cell;
    };

    PadmiraGrid grid (*processor);
    // A grid made on its own starts at 400 x 400, before any setSize.
    EXPECT_EQ (grid.getBounds(), juce::Rectangle<int> (0, 0, 400, 400));

    for (const auto& c : { Case { 550, 55 }, Case { 400, 40 }, Case { 547, 54 } })
    {
        grid.setSize (c.side, c.side);
        const auto s = c.cell;
        // far is side - cell, so the bottom and right rows sit flush with the grid's edge even
        // when the side is not a multiple of 10.
        const auto far = c.side - s;

        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ (grid.topButtons[k]->getBounds(), juce::Rectangle<int> ((k + 1) * s, 0, s, s));
            EXPECT_EQ (grid.bottomButtons[k]->getBounds(), juce::Rectangle<int> ((k + 1) * s, far, s, s));
            EXPECT_EQ (grid.leftButtons[k]->getBounds(), juce::Rectangle<int> (0, (k + 1) * s, s, s));
            EXPECT_EQ (grid.rightButtons[k]->getBounds(), juce::Rectangle<int> (far, (k + 1) * s, s, s)) << c.side;
        }

        // Pads run row by row from the top left. Pad i sits at column i % 8 and row i / 8, one
        // cell in from the edge rows.
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (grid.padButtons[i]->getBounds(), juce::Rectangle<int> ((i % 8 + 1) * s, (i / 8 + 1) * s, s, s)) << i;
    }

    // At 547 the last pad column ends at 486 and the right edge buttons sit flush at 493.
    EXPECT_EQ (grid.rightButtons[0]->getX() - grid.padButtons[7]->getRight(), 7);
}

TEST_F (PanelTest, GridButtonsAreBoundToTheirPlacesParameters)
{
    // Each pad starts at glowCount == fadeSteps, which is the resting face with no flash running.
    PadmiraGrid grid (*processor);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (grid.padButtons[i]->getMidiParam(), processor->padParams[i]);
        EXPECT_EQ (grid.padButtons[i]->getName(), processor->padParams[i]->getName (10));
        EXPECT_TRUE (grid.padButtons[i]->isMomentary());
        EXPECT_EQ (grid.padButtons[i]->glowCount, PX_Button::fadeSteps);
    }

    EXPECT_TRUE (processor->padParams[0]->getValueObject()->momentary.load());
    // The top edge buttons take their names from the processor's top parameters, whose first four
    // are fixed labels.
    EXPECT_EQ (grid.topButtons[0]->getName(), "+12");
    EXPECT_EQ (grid.topButtons[3]->getName(), "-1");

    // All 32 edge buttons share style 3 and a transparent control colour.
    for (auto* list : { &grid.topButtons, &grid.bottomButtons, &grid.leftButtons, &grid.rightButtons })
    {
        for (auto* button : *list)
        {
            EXPECT_EQ (button->getStyle(), 3);
            EXPECT_EQ (button->findColour (StyleSheet::controlColourId), juce::Colours::transparentBlack);
        }
    }
}

TEST_F (PanelTest, MidiInputBoxListsTheDevicesAndListensToNoneWhenNoneIsEnabled)
{
    // The second device has an empty name and is left out of the box.
    midiDevices.setInputs ({ juce::MidiDeviceInfo ("Keys", "id:keys"), juce::MidiDeviceInfo ("", "id:nameless"),
                             juce::MidiDeviceInfo ("Launchpad X", "id:lpx") });
    const auto panel = openPanel();
    settle();

    auto& box = panel->midiInputBox;
    // Two fixed items come first: ID 1 "all inputs" and ID 2 "no inputs". A device's ID is its
    // index plus 3, so Launchpad X, the third device, gets ID 5, and the nameless device's ID 4 is
    // not listed.
    ASSERT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemText (0), "all inputs");
    EXPECT_EQ (box.getItemText (1), "no inputs");
    EXPECT_EQ (box.getItemText (2), "Keys");
    EXPECT_EQ (box.getItemId (2), 3);
    EXPECT_EQ (box.getItemText (3), "Launchpad X");
    EXPECT_EQ (box.getItemId (3), 5);
    // With no device enabled, "no inputs" is the selected item.
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "listen to device ...");
}

//==============================================================================
TEST_F (PanelTest, ClickingAPadPlaysItsNoteUntilTheRelease)
{
    const auto panel = openPanel();
    // On the desktop, mouse events reach the pads and the flash can be painted.
    panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel->setVisible (true);

    auto* pad = panel->grid->padButtons[56];
    // Pad 56 is column 0 and row 7, so its cell is one cell in from the left edge row and eight
    // cells down, below the 20-pixel strip. That puts its centre at x 55 + 27 and y 20 + 440 + 27,
    // where 27 is half of 55 rounded down.
    const auto centre = boundsIn (*pad, *panel).getCentre();
    EXPECT_EQ (centre, juce::Point<int> (55 + 27, 20 + 8 * 55 + 27));

    Mouse mouse (*panel);
    mouse.press (centre);
    // The click goes through pad 56's parameter and sounds in the next block, playing the default
    // base 48.
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> { noteOnEvent (48) });
    // The input meter stays at 0 because the note came from the screen. The output meter jumps to
    // near full.
    EXPECT_EQ (panel->midiInMeter.getLevel(), 0.0) << "nothing came in";
    EXPECT_GT (panel->midiOutMeter.getLevel(), 0.99);

    // The held pad flashes: a paint of it has restarted its fade. While it is held the count
    // only moves between 0 and the next timer step, so the wait is for the flash, not that moment.
    EXPECT_TRUE (pumpMessagesUntil ([pad] { return pad->glowCount < PX_Button::fadeSteps; }));
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> {}) << "a held pad plays once";

    mouse.release();
    // The release sends the note-off for the same 48.
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> { noteOffEvent (48) });

    // and fades back after the release.
    EXPECT_TRUE (pumpMessagesUntil ([pad] { return pad->glowCount >= PX_Button::fadeSteps && ! pad->isTimerRunning(); }));

    // An edge button moves its own parameter and plays nothing.
    auto* edge = panel->grid->leftButtons[2];
    // leftParams[2] belongs to the third left button. The press sets it to 1, and the block after
    // it must be empty.
    mouse.press (boundsIn (*edge, *panel).getCentre());
    EXPECT_EQ (processor->leftParams[2]->getValue(), 1.0f);
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> {});
    mouse.release();

    panel->removeFromDesktop();
}

TEST_F (PanelTest, APadHeldOnTheControllerFlashesInTheGrid)
{
    const auto panel = openPanel();
    panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel->setVisible (true);

    auto* pad = panel->grid->padButtons[3];
    // A press arriving from the controller moves the same parameter as a click, so the on-screen
    // pad flashes with no mouse involved.
    runBlock ({ pressPad (3) });
    EXPECT_TRUE (pumpMessagesUntil ([pad] { return pad->glowCount < PX_Button::fadeSteps; }));

    runBlock ({ releasePad (3) });
    EXPECT_TRUE (pumpMessagesUntil ([pad] { return pad->glowCount >= PX_Button::fadeSteps && ! pad->isTimerRunning(); }));
    // Pad 4 sits next to pad 3 and was never pressed, so it stays at the resting count.
    EXPECT_EQ (panel->grid->padButtons[4]->glowCount, PX_Button::fadeSteps) << "only the held pad flashed";

    panel->removeFromDesktop();
}

TEST_F (PanelTest, ARightClickOnAPadOpensTheLearnMenuAndPlaysNothing)
{
    const auto panel = openPanel();
    panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel->setVisible (true);

    Mouse mouse (*panel);
    // The right button is held down on pad 0.
    mouse.press (boundsIn (*panel->grid->padButtons[0], *panel).getCentre(), juce::ModifierKeys::rightButtonModifier);
    // dismissAllActiveMenus returns true once it has closed at least one menu. The wait therefore
    // ends when the learn menu has opened, and it closes that menu too.
    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 2000));
    mouse.release();

    // An empty block shows the right-click never set the pad's parameter.
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> {});
    panel->removeFromDesktop();
}

//==============================================================================
TEST_F (PanelTest, PadFaceFlashesGreyOrWhiteAndFadesBackToItsColour)
{
    // 48 is the default base, so it gets the root colour. 50 is another pitch class.
    const auto root = processor->colourForNote (48), other = processor->colourForNote (50);

    // getFaceColour takes the note's colour, whether the pad is held, and the glow count. A count
    // of 0 is the start of a flash.
    const auto onRoot = PX_Button::getFaceColour (root, true, 0.0f);
    EXPECT_EQ (onRoot, juce::Colours::white) << "a root note flashes white";

    // A held pad that is not the root turns grey, with equal red, green and blue, at its colour's
    // brightness.
    const auto onOther = PX_Button::getFaceColour (other, true, 0.0f);
    EXPECT_EQ (onOther.getRed(), onOther.getGreen());
    EXPECT_EQ (onOther.getGreen(), onOther.getBlue());
    EXPECT_NEAR (onOther.getBrightness(), other.getBrightness(), 0.01f);

    // At fadeSteps the pad is at rest: same hue and saturation, half the brightness.
    const auto rest = PX_Button::getFaceColour (other, false, PX_Button::fadeSteps);
    EXPECT_NEAR (rest.getHue(), other.getHue(), 0.01f);
    EXPECT_NEAR (rest.getSaturation(), other.getSaturation(), 0.02f);
    EXPECT_NEAR (rest.getBrightness(), other.getBrightness() * 0.5f, 0.01f);

    // Half-way through the fade the colour is coming back.
    const auto half = PX_Button::getFaceColour (other, false, 5.0f);
    EXPECT_GT (half.getSaturation(), 0.0f);
    EXPECT_LT (half.getSaturation(), other.getSaturation());
}

TEST_F (PanelTest, NoticeShowsUntilAControllerIsFoundAndGoesWithoutReopeningThePanel)
{
    /** Notes what its window's last paint showed. */
    struct WatchedPanel : public PadmiraUI
    {
        using PadmiraUI::PadmiraUI;

        // Records, after each paint of the whole panel, whether the notice was drawn. The test
        // therefore sees what the window showed, not only the flag.
        void paintOverChildren (juce::Graphics& g) override
        {
            PadmiraUI::paintOverChildren (g);
            noticeInLastPaint = isShowingNotice();
            ++paints;
        }

        int paints = 0;
        bool noticeInLastPaint = false;
    };

    WatchedPanel panel (*processor);
    // The notice's left edge at its vertical centre lies on its outline, which is drawn in the
    // text colour. Alpha is forced to 255 on both sides so only the RGB values are compared.
    const auto area = PadmiraUI::getNoticeArea (panel.getWidth(), panel.getHeight());
    const auto outline = panel.findColour (StyleSheet::textColourId).withAlpha ((juce::uint8) 255);
    const auto outlinePixel = [&] { return panel.createComponentSnapshot (panel.getLocalBounds()).getPixelAt (area.getX(), area.getCentreY()).withAlpha ((juce::uint8) 255); };

    // No controller output is open at the start, so the notice shows before any paint.
    EXPECT_TRUE (panel.isShowingNotice());
    EXPECT_EQ (outlinePixel(), outline);

    panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel.setVisible (true);
    // Waits for a real paint of the window that included the notice.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.paints > 0 && panel.noticeInLastPaint; }, 5000));

    // The controller is plugged in: the device watch finds it and tells the panel, which
    // repaints without the notice.
    midiDevices.setOutputs ({ juce::MidiDeviceInfo ("Launchpad X", "id:lpx") });
    midiDevices.setInputs ({ juce::MidiDeviceInfo ("Launchpad X", "id:lpx-in") });
    // Waits both for the processor to open the controller output and for a paint without the
    // notice, with the same panel left open.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->isControllerOutputOpen() && ! panel.noticeInLastPaint; }, 5000));
    // Without the notice, the outline pixel shows another colour.
    EXPECT_NE (outlinePixel(), outline);

    // Unplugged again: the notice is back.
    midiDevices.setOutputs ({});
    midiDevices.setInputs ({});
    // Removing the devices closes the output, and the same panel paints the notice again.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor->isControllerOutputOpen() && panel.noticeInLastPaint; }, 5000));

    panel.removeFromDesktop();
}

//==============================================================================
TEST_F (PanelTest, WritesASnapshotOfThePanelInTheDarkScheme)
{
    // The panel is never put on the desktop, because createComponentSnapshot paints it directly.
    const auto panel = openPanel();

    // Two pads held, so the snapshot shows the flash beside the resting colours.
    for (auto pad : { 27, 56 })
        processor->padParams[pad]->setNormalisedValue (1.0, 0.0);

    // The pads' colours arrive on the message thread.
    settle();
    // Scale 1.0 gives one image pixel per panel pixel, so the pixel positions below match the
    // layout.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);

    const auto readBack = writeSnapshot (image, "padmira-panel-dark.png");
    ASSERT_TRUE (readBack.isValid());
    // The image read back is the panel's full default size.
    EXPECT_EQ (readBack.getBounds(), juce::Rectangle<int> (0, 0, 550, 570));

    // The held root pad (56) is white near its centre (above its label); a resting pad is not.
    const auto faceOf = [&] (int pad) { return readBack.getPixelAt (55 * (pad % 8 + 1) + 27, 20 + 55 * (pad / 8 + 1) + 14); };
    // Pad 56 plays the root 48, so its flash is white. Pad 0 rests at half its colour's
    // brightness.
    EXPECT_GT (faceOf (56).getBrightness(), 0.8f);
    EXPECT_LT (faceOf (56).getSaturation(), 0.05f);
    EXPECT_LT (faceOf (0).getBrightness(), 0.5f);

    // Releases both pads so the processor is not left with them held.
    for (auto pad : { 27, 56 })
        processor->padParams[pad]->setNormalisedValue (0.0, 0.0);
}
