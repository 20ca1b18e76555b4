/*
 * Tests the preset chooser box: how it builds its popup menu from the processor's program names
 * and pack folders, how choosing from the menu or the arrows loads a program and changes the pads'
 * notes, and how the chooser, the editor and the host follow program changes. The helpers in the
 * anonymous namespace turn a menu into text rows or a flat list of items, and they send keys and
 * clicks straight to components. ChooserTest writes presets to disk through PresetTest, puts a
 * chooser on the desktop and opens its menu. Its TearDown closes any menu still open before the
 * base teardown runs.
 */
#include "core/PresetTesting.h"
#include "support/DesktopComponents.h"
#include "support/DesktopNotices.h"
#include "support/RealPointer.h"
#include "ui/support/EditorTesting.h"
#include "screens/PresetsComboBox.h"
#include "support/Snapshots.h"
#include "ui/AP_Editor.h"
#include "ui/StyleSheet.h"

#include <thread>

namespace
{
    /** One menu row as text: "Pack/Name #id", with " ticked" and " disabled" where they apply;
        sub-menu headers as "[Pack]" with " icon" when they carry one.
    */
    void describe (const juce::PopupMenu& menu, const juce::String& path, juce::StringArray& rows)
    {
        // This iterator walks only the top level. The recursion below adds sub-menus by hand so
        // that the path prefix builds up: sub-menu "Keys" holding "Lead" with ID 3 gives the rows
        // "[Keys] icon" and then "Keys/Lead #3".
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        {
            const auto& item = items.getItem();
            juce::String row;

            // Header rows carry neither the path nor an ID, so a nested header shows only its own
            // text.
            if (item.subMenu != nullptr)
                row << "[" << item.text << "]" << (item.image != nullptr ? " icon" : "");
            else
                row << path << item.text << " #" << item.itemID << (item.isTicked ? " ticked" : "");

            // Headers can also be marked as disabled, for example a pack that holds no usable
            // file.
            if (! item.isEnabled)
                row << " disabled";

            rows.add (row);

            // The header row is added first, so each header comes just before its own rows.
            if (item.subMenu != nullptr)
                describe (*item.subMenu, path + item.text + "/", rows);
        }
    }

    juce::StringArray rowsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray rows;
        // Starting with an empty path gives top-level items no prefix.
        describe (menu, {}, rows);
        return rows;
    }

    juce::Array<juce::PopupMenu::Item> flatItems (const juce::PopupMenu& menu)
    {
        juce::Array<juce::PopupMenu::Item> items;

        // With its second argument true, the iterator also descends into sub-menus. Headers are
        // skipped, so only choosable leaves remain, in menu order.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().subMenu == nullptr)
                items.add (it.getItem());

        return items;
    }

    int openMenus()
    {
        // Open popup menus count as modal components, but so does any other modal component on
        // screen.
        return juce::ModalComponentManager::getInstance()->getNumModalComponents();
    }

    void press (juce::Component& target, int keyCode)
    {
        // This calls keyPressed directly, skipping focus and normal key dispatch. Whether the key
        // was handled is ignored.
        target.keyPressed (juce::KeyPress (keyCode));
    }

    juce::MouseEvent clickOn (juce::Component& c)
    {
        // The click lands at (5, 5) in c's own coordinates, with c as both event and origin
        // component and a click count of one.
        const juce::Point<float> p (5.0f, 5.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, p, now, 1, false);
    }
}

/** The instrument with presets on disk, and its chooser on the desktop. */
class ChooserTest : public PresetTest
{
protected:
    void TearDown() override
    {
        // Any menu left open is dismissed, and the test waits until no modal component remains, so
        // no menu window outlives the test.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessagesUntil ([] { return openMenus() == 0; }, 2000);
        PresetTest::TearDown();
    }

