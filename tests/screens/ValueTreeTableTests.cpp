/*
 * Tests a table that shows each child of a "results" ValueTree as a row. It checks column titles
 * and widths, header clicks that reorder the tree itself, asking for the next page when the view
 * reaches its end, dragging a row's local file out, focusing a copy of a row, following later
 * changes to the tree, and staying usable when the service fails. Most tests build the table
 * through the fixture's makeTable. They then read back the tree, the header, the viewport or the
 * requests the local test service recorded. The helpers below read a column's shown text, compute
 * the expected width of an unlisted column, select the first row and scroll to the end.
 */
#include "screens/TableTesting.h"

#include <climits>

namespace
{
    // Walks the rows in the tree's child order, not the table's, so the sort tests below prove
    // that a header click reorders the ValueTree itself.
    juce::StringArray shownColumn (const juce::ValueTree& rows, const juce::String& column)
    {
        juce::StringArray texts;

        for (const auto& row : rows)
            texts.add (CellComponent::getCellText (row, column));

        return texts;
    }

    /** The width a column of another name gets: one and a half times its text's width. */
    int computedWidth (const juce::String& name)
    {
        // The text width is rounded up before scaling: a width of 60.3 becomes 61, and floor
        // (91.5) + 10 gives 101.
        const auto textWidth = (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (name));
        return (int) std::floor (1.5 * textWidth) + 10;
    }

    juce::SparseSet<int> firstRowOnly()
    {
        juce::SparseSet<int> rows;
        // The range is half-open, so { 0, 1 } selects row 0 alone.
        rows.addRange ({ 0, 1 });
        return rows;
    }

    void scrollToEnd (ValueTreeTable& table)
    {
        auto* viewport = table.getTable().getViewport();
        // Asks for a position as far down as the whole content; the viewport limits it to the last
        // reachable position, which is the end of the list.
        viewport->setViewPosition (0, viewport->getViewedComponent()->getHeight());
    }

    /** The table of the file drag, with the drag recorded instead of handed to the system. */
    struct RecordingTable : public ValueTreeTable
    {
        using ValueTreeTable::ValueTreeTable;
        // Keeps the path so a test can compare what would have been dragged, with no system drag
        // started.
        void startFileDrag (const juce::String& path) override { dragged.add (path); }
        juce::StringArray dragged;
    };
} // namespace

using ItemTable = TableTest;

