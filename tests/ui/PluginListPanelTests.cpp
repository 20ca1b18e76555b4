/*
 * Tests of the plug-in list panel. Each test fills the fixture's known() list and blacklist, opens
 * panels with openPanel, then inspects table rows, cell text, painted cell colours, menus, key and
 * file-drop handling, and what is saved to MySharedData::pluginListFile(). Window deletion, header
 * sorting, saving and alerts take effect on later messages, so those checks pump messages until a
 * condition holds or for a fixed time. describedPlugin builds descriptions whose every field
 * follows from the name, and redShareOfCell measures how red a painted cell is.
 */
#include "library/PluginListTesting.h"
#include "platform/ListedFileName.h"
#include "support/NotUtf8Names.h"
#include "support/RecordingLauncher.h"

namespace
{
    // Every field comes from the name: "Bravo" gets an empty category so the placeholder text can
    // be checked, the descriptive name is the name plus " Deluxe", the maker is "Maker " plus the
    // name, and uniqueId is the name's hash.
    juce::PluginDescription describedPlugin (const juce::String& name, const juce::String& file, const juce::String& format = "VST3")
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = name + " Deluxe";
        d.pluginFormatName = format;
        d.category = name == "Bravo" ? "" : "Fx";
        d.manufacturerName = "Maker " + name;
        d.version = "1.0";
        d.fileOrIdentifier = file;
        d.uniqueId = name.hashCode();
        return d;
    }

    // Precondition: the table's model must be a VW_PluginListPanel::TableModel. Otherwise the
    // dynamic_cast gives null and it is dereferenced.
    VW_PluginListPanel::TableModel& modelOf (VW_PluginListPanel& panel)
    {
        return *dynamic_cast<VW_PluginListPanel::TableModel*> (panel.getTable().getModel());
    }

    /** The share of pure red among the drawn pixels of a cell painted on a transparent image. */
    float redShareOfCell (VW_PluginListPanel& panel, int row, int columnId)
    {
        // The image starts cleared to transparent, and the Graphics is scoped so its drawing is
        // finished before the pixels are read.
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        {
            juce::Graphics g (image);
            modelOf (panel).paintCell (g, row, columnId, 200, 20, false);
        }

        // Only pixels with alpha above 200 count as drawn. Red means R above 240 with G and B
        // below 20, so anti-aliased edges don't count either way.
        int drawn = 0, red = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 200)
                {
                    ++drawn;
                    red += (c.getRed() > 240 && c.getGreen() < 20 && c.getBlue() < 20) ? 1 : 0;
                }

        // -1 marks a cell that drew nothing. For example, 48 red pixels out of 50 drawn give 0.96.
        return drawn == 0 ? -1.0f : (float) red / (float) drawn;
    }
} // namespace

using PluginListPanel = PluginListTest;

// Two runs of the command must give two distinct windows, each 400 x 600, visible, always on top
// and with a temporary peer. Done deletes its window on a later message, so the SafePointer is
// polled until it turns null, leaving one panel on the desktop.
TEST_F (PluginListPanel, EachRunOfTheCommandOpensAnotherTemporaryWindowThatDoneDeletes)
{
    auto& first = openPanel();
    auto& second = openPanel();

    EXPECT_NE (&first, &second);

    for (auto* panel : { &first, &second })
    {
        EXPECT_EQ (panel->getWidth(), 400);
        EXPECT_EQ (panel->getHeight(), 600);
        EXPECT_TRUE (panel->isVisible());
        EXPECT_TRUE (panel->isAlwaysOnTop());
        ASSERT_NE (panel->getPeer(), nullptr);
        EXPECT_NE (panel->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary, 0);
    }

    juce::Component::SafePointer<VW_PluginListPanel> safeFirst (&first);
    first.getDoneButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return safeFirst == nullptr; }));
    EXPECT_EQ (panelsOnDesktop().size(), 1);
}