    /** A loadable preset in a pack folder (or loose for an empty pack). */
    void writePreset (const juce::String& pack, const juce::String& name, int scale = 1453, int base = 50)
    {
        // An empty pack puts the file loose in the preset folder. Its "pack" attribute is still
        // written, but empty.
        const auto dir = pack.isEmpty() ? folder() : folder().getChildFile (pack);
        writeLoadablePreset (dir.getChildFile (name + ".fx"), scale, base, attributes ({ { "pack", pack.toRawUTF8() } }));
    }

    std::unique_ptr<PresetsComboBox> makeChooserOnDesktop()
    {
        // The caller owns the chooser. It sits in a temporary desktop window at (100, 100), 100
        // wide and 18 high.
        auto chooser = std::make_unique<PresetsComboBox> (processor.get());
        chooser->setBounds (100, 100, 100, 18);
        chooser->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        chooser->setVisible (true);
        return chooser;
    }

    /** Opens the chooser's menu as a click does and waits until it is on the desktop. */
    static void openMenu (PresetsComboBox& chooser)
    {
        // The menu opens asynchronously, so the test waits both for a modal component and for a
        // menu window on the desktop.
        chooser.mouseDown (clickOn (chooser));
        ASSERT_TRUE (pumpMessagesUntil ([] { return openMenus() > 0 && ! menuWindowsOnDesktop().isEmpty(); }));
    }

    // The second argument of indexOf ignores case, so "LEAD" finds "Lead". A missing name gives
    // -1.
    int indexOf (const juce::String& name) const { return processor->getProgramNames().indexOf (name, true); }
};

//==============================================================================
TEST_F (ChooserTest, WithoutPackFoldersEveryProgramIsListedOnceInProgramOrder)
{
    // The files are written in a different order from the one the chooser is checked against. The
    // expected rows come from getProgramNames, so the menu must follow the processor's order.
    for (auto* name : { "Bass", "Arp", "Chords" })
        writePreset ({}, name);

    scanAndWait();
    loadProgram ("Bass");

    PresetsComboBox chooser (processor.get());
    const auto names = processor->getProgramNames();
    ASSERT_EQ (names.size(), 3);

    juce::StringArray expected;
    // Each item ID is the program index plus one: the third program is "#3", and only the loaded
    // "Bass" is ticked.
    for (int i = 0; i < names.size(); ++i)
        expected.add (names[i] + " #" + juce::String (i + 1) + (names[i] == "Bass" ? " ticked" : ""));

    EXPECT_EQ (rowsOf (chooser.getMenu()).joinIntoString (" | "), expected.joinIntoString (" | "));

    const auto items = flatItems (chooser.getMenu());
    // Each item's colour is the base colour with its hue turned by i/500; for example, the third
    // item is turned by 0.004.
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ (items[i].colour, juce::Colours::lightblue.withRotatedHue ((float) i / 500.0f)) << i;
}