TEST_F (ItemTable, ColumnsAreTitledBeforeTheirFirstUnderscoreAndSizedByNameOrText)
{
    ValueTreeTable table (juce::ValueTree ("results"));
    auto& header = table.getTable().getHeader();

    struct Case
    {
        juce::StringArray names, titles;
        std::vector<int> widths;
    };

    const std::vector<Case> cases {
        // The first three columns are set to 120, 65 and 70 within their own minimum.
        { { "name", "user_name" }, { "name", "user" }, { 120, computedWidth ("user_name") } },
        { { "artist", "price", "title", "group" }, { "artist", "price", "title", "group" }, { 210, 65, 110, computedWidth ("group") } },
        { { "_hidden", "producer", "user" }, { "", "producer", "user" }, { 120, 210, 110 } },
        { {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        table.setColumns (c.names);
        // Asserted rather than expected, so a column count that differs stops the case before
        // widths is indexed past its size.
        ASSERT_EQ (header.getNumColumns (false), c.names.size()) << c.names.joinIntoString (",");

        for (int i = 0; i < c.names.size(); ++i)
        {
            // Column ids are 1-based and follow the order of the names, so id i + 1 sits at index
            // i.
            EXPECT_EQ (header.getColumnIdOfIndex (i, false), i + 1);
            EXPECT_EQ (header.getColumnName (i + 1), c.titles[i]) << c.names[i];
            EXPECT_EQ (header.getColumnWidth (i + 1), c.widths[(size_t) i]) << c.names[i];
        }
    }

    // Setting columns adds no rows; the tree passed in has no children.
    EXPECT_EQ (table.getNumRows(), 0);
}

TEST_F (ItemTable, AHeaderClickTurnsTheSortOfTheColumnSortedLastAndKeepsTheDirectionForAnother)
{
    auto rows = juce::ValueTree ("results");

    // The names differ in case and in number length, so the expected orders show a case-blind
    // natural comparison ("Track 2" before "Track 10"), and the shown text is capitalised.
    for (const auto& [name, title] : { std::pair ("track 10", "bea"), std::pair ("Track 2", "Al"), std::pair ("alpha", "cy") })
        rows.appendChild (rowWith ({ { "name", name }, { "title", title } }), nullptr);

    auto table = makeTable (rows);
    table->setColumns ({ "name", "title" });

    struct Step
    {
        int column;
        juce::StringArray names;
    };

    // Column 1 counts as sorted ascending already, so its first click sorts it descending.
    const std::vector<Step> steps {
        { 1, { "Track 10", "Track 2", "Alpha" } },
        { 1, { "Alpha", "Track 2", "Track 10" } },
        { 2, { "Track 2", "Track 10", "Alpha" } },
        { 2, { "Alpha", "Track 10", "Track 2" } },
        { 0, { "Alpha", "Track 10", "Track 2" } },
    };

    // Each step builds on the order the previous one left. Column 2 starts ascending because the
    // last direction was ascending, and column 0 leaves the order as it is.
    for (const auto& step : steps)
    {
        table->sortOrderChanged (step.column, true);
        EXPECT_EQ (shownColumn (rows, "name"), step.names) << "after a click on column " << step.column;
    }
}

TEST_F (ItemTable, TheUserColumnSortsByTheNameItShows)
{
    auto rows = juce::ValueTree ("results");
    // Each row carries its user under a different property, and the last row has none; the
    // expected column shows every one of them capitalised and "-" for the empty row.
    rows.appendChild (rowWith ({ { "name", "a" }, { "artist", "Mia" } }), nullptr);
    rows.appendChild (rowWith ({ { "name", "b" }, { "user_name", "zed" } }), nullptr);
    rows.appendChild (rowWith ({ { "name", "c" }, { "producer", "Bo" } }), nullptr);
    rows.appendChild (rowWith ({ { "name", "d" }, { "username", "kim" } }), nullptr);
    rows.appendChild (rowWith ({ { "name", "e" } }), nullptr);

    auto table = makeTable (rows);

    table->sortOrderChanged (2, true);
    // Ascending order compares the shown text, so "-" comes before any letter.
    EXPECT_EQ (shownColumn (rows, "user"), juce::StringArray ({ "-", "Bo", "Kim", "Mia", "Zed" }));

    table->sortOrderChanged (2, true);
    EXPECT_EQ (shownColumn (rows, "user"), juce::StringArray ({ "Zed", "Mia", "Kim", "Bo", "-" }));
}

TEST_F (ItemTable, TheNextPageIsAskedForOnlyWhileThereIsOneAndTheViewAlwaysMovesBackFromTheEnd)
{
    struct Case
    {
        int pageIndex, pageCount;
        bool asks;
        int pageAfter;
    };

    // A page is asked for only while pageIndex < pageCount, and it is the next page. A page below
    // 1 is raised to 1: -5 asks for page 1. INT_MAX - 1 of INT_MAX asks for INT_MAX.
    const std::vector<Case> cases {
        { 1, 3, true, 2 },
        { 2, 3, true, 3 },
        { 3, 3, false, 3 },
        { 7, 3, false, 7 },  // beyond the count
        { 0, 0, false, 0 },  // a reply without pages
        { 1, -4, false, 1 }, // a negative count
        { -5, 3, true, 1 },  // a page below the first is never asked for
        { INT_MAX - 1, INT_MAX, true, INT_MAX },
    };

    auto table = makeTable (namedRows (60));
    auto* viewport = table->getTable().getViewport();
    // The scrollable distance must be positive, or "at the end" and the 95% position checked below
    // would be the same place.
    const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
    ASSERT_GT (range, 0);

    // Counts every request expected so far across all cases, because the service's record is never
    // cleared in this test.
    size_t asked = 0;

    for (const auto& c : cases)
    {
        // The query is reset for each case so fields set by an earlier case cannot change this
        // one.
        query() = SearchQuery();
        query().productName = "Padmira";
        query().pageIndex = c.pageIndex;
        query().pageCount = c.pageCount;
        scrollToEnd (*table);
        ASSERT_TRUE (table->isViewAtEnd());

        table->loadNextPage();

        EXPECT_EQ (query().pageIndex, c.pageAfter) << c.pageIndex << " of " << c.pageCount;
        // The view moves back to 95% of the range in every case, including those that ask for
        // nothing, so the end is not reached again at once.
        EXPECT_EQ (viewport->getViewPositionY(), juce::roundToInt (range * 0.95));
        EXPECT_FALSE (table->isViewAtEnd());

        if (c.asks)
        {
            ++asked;
            // Requests leave asynchronously, so the test pumps messages until the record has grown
            // to the expected count.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo ("/presets/get_presets/").size() >= asked; }));
            const auto request = service.requestsTo ("/presets/get_presets/").back();
            EXPECT_EQ (request.field ("page"), juce::String (c.pageAfter).toStdString());
            EXPECT_EQ (request.field ("product_name"), "Padmira");
        }
    }

    // A final wait catches any extra request sent late by a case that should not have asked.
    pumpMessagesFor (300);
    EXPECT_EQ (service.requestsTo ("/presets/get_presets/").size(), asked);
}

TEST_F (ItemTable, WheelAndDragAtTheEndOfALongListAskForMoreAndAShortListNeverDoes)
{
    // A negative deltaY is a downward wheel movement.
    const juce::MouseWheelDetails wheel { 0.0f, -1.0f, false, false, false };

    // Three rows fit without scrolling; sixty rows overflow the view, so only the long list has a
    // scrollable end.
    for (const auto count : { 3, 60 })
    {
        service.clearRecords();
        auto table = makeTable (namedRows (count));
        auto& list = table->getTable();
        query().pageIndex = 1;
        query().pageCount = 5;

        scrollToEnd (*table);
        table->mouseWheelMove (mouseEventOn (list, { 50, 100 }, { 50, 100 }), wheel);

        scrollToEnd (*table);
        table->mouseDrag (mouseEventOn (list, { 50, 5 }, { 50, 100 }));

        if (count == 3)
        {
            pumpMessagesFor (300);
            EXPECT_TRUE (service.requestsTo ("/presets/get_presets/").empty());
            EXPECT_EQ (query().pageIndex, 1);
        }
        else
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo ("/presets/get_presets/").size() >= 2; }));
            // The wheel and then the drag each ask once, taking page 1 to 2 and then to 3.
            EXPECT_EQ (query().pageIndex, 3);
        }
    }
}