// The windows show the shared data's list and settings: open ones go with it, closed ones are
// already gone.
TEST_F (PluginListPanel, OpenWindowsGoWithTheSharedDataTheyShow)
{
    auto& first = openPanel();
    openPanel();
    openPanel();

    juce::Component::SafePointer<VW_PluginListPanel> safeFirst (&first);
    first.getDoneButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return safeFirst == nullptr; }));
    ASSERT_EQ (panelsOnDesktop().size(), 2);

    // Resetting the shared data must remove the two remaining windows at once, with no messages
    // pumped.
    sharedData.reset();
    EXPECT_TRUE (panelsOnDesktop().isEmpty());
}

// With no rows, items that need a selection, and the VST3 removal, are disabled, while list-wide
// items stay enabled. A row menu for row 0 (which doesn't exist) or for -1 is empty.
TEST_F (PluginListPanel, AnEmptyListOffersNothingToRemoveOrShowAndNoRowMenu)
{
    auto& panel = openPanel();
    const auto menu = panel.createOptionsMenu();

    EXPECT_EQ (panel.getTable().getModel()->getNumRows(), 0);

    for (const auto* text : { "Remove selected plug-in from list", "Show folder containing selected plug-in", "Remove all VST3 plug-ins" })
    {
        const auto item = findItem (menu, text);
        ASSERT_TRUE (item.has_value()) << text;
        EXPECT_FALSE (item->isEnabled) << text;
    }

    for (const auto* text : { "Clear list", "Remove any plug-ins whose files no longer exist", "Scan for new or updated VST3 plug-ins" })
    {
        const auto item = findItem (menu, text);
        ASSERT_TRUE (item.has_value()) << text;
        EXPECT_TRUE (item->isEnabled) << text;
    }

    // No VST2 SDK: only VST3 is offered.
    EXPECT_FALSE (findItem (menu, "Scan for new or updated VST plug-ins").has_value());
    EXPECT_EQ (panel.createMenuForRow (0).getNumItems(), 0);
    EXPECT_EQ (panel.createMenuForRow (-1).getNumItems(), 0);
}

// Row 2 is the blacklisted file: column 1 shows its path, columns 2 and 4 are empty, column 5
// holds failedFileText, and a missing category shows "-".
TEST_F (PluginListPanel, RowsShowThePluginsThenTheFailedFilesInRed)
{
    known().addType (describedPlugin ("Bravo", "/nowhere/Bravo.vst3"));
    known().addType (describedPlugin ("Alpha", "/nowhere/Alpha.vst3"));
    known().addToBlacklist ("/nowhere/Broken.vst3");

    auto& panel = openPanel();
    auto& model = modelOf (panel);

    ASSERT_EQ (model.getNumRows(), 3);

    struct Cell
    {
        int row, column;
        const char* text;
    };

    // Sorted by name: Alpha, Bravo, then the failed file.
    for (const auto& cell : { Cell { 0, 1, "Alpha" }, Cell { 0, 2, "VST3" }, Cell { 0, 3, "Fx" }, Cell { 0, 4, "Maker Alpha" },
                              Cell { 0, 5, "Alpha Deluxe - 1.0" }, Cell { 1, 1, "Bravo" }, Cell { 1, 3, "-" },
                              Cell { 2, 1, "/nowhere/Broken.vst3" }, Cell { 2, 2, "" }, Cell { 2, 4, "" },
                              Cell { 2, 5, VW_PluginListPanel::failedFileText } })
        EXPECT_EQ (model.getCellText (cell.row, cell.column), cell.text) << "row " << cell.row << " column " << cell.column;

    // Cells of the failed row paint more than 90% pure red. A plug-in row paints none, and the
    // empty column 3 of the failed row paints nothing at all, hence -1.
    EXPECT_GT (redShareOfCell (panel, 2, 1), 0.9f);
    EXPECT_GT (redShareOfCell (panel, 2, 5), 0.9f);
    EXPECT_EQ (redShareOfCell (panel, 0, 1), 0.0f);
    EXPECT_EQ (redShareOfCell (panel, 2, 3), -1.0f) << "an empty cell draws nothing";
}