TEST_F (ChooserTest, PackFoldersGiveOneSubMenuEachWithNoPackLast)
{
    // Pack folders are enabled before the scan, so the scan records each file's pack.
    processor->packFoldersEnabled = true;

    writePreset ("Keys", "Lead");
    writePreset ("Keys", "Rhodes");
    // "LEAD" matches Keys' "Lead" when case is ignored. Its row therefore carries Lead's ID
    // instead of one of its own.
    writePreset ("Pads", "LEAD"); // another case of a name Keys holds
    writePreset ("Pads", "Soft");
    writePreset ({}, "Loose");
    // An empty folder gets no row, as the expected list below shows.
    folder().getChildFile ("Empty").createDirectory();
    scanAndWait();
    loadProgram ("Soft");
    // Waiting for the scan to end and running the posted messages lets the load settle before more
    // files are written.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isScanningPresets(); }));
    runPostedMessages();

    // Files the processor has not scanned yet are left out; a pack of only such files is shown
    // but cannot be opened.
    writePreset ("Unscanned", "Later");
    // These two files arrive after the scan, so they are not among the program names.
    writePreset ("Keys", "New");

    PresetsComboBox chooser (processor.get());
    const auto lead = juce::String (indexOf ("Lead") + 1), soft = juce::String (indexOf ("Soft") + 1);

    // Packs appear in name order with "No Pack" last. Only Soft, the loaded program, is ticked.
    // "Unscanned" holds no scanned file, so its header is disabled.
    const juce::StringArray expected { "[Keys] icon",
                                       "Keys/Lead #" + lead,
                                       "Keys/Rhodes #" + juce::String (indexOf ("Rhodes") + 1),
                                       "[Pads] icon",
                                       "Pads/LEAD #" + lead,
                                       "Pads/Soft #" + soft + " ticked",
                                       "[Unscanned] icon disabled",
                                       "[No Pack] icon",
                                       "No Pack/Loose #" + juce::String (indexOf ("Loose") + 1) };
    EXPECT_EQ (rowsOf (chooser.getMenu()).joinIntoString (" | "), expected.joinIntoString (" | "));

    // The colour steps count the files of each pack, the left-out "New" too.
    const auto items = flatItems (chooser.getMenu());
    // There are five leaves: Lead, Rhodes, LEAD, Soft and Loose.
    ASSERT_EQ (items.size(), 5);
    EXPECT_EQ (items[1].colour, juce::Colours::lightblue.withRotatedHue (0.02f));
    // items[2] is the first row of Pads and has the plain base colour, so the colour steps start
    // again in each pack.
    EXPECT_EQ (items[2].colour, juce::Colours::lightblue);
}

TEST_F (ChooserTest, NamesWithoutTextAndDuplicateNamesPointAtTheFirstProgramOfThatName)
{
    struct Case
    {
        const char* what;
        juce::StringArray names;
        // Each pack is a folder name with its file names; an empty folder name stands for the
        // loose files.
        std::vector<PresetsComboBox::PackFiles> packs;
        juce::StringArray rows;
    };

    // With 2 as the third argument, only the "Pad" row, the third name, is ticked. In the flat
    // cases the third name is a duplicate whose row points at #1, so nothing is ticked. Empty
    // names show as "- unnamed -". Packs with only loose files fall back to a flat menu. An empty
    // loose pack adds no "No Pack" row. A pack whose files match no program is listed but
    // disabled.
    const Case cases[] {
        { "flat, exact duplicates", { "A", "B", "A", "a" }, {}, { "A #1", "B #2", "A #1", "a #4" } },
        { "flat, empty names", { "", "B", "" }, {}, { "- unnamed - #1", "B #2", "- unnamed - #1" } },
        { "flat, nothing at all", {}, {}, {} },
        { "only loose files: flat", { "A" }, { { {}, { "A" } } }, { "A #1" } },
        { "packs, case ignored", { "Lead", "lead", "Pad" }, { { "P1", { "LEAD" } }, { "P2", { "lead", "Pad" } }, { {}, {} } }, { "[P1]", "P1/LEAD #1", "[P2]", "P2/lead #1", "P2/Pad #3 ticked" } },
        { "packs, unknown and empty files", { "A" }, { { "P1", { "", "Ghost" } }, { {}, { "A" } } }, { "[P1] disabled", "[No Pack]", "No Pack/A #1" } },
    };

    for (const auto& c : cases)
    {
        juce::PopupMenu menu;
        PresetsComboBox::fillMenu (menu, c.names, 2, c.packs, nullptr);
        EXPECT_EQ (rowsOf (menu), c.rows) << c.what;
    }
}