TEST_F (ItemTable, OnlyARowWhoseItemIsALocalFileIsDraggedOutAndOnlyFromTheRows)
{
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Lead.fx");
    // The file must really exist for a local path to count as draggable.
    file.replaceWithText ("<Preset/>");

    struct Case
    {
        juce::ValueTree row;
        juce::String expected;
    };

    // The path is tried first, then download_link, then preview_link, each only while the earlier
    // ones are empty. A web address, a path without a drive or root, a parent-relative path and a
    // row without any of these give nothing.
    const std::vector<Case> cases {
        { rowWith ({ { "path", file.getFullPathName() } }), file.getFullPathName() },
        { rowWith ({ { "path", "" }, { "download_link", file.getFullPathName() } }), file.getFullPathName() },
        { rowWith ({ { "path", "" }, { "download_link", "" }, { "preview_link", file.getFullPathName() } }), file.getFullPathName() },
        { rowWith ({ { "download_link", "https://example.com/Lead.fx" } }), "" },
        { rowWith ({ { "path", "www.example.com/Lead.fx" } }), "" },
        { rowWith ({ { "path", "Presets/Lead.fx" } }), "" },
        { rowWith ({ { "path", "../../Lead.fx" } }), "" },
        { rowWith ({ { "name", "nothing to drag" } }), "" },
    };

    for (const auto& c : cases)
    {
        auto rows = juce::ValueTree ("results");
        rows.appendChild (c.row, nullptr);

        RecordingTable table (rows);
        table.setColumns ({ "name", "user_name" });
        table.setBounds (0, 0, 300, 200);
        // The row is focused first, since the drag carries the focused item.
        table.setFocusedItem (c.row, false);

        EXPECT_EQ (ValueTreeTable::fileToDragOut (c.row), c.expected) << c.row.toXmlString();

        // A short move, a press on the header and a press on the scroll bar drag nothing.
        table.mouseDrag (mouseEventOn (table, { 60, 30 }, { 55, 30 }));
        table.mouseDrag (mouseEventOn (table, { 60, 60 }, { 60, 10 }));
        table.mouseDrag (mouseEventOn (table, { 60, 60 }, { 60, 195 }));
        EXPECT_TRUE (table.dragged.isEmpty());

        // A longer move that starts and ends inside the rows is the only one that starts a file
        // drag.
        table.mouseDrag (mouseEventOn (table, { 60, 60 }, { 60, 30 }));
        EXPECT_EQ (table.dragged, c.expected.isEmpty() ? juce::StringArray() : juce::StringArray (c.expected));

        // Where no cell covers the row, the framework's row drag carries only a web address.
        const auto location = CellComponent::getItemLocation (c.row);
        const auto description = table.getDragSourceDescription (firstRowOnly());
        // A row whose location is a web address gives it as the description; any other row gives a
        // void var.
        EXPECT_EQ (description.toString(), juce::URL::isProbablyAWebsiteURL (location) ? location : juce::String());
        EXPECT_EQ (description.isVoid(), ! juce::URL::isProbablyAWebsiteURL (location));
    }
}