// Rows run Alpha, Bravo, Charlie, Failed1, Failed2. Selecting 0, 2 and 4 and pressing delete must
// leave only Bravo and Failed1, so plug-in rows and failed rows are both removed by row index.
TEST_F (PluginListPanel, DeleteKeyOnAMixedSelectionRemovesExactlyTheSelectedRows)
{
    for (const auto* name : { "Alpha", "Bravo", "Charlie" })
        known().addType (describedPlugin (name, juce::String ("/nowhere/") + name + ".vst3"));

    for (const auto* file : { "/nowhere/Failed1.vst3", "/nowhere/Failed2.vst3" })
        known().addToBlacklist (file);

    auto& panel = openPanel();
    juce::SparseSet<int> selection;

    // SparseSet ranges are half-open, so {row, row + 1} selects just that row.
    for (const auto row : { 0, 2, 4 })
        selection.addRange ({ row, row + 1 });

    panel.getTable().setSelectedRows (selection);
    // keyPressed must report that it handled the key; otherwise the remaining checks mean nothing.
    ASSERT_TRUE (panel.getTable().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));

    ASSERT_EQ (known().getNumTypes(), 1);
    EXPECT_EQ (known().getTypes()[0].name, "Bravo");
    EXPECT_EQ (known().getBlacklistedFiles(), juce::StringArray ("/nowhere/Failed1.vst3"));
    EXPECT_EQ (panel.getTable().getModel()->getNumRows(), 2);
    // The list file is written on a later message, so messages are pumped until it holds Failed1.
    // Only then is Charlie checked to be absent.
    EXPECT_TRUE (pumpMessagesUntil ([] { return MySharedData::pluginListFile().loadFileAsString().contains ("Failed1"); }));
    EXPECT_FALSE (MySharedData::pluginListFile().loadFileAsString().contains ("Charlie"));
}

TEST_F (PluginListPanel, RowMenuAndOptionsMenuRemoveOnlyWhatTheyName)
{
    // Alpha's file really exists, while Bravo's path does not, so the clean-up item must remove
    // Bravo only.
    const auto existing = folder.getChildFile ("Here.vst3");
    ASSERT_TRUE (existing.createDirectory());

    known().addType (describedPlugin ("Alpha", existing.getFullPathName()));
    known().addType (describedPlugin ("Bravo", "/nowhere/Bravo.vst3"));
    known().addToBlacklist ("/nowhere/Broken.vst3");

    auto& panel = openPanel();

    // Removing the failed row leaves the plug-ins.
    choose (panel.createMenuForRow (2), "Remove plug-in from list");
    EXPECT_TRUE (known().getBlacklistedFiles().isEmpty());
    EXPECT_EQ (known().getNumTypes(), 2);

    choose (panel.createOptionsMenu(), "Remove any plug-ins whose files no longer exist");
    ASSERT_EQ (known().getNumTypes(), 1);
    EXPECT_EQ (known().getTypes()[0].name, "Alpha");

    // The launcher collects the documents opened instead of opening them. Both the options-menu
    // item (which acts on the selected row) and the row menu must open the folder that holds
    // Here.vst3.
    RecordingLauncher launcher;
    panel.getTable().selectRow (0);
    choose (panel.createOptionsMenu(), "Show folder containing selected plug-in");
    choose (panel.createMenuForRow (0), "Show folder containing plug-in");
    EXPECT_EQ (launcher.openedDocuments, juce::StringArray (folder.getFullPathName(), folder.getFullPathName()));

    choose (panel.createOptionsMenu(), "Remove all VST3 plug-ins");
    EXPECT_EQ (known().getNumTypes(), 0);
}