//==============================================================================
TEST_F (ChooserTest, ChoosingAPresetLoadsItsProgramAndThePadsPlayItsScale)
{
    writePreset ({}, "Major", 2741, 48);
    writePreset ({}, "Minor", 1453, 50);
    writePreset ({}, "Penta", 661, 43);
    scanAndWait();
    loadProgram ("Major");

    auto chooser = makeChooserOnDesktop();
    // HostListener counts the program changes the processor reports to its listeners.
    HostListener host;
    processor->addListener (&host);

    // Dismissing changes nothing.
    openMenu (*chooser);
    // Escape goes to the newest menu window, which is the one the chooser just opened.
    press (*menuWindowsOnDesktop().getLast(), juce::KeyPress::escapeKey);
    ASSERT_TRUE (pumpMessagesUntil ([] { return openMenus() == 0; }));
    // The extra 50 ms of message pumping gives a late load time to show up before the program is
    // checked.
    pumpMessagesFor (50);
    EXPECT_EQ (processor->getCurrentProgram(), indexOf ("Major"));

    // The menu lists the programs in order: two steps down is the third.
    const auto wanted = processor->getProgramNames()[2];
    openMenu (*chooser);
    auto& window = *menuWindowsOnDesktop().getLast();
    press (window, juce::KeyPress::downKey);
    press (window, juce::KeyPress::downKey);
    press (window, juce::KeyPress::downKey);
    press (window, juce::KeyPress::returnKey);

    // Loading is asynchronous. The test waits until the chosen program is current and its load has
    // finished.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getCurrentProgram() == indexOf (wanted) && ! processor->isLoading(); }));
    runPostedMessages();
    processor->removeListener (&host);

    // Each preset maps to its scale mask and base note, as written above.
    const std::map<juce::String, std::pair<int, int>> scales { { "Major", { 2741, 48 } }, { "Minor", { 1453, 50 } }, { "Penta", { 661, 43 } } };
    const auto [mask, base] = scales.at (wanted);

    // All 64 pads must match the static note formula for the chosen preset's mask and base.
    for (int pad = 0; pad < 64; ++pad)
        ASSERT_EQ (processor->getNoteForPad (pad), Padmira_AP::getNoteForPad (pad, mask, base)) << wanted << ", pad " << pad;

    // A choice made in the chooser is reported to the host, unlike the host's own choice in a
    // later test.
    EXPECT_GE (host.programChanges.load(), 1) << "the host hears of the new program";

    // The chooser heard it too: its rebuilt menu ticks the loaded program.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rowsOf (chooser->getMenu()).contains (wanted + " #" + juce::String (indexOf (wanted) + 1) + " ticked"); }));
}