TEST_F (ItemTable, APressFocusesACopyOfTheRowAndADoubleClickAlsoTellsTheListeners)
{
    auto rows = namedRows (5);
    auto table = makeTable (rows);
    ChangeCounter changes (*table);
    // Keeps a handle on the focused tree so the end of the test can check that it is the same tree
    // object.
    auto focused = table->focusedItem;

    auto* cell = cellAt (*table, 2, 2);
    ASSERT_NE (cell, nullptr);
    cell->mouseDown (mouseEventOn (*cell, { 40, 5 }, { 40, 5 }));

    ASSERT_EQ (focused.getNumChildren(), 1);
    EXPECT_TRUE (focused.getChild (0).isEquivalentTo (rows.getChild (2)));
    // The focused child matches the row's content but is a different tree, so edits to it do not
    // reach the row.
    EXPECT_NE (focused.getChild (0), rows.getChild (2));
    EXPECT_EQ (table->getTable().getSelectedRow(), 2);

    focused.getChild (0).setProperty ("owned", true, nullptr);
    EXPECT_FALSE (rows.getChild (2).hasProperty ("owned")) << "the focused row is a copy";

    auto* lastCell = cellAt (*table, 4, 1);
    ASSERT_NE (lastCell, nullptr);
    // The click count of 2 makes this a double-click on row 4, column 1.
    lastCell->mouseDoubleClick (mouseEventOn (*lastCell, { 40, 5 }, { 40, 5 }, juce::ModifierKeys::leftButtonModifier, 2));
    pumpMessagesUntil ([&] { return changes.count > 0; }, 1000);
    // The extra wait lets a second change message arrive if one were sent, so the count of 1 below
    // is exact.
    pumpMessagesFor (100);

    EXPECT_EQ (changes.count, 1);
    ASSERT_EQ (focused.getNumChildren(), 1);
    EXPECT_EQ (focused.getChild (0)["name"].toString(), "Preset 4");
    EXPECT_EQ (focused, table->focusedItem) << "the shared tree is never replaced";

    // A row from elsewhere is focused but selects nothing.
    table->setFocusedItem (rowWith ({ { "name", "elsewhere" } }), false);
    EXPECT_EQ (focused.getChild (0)["name"].toString(), "elsewhere");
    EXPECT_EQ (table->getTable().getSelectedRow(), 4);
}