// Alpha is VST3 and Bravo AU, so sorting by column 2 (format) puts Bravo first and sorting by
// column 1 (name) puts Alpha first.
TEST_F (PluginListPanel, SortingFollowsTheHeaderAndTheDescriptionColumnDoesNotSort)
{
    known().addType (describedPlugin ("Alpha", "/nowhere/Alpha.vst3", "VST3"));
    known().addType (describedPlugin ("Bravo", "/nowhere/Bravo.vst3", "AU"));

    auto& panel = openPanel();
    auto& header = panel.getTable().getHeader();

    const auto firstName = [this] { return known().getTypes()[0].name; };

    // The header re-sorts on its next message.
    header.setSortColumnId (2, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return firstName() == "Bravo"; })) << "AU sorts before VST3";

    header.setSortColumnId (1, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return firstName() == "Alpha"; }));

    header.setSortColumnId (2, true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return firstName() == "Bravo"; }));

    // Column 5 must not re-sort. No condition can show that nothing changed, so messages are
    // pumped for a fixed time and the order left by the format sort must remain.
    header.setSortColumnId (5, false);
    pumpMessagesFor (100);
    EXPECT_EQ (firstName(), "Bravo");
}

TEST_F (PluginListPanel, DroppedFilesWhoseNamesAreNotUtf8AreToldOnceByTheirFolderAndTheOthersAdded)
{
    // The dropped list holds one real bundle plus folders whose names are byte sequences that are
    // not UTF-8.
    const auto bundle = copyOfBundle ("dropped");
    const auto unzipped = folder.getChildFile ("unzipped");
    ASSERT_TRUE (unzipped.createDirectory());
    juce::StringArray dropped { bundle.getFullPathName() };

    // A drop gives each path as the framework's text of its bytes, with U+FFFD for what is no UTF-8.
    for (const auto& name : namesThatAreNotUtf8 (".vst3"))
    {
        ASSERT_TRUE (makeFolderNamedByBytes (unzipped, name));
        dropped.add (unzipped.getFullPathName() + "/" + juce::String::fromUTF8 (name.data(), (int) name.size()));
    }

    auto& panel = openPanel();
    // Alerts left from opening are closed first, so only alerts caused by the drop are counted.
    closeAlertWindows();
    panel.filesDropped (dropped, 10, 10);

    // The valid bundle is added during filesDropped itself, while the notice about the other names
    // arrives later.
    ASSERT_EQ (known().getNumTypes(), 1);
    EXPECT_EQ (known().getTypes()[0].name, "VW Padmira");
    // After the first alert appears, 200 ms more of pumping gives any second alert time to show.
    // Exactly one must exist, naming the skipped files' folder once rather than each file.
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! alertWindows().isEmpty(); }));
    pumpMessagesFor (200);
    ASSERT_EQ (alertWindows().size(), 1);
    EXPECT_EQ (messageOf (*alertWindows()[0]), juce::String (ListedFileName::skippedNotice) + " " + unzipped.getFullPathName());
    // The byte-named folders are removed with the matching byte-level helper.
    deleteFolderByBytes (unzipped);
}

// A file that only looks like a plug-in by its name is accepted for dragging, but dropping it adds
// nothing. The real bundle then adds exactly one type and one table row.
TEST_F (PluginListPanel, DroppedFilesAreDescribedAndWhatIsNoPluginAddsNothing)
{
    const auto bundle = copyOfBundle ("dropped");
    const auto garbage = folder.getChildFile ("Garbage.vst3");
    ASSERT_TRUE (garbage.replaceWithText ("not a plug-in"));

    auto& panel = openPanel();
    EXPECT_TRUE (panel.isInterestedInFileDrag ({ garbage.getFullPathName() }));

    panel.filesDropped ({ garbage.getFullPathName() }, 10, 10);
    EXPECT_EQ (known().getNumTypes(), 0);

    panel.filesDropped ({ bundle.getFullPathName() }, 10, 10);
    ASSERT_EQ (known().getNumTypes(), 1);
    EXPECT_EQ (known().getTypes()[0].name, "VW Padmira");
    EXPECT_EQ (panel.getTable().getModel()->getNumRows(), 1);
}