// A processor as a plug-in host or the standalone program makes it, with three presets on disk and
// one that cannot be read: from the start, after a program change, after the unreadable one was
// chosen, after "no program" and after a host state of no preset, the chooser names and ticks
// only the preset that is loaded, and the pads play that preset's layout.
TEST_F (ChooserTest, TheChooserNamesAndTicksOnlyThePresetThatIsLoaded)
{
    // Each name maps to a scale mask and base note, so a check can tell which preset the pads
    // play.
    const std::map<juce::String, std::pair<int, int>> layouts { { "Alpha", { 1453, 50 } }, { "Bravo", { 4095, 52 } }, { "Charlie", { 661, 43 } } };

    for (const auto& [name, layout] : layouts)
        writePreset ({}, name, layout.first, layout.second);

    // This file's state cannot be loaded, so choosing it must fail and leave the previous preset
    // in place.
    writePresetFile (folder().getChildFile ("Broken.fx"), attributes ({ { "name", "Broken" }, { "state", "01 02 03" } }));

    // The project state comes from a separate instance with its own scale. It is renamed
    // "project", a name no preset has, so loading it leaves no preset loaded.
    juce::MemoryBlock projectState;
    {
        Padmira_AP source;
        source.setScale (2773, 45);
        source.getStateInformation (projectState);
        auto xml = juce::AudioProcessor::getXmlFromBinary (projectState.getData(), (int) projectState.getSize());
        xml->setAttribute ("name", "project");
        xml->setAttribute ("preset_name", "project");
        juce::AudioProcessor::copyXmlToBinary (*xml, projectState);
    }

    // The same steps run once as a VST3 plug-in and once as the standalone program.
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));

        // A fresh instance, made with the presets already on disk.
        processor = nullptr;
        // setTypeOfNextNewPlugin affects the next processor made. It is reset to Undefined
        // straight after, so later instances are not affected.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        processor = std::make_unique<PresetProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->finishCreation();
        // All four files count as programs, the unreadable one included, before the scan wait
        // below.
        ASSERT_EQ (processor->getNumPrograms(), 4);
        waitForScan();

        auto chooser = makeChooserOnDesktop();

        // The chooser's shown text, its single ticked row and the pads' scale must all agree with
        // the preset that is loaded. When no preset is loaded, the text must read notLoadedText
        // and no row may be ticked.
        const auto check = [&] (const juce::String& step) {
            SCOPED_TRACE (step);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
            runPostedMessages();

            const auto loaded = processor->getCurrentPresetIndex();
            const auto loadedName = loaded >= 0 ? processor->getProgramNames()[loaded] : juce::String();
            // The menu is rebuilt here so that the rows reflect the state after the step just
            // taken.
            chooser->buildPresetMenu();

            juce::StringArray ticked;
            for (const auto& row : rowsOf (chooser->getMenu()))
                if (row.endsWith (" ticked"))
                    ticked.add (row);

            EXPECT_EQ (chooser->getShownText(), loaded >= 0 ? loadedName : juce::String (PresetsComboBox::notLoadedText));
            EXPECT_EQ (ticked.joinIntoString (" | "), loaded >= 0 ? loadedName + " #" + juce::String (loaded + 1) + " ticked" : juce::String());

            // Broken and "no preset" are not in the layout map, so the scale check is skipped for
            // them.
            if (const auto found = layouts.find (loadedName); found != layouts.end())
            {
                EXPECT_EQ (processor->scaleMask.load(), found->second.first) << loadedName;
                EXPECT_EQ (processor->baseNote.load(), found->second.second) << loadedName;
            }

            // A save holds what plays, under the loaded preset's name (none after "no program").
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            const auto saved = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            ASSERT_NE (saved, nullptr);
            const auto* player = saved->getChildByName (Padmira_AP::stateChildName);
            ASSERT_NE (player, nullptr);
            EXPECT_EQ (player->getIntAttribute ("scale"), processor->scaleMask.load());
            EXPECT_EQ (player->getIntAttribute ("baseNote"), processor->baseNote.load());

            // The saved name is checked only while a preset is loaded.
            if (loaded >= 0)
            {
                EXPECT_EQ (saved->getStringAttribute ("name"), loadedName);
            }
        };

        check ("a fresh instance");

        processor->setCurrentProgram (indexOf ("Bravo"));
        check ("a program chosen");

        // chooseProgram reports false for the unreadable file, and the current preset name stays
        // "Bravo".
        EXPECT_FALSE (processor->chooseProgram (indexOf ("Broken")));
        EXPECT_EQ (processor->getCurrentPresetName(), "Bravo");
        check ("an unreadable preset chosen");

        // A program index of -1 means no program, which clears the current preset name.
        processor->setCurrentProgram (-1);
        check ("no program chosen");
        EXPECT_EQ (processor->getCurrentPresetName(), "");

        processor->setCurrentProgram (indexOf ("Charlie"));
        check ("a program chosen after none");

        processor->setStateInformation (projectState.getData(), (int) projectState.getSize());
        check ("a host state of no preset");

        // The chooser is released before the next pass replaces the processor it points at.
        chooser = nullptr;
        closeNotices();
    }
}

TEST_F (ChooserTest, ChoosingFromAPackSubMenuLoadsThatPackedPreset)
{
    processor->packFoldersEnabled = true;
    writePreset ("Keys", "Lead", 2741, 48);
    writePreset ("Pads", "Soft", 1453, 50);
    scanAndWait();

    auto chooser = makeChooserOnDesktop();
    openMenu (*chooser);

    // Two downs reach the "Pads" header, after "Keys". Right opens its sub-menu in a second
    // window, and Return chooses its first row, "Soft".
    auto& top = *menuWindowsOnDesktop().getLast();
    press (top, juce::KeyPress::downKey);
    press (top, juce::KeyPress::downKey); // "Pads"
    press (top, juce::KeyPress::rightKey);
    ASSERT_TRUE (pumpMessagesUntil ([] { return menuWindowsOnDesktop().size() == 2; }));
    press (*menuWindowsOnDesktop().getLast(), juce::KeyPress::returnKey);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getCurrentProgram() == indexOf ("Soft") && ! processor->isLoading(); }));
    runPostedMessages();
    // Pad 9 checks that Soft's scale, 1453 with base 50, is now in use.
    EXPECT_EQ (processor->getNoteForPad (9), Padmira_AP::getNoteForPad (9, 1453, 50));
}