TEST_F (ItemTable, AppendedRowsGetCellsAndAnyChangeOfTheRowsIsShown)
{
    auto rows = namedRows (2);
    auto table = makeTable (rows);

    // A row that has only a title shows it in the name column.
    rows.appendChild (rowWith ({ { "title", "Third" } }), nullptr);
    EXPECT_EQ (table->getTable().getNumRows(), 3);
    ASSERT_NE (cellAt (*table, 2, 1), nullptr);
    EXPECT_EQ (CellComponent::getCellText (cellAt (*table, 2, 1)->getRow(), "name"), "Third");

    rows.removeChild (0, nullptr);
    EXPECT_EQ (table->getTable().getNumRows(), 2);
    // After the first child is removed, row 0's cell refers to what was the second child.
    EXPECT_EQ (cellAt (*table, 0, 1)->getRow(), rows.getChild (0));

    rows.removeAllChildren (nullptr);
    EXPECT_EQ (table->getTable().getNumRows(), 0);
}

TEST_F (ItemTable, AServiceThatStopsAnsweringInTheMiddleOfPagingLeavesTheRowsAndTheTableWorking)
{
    const auto searchPath = std::string (API_Adaptor::presetSearchPath);
    auto rows = namedRows (60);
    auto table = makeTable (rows);
    query().pageIndex = 1;
    query().pageCount = 9;

    scrollToEnd (*table);
    table->loadNextPage();
    // A first page that succeeds shows the paging works before the service is made to fail.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client().results.size() > 0; }));
    ASSERT_EQ (service.requestsTo (searchPath).size(), 1u);

    struct Silence
    {
        LocalTestService::Script script;
        const char* what;
    };

    LocalTestService::Script dropped;
    dropped.failure = LocalTestService::Failure::dropConnection;
    LocalTestService::Script garbage;
    garbage.failure = LocalTestService::Failure::garbage;
    LocalTestService::Script failing;
    failing.status = 503;

    for (const auto& silence : { Silence { dropped, "dropped" }, Silence { garbage, "garbage" }, Silence { failing, "503" } })
    {
        // Each script makes the service fail the search path in a different way: a dropped
        // connection, an unreadable reply, or status 503.
        service.script (searchPath, silence.script);
        client().results.clear();
        // Requests recorded before this attempt, so the check below sees exactly one more.
        const auto asked = service.requestsTo (searchPath).size();

        scrollToEnd (*table);
        table->loadNextPage();
        // The view moves back before any reply arrives.
        EXPECT_FALSE (table->isViewAtEnd()) << silence.what;

        // The failure arrives as an empty reply; until then and after it the table stays as it was.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return client().results.size() > 0; })) << silence.what;
        EXPECT_EQ (service.requestsTo (searchPath).size(), asked + 1);
        EXPECT_TRUE (client().results.getLast().isEmptyReply()) << silence.what;
        EXPECT_EQ (table->getNumRows(), 60);
        // The table still draws something after the failure.
        EXPECT_FALSE (isBlank (renderComponent (*table)));
    }

    // No service at all: the request fails at once in the background.
    ServiceAddresses::setActive (ServiceAddresses (LocalTestService::deadAddress(), LocalTestService::deadAddress(), {}));
    client().results.clear();
    scrollToEnd (*table);
    table->loadNextPage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return client().results.size() > 0; }));
    EXPECT_EQ (table->getNumRows(), 60);
}