TEST_F (ChooserTest, AChooserWithoutProcessorShowsNothingToChooseAndKeepsItsShape)
{
    // A chooser may be built without a processor. It then has an empty menu, and choosing an ID
    // does nothing.
    PresetsComboBox chooser (nullptr);
    EXPECT_EQ (chooser.getMenu().getNumItems(), 0);
    chooser.menuItemChosen (3); // nothing to tell

    // The height is held to at most half the width: 60 wide allows 30, while 18 against a width of
    // 100 is kept.
    chooser.setSize (60, 40);
    EXPECT_EQ (chooser.getHeight(), 30) << "at most half as high as wide";
    chooser.setSize (100, 18);
    EXPECT_EQ (chooser.getHeight(), 18);

    // No program: the box still writes something (its "- not loaded -") over its fill.
    const auto image = chooser.createComponentSnapshot (chooser.getLocalBounds());
    const auto fill = chooser.findColour (StyleSheet::deepestBackgroundColourId);
    int textPixels = 0;

    // In the text area, x from 6 to 59 and y from 4 to 13, pixels whose brightness differs from
    // the fill by more than 0.3 are counted as text.
    for (int y = 4; y < 14; ++y)
        for (int x = 6; x < 60; ++x)
            if (std::abs (image.getPixelAt (x, y).getBrightness() - fill.getBrightness()) > 0.3f)
                ++textPixels;

    EXPECT_GT (textPixels, 20);
}

TEST_F (ChooserTest, AThousandPresetsInFiftyPacksOpenWithoutHanging)
{
    processor->packFoldersEnabled = true;

    // One state for all: making one is the slow part of writing a preset.
    const auto state = stateText (1453, 50);

    for (int i = 0; i < 1000; ++i)
    {
        // i % 50 spreads the 1000 presets as 20 into each of 50 packs.
        const auto pack = "Pack " + juce::String (i % 50);
        writePresetFile (folder().getChildFile (pack).getChildFile ("Preset " + juce::String (i) + ".fx"),
                         attributes ({ { "pack", pack.toRawUTF8() }, { "state", state.toRawUTF8() } }));
    }

    scanAndWait();
    ASSERT_EQ (processor->getProgramNames().size(), 1000);

    auto chooser = makeChooserOnDesktop();
    openMenu (*chooser);

    const auto items = flatItems (chooser->getMenu());
    EXPECT_EQ (items.size(), 1000);
    // The top level holds just the 50 pack sub-menus, since there are no loose files.
    EXPECT_EQ (chooser->getMenu().getNumItems(), 50) << "one sub-menu per pack, the loose files none";

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([] { return openMenus() == 0; }));
}

//==============================================================================
// The host is never told of a program it chose itself, but the plug-in's own chooser and editor
// follow it at once, whichever thread the host chose it on: the chooser's menu ticks it (the
// chooser has rebuilt and repainted), and the editor's automation panel is pointed at the
// processor again.
TEST_F (ChooserTest, TheChooserAndTheEditorFollowAProgramTheHostChose)
{
    writePreset ({}, "Alpha", 1453, 50);
    writePreset ({}, "Beta", 4095, 52);
    scanAndWait();

    // CountingEditor raises this counter on each refresh, so a rise shows that the automation
    // panel was pointed at the processor again.
    std::atomic<int> refreshes { 0 };
    auto editor = std::make_unique<CountingEditor> (processor.get(), refreshes);
    auto chooser = makeChooserOnDesktop();
    HostListener host;
    processor->addListener (&host);

    const auto tickedRows = [&] {
        juce::StringArray ticked;

        for (const auto& row : rowsOf (chooser->getMenu()))
            if (row.endsWith (" ticked"))
                ticked.add (row);

        return ticked.joinIntoString (" | ");
    };

    // Each pass sets both programs, first from the message thread and then from another thread.
    for (const auto onHostThread : { false, true })
    {
        for (const auto* name : { "Beta", "Alpha" })
        {
            SCOPED_TRACE (juce::String (name) + (onHostThread ? ", on a host thread" : ", on the message thread"));
            const auto index = indexOf (name);
            const auto refreshesBefore = refreshes.load();

            // The thread is joined, so the call is over before the test waits for the chooser and
            // editor to follow.
            if (onHostThread)
                std::thread ([&] { processor->setCurrentProgram (index); }).join();
            else
                processor->setCurrentProgram (index);

            const auto expected = juce::String (name) + " #" + juce::String (index + 1) + " ticked";
            EXPECT_TRUE (pumpMessagesUntil ([&] { return tickedRows() == expected; })) << tickedRows();
            EXPECT_EQ (chooser->getShownText(), name);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return refreshes.load() > refreshesBefore; })) << "the automation panel was not pointed anew";

            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
            runPostedMessages();
        }
    }

    // Both passes set the program the way a host does, and the listener hears no program change in
    // either.
    EXPECT_EQ (host.programChanges.load(), 0) << "the host is not told of its own choice";
    processor->removeListener (&host);
}

TEST_F (ChooserTest, TheEditorKeepsItsChooserInTheTopBar)
{
    writePreset ({}, "Bass");
    scanAndWait();

    // The editor gets a new empty panel component along with the processor.
    auto editor = std::make_unique<AP_Editor> (new juce::Component(), processor.get());
    auto& chooser = editor->getPresetsBox();
    EXPECT_EQ (chooser.getParentComponent(), editor.get());
    EXPECT_TRUE (chooser.isVisible());
    EXPECT_EQ (chooser.getBounds(), juce::Rectangle<int> (22, 4, 100, 18));
    // The chooser's bounds equal the top-bar layout computed for the editor's width: (22, 4), 100
    // by 18.
    EXPECT_EQ (AP_Editor::layOutTopBar (editor->getWidth()).presets, chooser.getBounds());
    EXPECT_EQ (rowsOf (chooser.getMenu()), juce::StringArray ({ "Bass #1" }));
}

TEST_F (ChooserTest, TheArrowsStepPastAnUnreadablePresetAfterSayingSoOnce)
{
    // Real pointer clicks need XTest. Without it, the test is skipped.
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    writePreset ({}, "Alpha");
    writePresetFile (folder().getChildFile ("Broken.fx"), attributes ({ { "name", "Broken" }, { "state", "01 02 03" } }));
    writePreset ({}, "Charlie");
    scanAndWait();
    // The unreadable preset sits between Alpha and Charlie, so each arrow meets it from one side.
    ASSERT_EQ (processor->getProgramNames(), juce::StringArray ({ "Alpha", "Broken", "Charlie" }));

    auto* panel = new juce::Component();
    panel->setSize (600, 400);
    auto editor = std::make_unique<AP_Editor> (panel, processor.get());
    showWithFocus (*editor);

    // The lambda clicks an arrow and waits until the expected preset is loaded. It returns the
    // notices shown since the mark. If the expected preset is not reached, it returns where the
    // processor ended up, along with the notices.
    const auto press = [&] (juce::Button& arrow, const juce::String& expected) {
        markNotices();
        EXPECT_TRUE (RealPointer::click (arrow));
        const auto loaded = pumpMessagesUntil ([&] { return ! processor->isLoading() && processor->getCurrentPresetIndex() == indexOf (expected); });
        runPostedMessages();
        const auto shown = noticesShownSinceMark().joinIntoString (" | ");
        return loaded ? shown : "at " + processor->getProgramName (processor->getCurrentProgram()) + ", told: " + shown;
    };

    struct Case
    {
        const char* from; // empty: nothing loaded
        bool next;
    };

    // From no preset, the arrows go to the first and the last, both readable here.
    for (const auto& c : { Case { "Alpha", true }, Case { "Charlie", false }, Case { "", true }, Case { "", false } })
    {
        const juce::String from (c.from);

        if (from.isNotEmpty())
            loadProgram (from);
        else
            processor->setCurrentProgram (-1);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
        auto& arrow = c.next ? editor->getNextButton() : editor->getPreviousButton();
        const auto what = (from.isNotEmpty() ? from : juce::String ("nothing loaded")) + (c.next ? ", >" : ", <");

        // From no preset, the next arrow loads the first preset and the previous arrow loads the
        // last, with no notice.
        if (from.isEmpty())
        {
            EXPECT_EQ (press (arrow, c.next ? "Alpha" : "Charlie"), "") << what;
            continue;
        }

        const auto current = processor->getCurrentPresetIndex();
        // The first press reaches Broken. It shows one notice and stays on the preset it started
        // from.
        EXPECT_EQ (press (arrow, from), "Could not read the preset file Broken.fx") << what;
        EXPECT_EQ (processor->getCurrentPresetIndex(), current) << what;
        // A second press of the same arrow moves past Broken with no further notice.
        EXPECT_EQ (press (arrow, c.next ? "Charlie" : "Alpha"), "") << what << ": the same arrow goes on past it";
        closeNoticesOnDesktop();
    }
}

TEST_F (ChooserTest, WritesTheOpenMenuInADarkAndALightScheme)
{
    processor->packFoldersEnabled = true;

    for (auto* name : { "Arp", "Bells", "Choir" })
        writePreset ("Keys", name);

    writePreset ("Pads", "Soft");
    writePreset ({}, "Loose");
    scanAndWait();
    loadProgram ("Bells");

    auto* sheet = StyleSheet::getDefault();
    ASSERT_NE (sheet, nullptr);

    for (auto light : { false, true })
    {
        // Each pass sets the default base colour with a dark scheme first, then a light one.
        sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), light, 0.0f);
        auto chooser = makeChooserOnDesktop();
        // The look-and-feel change makes the new chooser pick up the scheme's colours before its
        // menu opens.
        chooser->sendLookAndFeelChange();
        openMenu (*chooser);

        auto& top = *menuWindowsOnDesktop().getLast();
        // One down and then right opens the first pack, "Keys", in a second window.
        press (top, juce::KeyPress::downKey);
        press (top, juce::KeyPress::rightKey);
        ASSERT_TRUE (pumpMessagesUntil ([] { return menuWindowsOnDesktop().size() == 2; }));

        // The open menu beside the box, as the user sees them.
        const auto box = chooser->createComponentSnapshot (chooser->getLocalBounds());
        const auto menu = top.createComponentSnapshot (top.getLocalBounds());
        const auto sub = menuWindowsOnDesktop().getLast()->createComponentSnapshot (menuWindowsOnDesktop().getLast()->getLocalBounds());

        // The picture is the box on top, with the menu below it and the sub-menu to the right of
        // the menu.
        juce::Image sheetImage (juce::Image::ARGB, juce::jmax (box.getWidth(), menu.getWidth() + sub.getWidth()),
                                box.getHeight() + juce::jmax (menu.getHeight(), sub.getHeight()), true);
        {
            juce::Graphics g (sheetImage);
            g.drawImageAt (box, 0, 0);
            g.drawImageAt (menu, 0, box.getHeight());
            g.drawImageAt (sub, menu.getWidth(), box.getHeight());
        }

        // The returned image is the one read back from the written file, so a valid image means
        // the PNG was written and can be read.
        const auto readBack = writeSnapshot (sheetImage, light ? "preset-chooser-light.png" : "preset-chooser-dark.png");
        EXPECT_TRUE (readBack.isValid());

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpMessagesUntil ([] { return openMenus() == 0; }));
    }

    // The dark scheme is restored, so later tests start from the default colours.
    sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);
}
