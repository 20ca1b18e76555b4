/*
 * Tests the cells of the item table: the text each column shows, the rule that picks a row's
 * preview address and its location, a download landing in the downloads folder, a buy and the
 * credit it stores, starting and stopping a preview with a press, the staff menu with its pack
 * list and delete item, failing or nonsense replies, very long texts, malformed rows, drawing in
 * both schemes, and addresses the cells refuse. Every test runs on the TableTest fixture under the
 * name ItemCells, which supplies the local service, the downloads folder, the table built from a
 * row tree, and access to its cells. The helpers here add a child tree to a row and read a popup
 * menu's item ids by text.
 */
#include "core/FolderLayout.h"
#include "screens/PresetDeleteRequest.h"
#include "screens/PresetDeleteTesting.h"
#include "screens/TableTesting.h"
#include "support/DesktopNotices.h"
#include "support/HostileAddress.h"
#include "support/RealPointer.h"
#include "support/Snapshots.h"

#include <cmath>
#include <limits>

namespace
{
    // ValueTree copies share their data, so the returned row is the same tree that was passed in,
    // now with one child of the given type; an empty list leaves the child without properties.
    juce::ValueTree rowWithChild (juce::ValueTree row, const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree child (type);

        for (const auto& [key, value] : properties)
            child.setProperty (key, value, nullptr);

        row.appendChild (child, nullptr);
        return row;
    }

    /** The items of a menu's sub-menu, by text: their ids. */
    std::map<juce::String, int> itemsOf (const juce::PopupMenu& menu, const juce::String& subMenuName)
    {
        std::map<juce::String, int> items;

        // Only items with that text that carry a sub-menu are read; a repeated text inside the
        // sub-menu keeps the last id.
        for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
            if (i.getItem().text == subMenuName && i.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator j (*i.getItem().subMenu); j.next();)
                    items[j.getItem().text] = j.getItem().itemID;

        return items;
    }

    int topLevelId (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
            if (i.getItem().text == text)
                return i.getItem().itemID;

        // 0 means no such item, the same id the tests use for a dismissed menu.
        return 0;
    }
} // namespace

using ItemCells = TableTest;

TEST_F (ItemCells, EachColumnShowsItsPropertyOrTheNextChoiceCapitalised)
{
    struct Case
    {
        juce::ValueTree row;
        juce::String column, expected;
    };

    // getCellText keeps all 100000 characters and only capitalises the first; shortening is left
    // to shownCellText.
    const auto longName = juce::String::repeatedString ("x", 100000);

    // Traced from these rows: the name column takes name, else title, but a child tree named
    // "name" gives its first property instead, and a child with no properties falls back to title.
    // For user, user_name and producer outrank artist, and artist outranks producer_name; column
    // names match ignoring case. A key present but empty gives "", no user key gives "-", an
    // unknown column gives "-". Numbers and booleans are shown as text, 3 as "3", true as "1".
    const std::vector<Case> cases {
        { rowWith ({ { "name", "lead" }, { "title", "Title" } }), "name", "Lead" },
        { rowWith ({ { "title", "just a title" } }), "name", "Just a title" },
        { rowWith ({ { "title", "" } }), "name", "" },
        { rowWith ({}), "name", "" },
        { rowWithChild (rowWith ({ { "title", "t" } }), "name", { { "first", "from child" }, { "second", "no" } }), "name", "From child" },
        { rowWithChild (rowWith ({ { "title", "t" } }), "name", {}), "name", "T" },
        { rowWith ({ { "user_name", "ann" }, { "artist", "Bob" } }), "user", "Ann" },
        { rowWith ({ { "artist", "bob" }, { "producer_name", "Cy" } }), "user", "Bob" },
        { rowWith ({ { "producer", "dj" }, { "artist", "bob" } }), "user", "Dj" },
        { rowWith ({ { "producer_name", "cy" } }), "USER", "Cy" },
        { rowWith ({ { "username", "kim" } }), "user", "Kim" },
        { rowWith ({ { "name", "no user" } }), "user", "-" },
        { rowWith ({ { "user_name", "" } }), "user", "" },
        { rowWith ({ { "price", 4.5 } }), "price", "4.5" },
        { rowWith ({ { "price", 3 } }), "price", "3" },
        { rowWith ({ { "owned", true } }), "owned", "1" },
        { rowWith ({ { "name", "a" } }), "", "-" },
        { rowWith ({ { "name", longName } }), "name", "X" + longName.substring (1) },
    };

    // The row's XML is cut to 200 characters so a huge row does not flood the failure message.
    for (const auto& c : cases)
        EXPECT_EQ (CellComponent::getCellText (c.row, c.column), c.expected) << c.column << " of " << c.row.toXmlString().substring (0, 200);
}

TEST_F (ItemCells, ThePreviewIsTheFirstWebAddressElseTheMarketplaceClipElseThePath)
{
    // Asset-id previews are built on whichever marketplace address is active.
    const auto market = ServiceAddresses::getActive().getMarketplaceAddress();

    struct Case
    {
        juce::ValueTree row;
        juce::String expected;
    };

    // Traced from these rows: a web-address download_link wins; one that is not an address is
    // skipped for preview_link; otherwise path is used, even without a scheme. A positive whole
    // asset id, given as an int, a numeric string or a whole double, yields the marketplace clip
    // address and overrides path. Zero or negative falls back to path. Fractional, 1e300, NaN,
    // text with trailing letters or a digit string past any integer range gives nothing, and these
    // rows have no path to fall back to.
    const std::vector<Case> cases {
        { rowWith ({ { "download_link", "https://a.example/full.wav" }, { "preview_link", "https://a.example/p_p.mp3" } }), "https://a.example/full.wav" },
        { rowWith ({ { "download_link", "not an address" }, { "preview_link", "https://a.example/p_p.mp3" } }), "https://a.example/p_p.mp3" },
        { rowWith ({ { "download_link", "" }, { "path", "www.example.com/x.wav" } }), "www.example.com/x.wav" },
        { rowWith ({ { "path", "/home/u/x.fx" }, { "marvessa_asset_id", 12 } }), market + "/audioclip/download/12" },
        { rowWith ({ { "marvessa_asset_id", "34" } }), market + "/audioclip/download/34" },
        { rowWith ({ { "marvessa_asset_id", 56.0 } }), market + "/audioclip/download/56" },
        { rowWith ({ { "path", "/home/u/x.fx" }, { "marvessa_asset_id", 0 } }), "/home/u/x.fx" },
        { rowWith ({ { "path", "/home/u/x.fx" }, { "marvessa_asset_id", -1 } }), "/home/u/x.fx" },
        { rowWith ({ { "marvessa_asset_id", 1.5 } }), "" },
        { rowWith ({ { "marvessa_asset_id", 1.0e300 } }), "" },
        { rowWith ({ { "marvessa_asset_id", std::numeric_limits<double>::quiet_NaN() } }), "" },
        { rowWith ({ { "marvessa_asset_id", "12abc" } }), "" },
        { rowWith ({ { "marvessa_asset_id", "99999999999999999999999" } }), "" },
        { rowWith ({}), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CellComponent::getPreviewUrl (c.row), c.expected) << c.row.toXmlString();

    // The location is the first of the keys the row has, even when it is empty.
    EXPECT_EQ (CellComponent::getItemLocation (rowWith ({ { "path", "" }, { "download_link", "https://a.example/x" } })), "");
    EXPECT_EQ (CellComponent::getItemLocation (rowWith ({ { "preview_link", "p" }, { "download_link", "d" } })), "d");
    EXPECT_EQ (CellComponent::getItemLocation (rowWith ({ { "preview_link", "p" } })), "p");
    EXPECT_EQ (CellComponent::getItemLocation (rowWith ({ { "name", "n" } })), "");
}

TEST_F (ItemCells, ADownloadedItemLandsInTheDownloadsFolderAndItsRowThenShowsTheLocalFile)
{
    // 3000 bytes, so the wait below can tell a finished file from a partial one.
    service.serveFile ("/media/clips/WarmPad.wav", std::string (3000, 'w'), "audio/wav");
    const auto link = service.getAddress() + "/media/clips/WarmPad.wav";

    auto rows = juce::ValueTree ("results");
    rows.appendChild (rowWith ({ { "name", "Warm pad" }, { "download_link", link } }), nullptr);
    auto table = makeTable (rows);
    auto* cell = cellAt (*table, 0, 1);
    ASSERT_NE (cell, nullptr);

    // A first paint before the download; the row still has no path.
    juce::ignoreUnused (renderComponent (*table));
    EXPECT_FALSE (rows.getChild (0).hasProperty ("path")) << "nothing is local yet";
    // With no path the row offers nothing to drag out.
    EXPECT_TRUE (ValueTreeTable::fileToDragOut (rows.getChild (0)).isEmpty());

    // A non-null handle means the download was started.
    auto* download = shared->getLibraryManager().downloadFile (juce::URL (link), {});
    ASSERT_NE (download, nullptr);

    // The file lands under the downloads folder at the URL's own path.
    const auto expected = downloadsFolder.getChildFile ("media/clips/WarmPad.wav");
    // Waits until the whole 3000 bytes are on disk.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return expected.getSize() == 3000; }));

    juce::ignoreUnused (renderComponent (*table));
    // After the download and a second paint, the row's path, its drag-out file and its location
    // all name the local file.
    EXPECT_EQ (rows.getChild (0)["path"].toString(), expected.getFullPathName());
    EXPECT_EQ (ValueTreeTable::fileToDragOut (rows.getChild (0)), expected.getFullPathName());
    EXPECT_EQ (CellComponent::getItemLocation (rows.getChild (0)), expected.getFullPathName());
}

TEST_F (ItemCells, ABuyForTheFocusedRowStoresTheCreditTheServiceReplies)
{
    // The scripted reply carries the new balance the client must store.
    service.script ("/presets/purchase/", [] {
        LocalTestService::Script s;
        s.body = "{\"balance\": 7.25}";
        s.contentType = "application/json";
        return s;
    }());

    // Sent as user_id in the purchase request.
    shared->userData.setProperty ("id", 42, nullptr);
    // The balance is written into this child, created here so the test can read it.
    auto credit = shared->userData.getOrCreateChildWithName ("Marvessa", nullptr);

    auto rows = juce::ValueTree ("results");
    rows.appendChild (rowWith ({ { "id", 31 }, { "name", "Lead" } }), nullptr);
    auto table = makeTable (rows);
    // A press at x 30 in the user column lies away from the play square and only focuses the row.
    cellAt (*table, 0, 2)->mouseDown (mouseEventOn (*cellAt (*table, 0, 2), { 30, 5 }, { 30, 5 }));

    // The focused item holds the pressed row as its first child; its id is what the purchase
    // sends.
    const auto focusedId = (int) table->focusedItem.getChild (0)["id"];
    // The request is checked right after the call returns, so the purchase completes within it.
    EXPECT_TRUE (client().purchasePreset (focusedId));

    const auto requests = service.requestsTo ("/presets/purchase/");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].field ("preset_id"), "31");
    EXPECT_EQ (requests[0].field ("user_id"), "42");
    EXPECT_DOUBLE_EQ ((double) credit["balance"], 7.25);

    // The success notice must appear within 2000 milliseconds.
    EXPECT_TRUE (pumpMessagesUntil ([] { return noticesShownSinceMark().contains ("Purchase Complete!"); }, 2000));
    // Closes the notices so none lingers into the next test.
    closeNoticesOnDesktop();
}

TEST_F (ItemCells, APressOnThePlaySquareStreamsThePreviewAndAnotherPressStopsIt)
{
    service.serveFile ("/media/p_p.mp3", std::string (20000, 'm'), "audio/mpeg");
    const auto preview = service.getAddress() + "/media/p_p.mp3";

    auto rows = juce::ValueTree ("results");
    rows.appendChild (rowWith ({ { "name", "Lead" }, { "preview_link", preview } }), nullptr);
    auto table = makeTable (rows);
    auto* cell = cellAt (*table, 0, 1);
    auto* userCell = cellAt (*table, 0, 2);
    ASSERT_NE (cell, nullptr);
    ASSERT_NE (userCell, nullptr);

    // The play square is as wide as the cell is high, at its left edge: x 3 is inside it and h + 5
    // just beside it.
    const auto h = (float) cell->getHeight();

    // Beside the square, and in the other column, a press only focuses.
    cell->mouseDown (mouseEventOn (*cell, { h + 5, 5 }, { h + 5, 5 }));
    // The user column has no play square, so a press there only focuses.
    userCell->mouseDown (mouseEventOn (*userCell, { 2, 5 }, { 2, 5 }));
    EXPECT_FALSE (cell->isPreviewPlaying());

    cell->mouseDown (mouseEventOn (*cell, { 3, 5 }, { 3, 5 }));
    EXPECT_TRUE (cell->isPreviewPlaying());
    EXPECT_EQ (shared->getAudioPlayer().getCurrentSource(), preview);
    // Waits until the preview has been requested once from the local service.
    EXPECT_TRUE (service.waitForRequests ("/media/p_p.mp3", 1));

    // Anywhere on a playing cell stops it.
    cell->mouseDown (mouseEventOn (*cell, { h + 20, 5 }, { h + 20, 5 }));
    EXPECT_FALSE (cell->isPreviewPlaying());
    EXPECT_FALSE (shared->getAudioPlayer().isPlaying());
}

TEST_F (ItemCells, EveryPackOfTheStaffMenuPutsThePresetIntoThatPackAndDeleteStaysDelete)
{
    // Zero, negatives and values around 1000 check that no pack id collides with the delete item's
    // id.
    const std::vector<int> packIds { 0, 999, 1000, 1001, 5000, -999, -1 };
    std::string packs;

    // Builds a JSON list such as {"id": 0, "name": "Pack 0"}, one entry per id.
    for (auto id : packIds)
        packs += (packs.empty() ? "" : ", ") + std::string ("{\"id\": ") + std::to_string (id) + ", \"name\": \"Pack " + std::to_string (id) + "\"}";

    service.script ("/presets/list_packs/", [&] {
        LocalTestService::Script s;
        s.body = "{\"packs\": [" + packs + "]}";
        s.contentType = "application/json";
        return s;
    }());

    auto rows = juce::ValueTree ("results");
    rows.appendChild (rowWith ({ { "id", 77 }, { "name", "lead_file" }, { "preset_name", "Lead" }, { "pack", "Pack 1000" } }), nullptr);
    auto table = makeTable (rows);
    auto* cell = cellAt (*table, 0, 1);
    ASSERT_NE (cell, nullptr);

    // The pack list is fetched while the menu is built, since its request is on record right
    // after.
    const auto menu = cell->createStaffMenu();
    const auto listRequests = service.requestsTo ("/presets/list_packs/");
    ASSERT_EQ (listRequests.size(), 1u);
    EXPECT_EQ (listRequests[0].method, "POST");
    EXPECT_EQ (listRequests[0].field ("product"), "Padmira");

    const auto items = itemsOf (menu, "Packs");
    const auto deleteId = topLevelId (menu, "Delete");
    // Every pack in the reply gets exactly one sub-menu item.
    ASSERT_EQ (items.size(), packIds.size());

    for (auto id : packIds)
    {
        const auto name = "Pack " + juce::String (id);
        ASSERT_EQ (items.count (name), 1u) << name;
        EXPECT_NE (items.at (name), deleteId) << name;

        service.clearRecords();
        // Each pack's item must send one add request with that pack's id and the row's id 77,
        // never a delete.
        cell->menuItemChosen (items.at (name));

        const auto added = service.requestsTo ("/presets/add_preset_to_pack/");
        EXPECT_TRUE (service.requestsTo ("/presets/delete/").empty()) << name;
        EXPECT_EQ (added.size(), 1u) << name;

        if (added.size() == 1)
        {
            EXPECT_EQ (added[0].field ("pack_id"), std::to_string (id));
            EXPECT_EQ (added[0].field ("preset_id"), "77");
        }
    }

    // The recursive iterator also walks the sub-menu: only the row's current pack, matched by its
    // name, is ticked.
    for (juce::PopupMenu::MenuItemIterator i (menu, true); i.next();)
        EXPECT_EQ (i.getItem().isTicked, i.getItem().text == "Pack 1000") << i.getItem().text;

    service.clearRecords();
    // 0 is a dismissed menu and deleteId + 100000 matches no item; neither may send any request.
    cell->menuItemChosen (0);
    cell->menuItemChosen (deleteId + 100000);
    EXPECT_TRUE (service.requests().empty()) << "a dismissed menu and an unknown item do nothing";

    cell->menuItemChosen (deleteId);
    const auto deleted = service.requestsTo ("/presets/delete/");
    ASSERT_EQ (deleted.size(), 1u);
    EXPECT_EQ (deleted[0].method, "POST");
    // Fields in this order; preset_name comes from the row's name, not its preset_name.
    EXPECT_EQ (deleted[0].fieldNames(), (std::vector<std::string> { "id", "preset_name", "email" }));
    EXPECT_EQ (deleted[0].field ("id"), "77");
    EXPECT_EQ (deleted[0].field ("preset_name"), "lead_file");
    EXPECT_EQ (deleted[0].field ("email"), MySharedData::placeholderEmail.toStdString());
    // After the delete the cell no longer holds its row, while the row tree itself keeps the
    // child.
    EXPECT_FALSE (cell->getRow().isValid()) << "the cell drops its row";
    EXPECT_EQ (rows.getNumChildren(), 1) << "the row stays in the table";
}

TEST_F (ItemCells, ADeleteTheServiceDidNotTakeIsToldOnceAndKeepsTheRow)
{
    auto rows = juce::ValueTree ("results");
    rows.appendChild (rowWith ({ { "id", 77 }, { "name", "lead_file" } }), nullptr);
    auto table = makeTable (rows);
    auto* cell = cellAt (*table, 0, 1);
    ASSERT_NE (cell, nullptr);

    // Each case brings a scripted reply, the one notice it must raise and a description.
    for (const auto& c : presetDeleteFailures())
    {
        service.script ("/presets/delete/", c.script);
        markNotices();
        cell->menuItemChosen (CellComponent::deleteItemId);
        // Two display ticks give the notice time to appear.
        pumpMessagesFor (2 * DisplayWindow::tickMilliseconds);

        // Exactly one notice per failure, equal to the case's text.
        EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (c.notice)) << c.what;
        EXPECT_TRUE (cell->getRow().isValid()) << c.what << ": the row went as if deleted";
        closeNoticesOnDesktop();
    }
}

TEST_F (ItemCells, APackListThatFailsOrIsNonsenseStillOffersDelete)
{
    struct Case
    {
        LocalTestService::Script script;
        int packItems;
    };

    const auto reply = [] (const std::string& body) {
        LocalTestService::Script s;
        s.body = body;
        s.contentType = "application/json";
        return s;
    };

    LocalTestService::Script failing;
    failing.status = 500;
    LocalTestService::Script garbage;
    garbage.failure = LocalTestService::Failure::garbage;

    // A server error, garbage, a non-list and entries with no id, a non-numeric id, a huge id or a
    // fractional id all give no pack items; a numeric string id and an id without a name each give
    // one.
    const std::vector<Case> cases {
        { failing, 0 },
        { garbage, 0 },
        { reply ("{\"packs\": 5}"), 0 },
        { reply ("{\"packs\": [{\"name\": \"no id\"}, {\"id\": \"abc\"}, {\"id\": 1e300, \"name\": \"huge\"}, {\"id\": 3.5}]}"), 0 },
        { reply ("{\"packs\": [{\"id\": \"12\", \"name\": \"text id\"}, {\"id\": 4}]}"), 2 },
    };

    auto rows = juce::ValueTree ("results");
    rows.appendChild (rowWith ({ { "name", "no id" } }), nullptr);
    auto table = makeTable (rows);
    auto* cell = cellAt (*table, 0, 1);

    for (const auto& c : cases)
    {
        service.script ("/presets/list_packs/", c.script);
        const auto menu = cell->createStaffMenu();
        const auto items = itemsOf (menu, "Packs");
        EXPECT_EQ ((int) items.size(), c.packItems) << c.script.body;
        // Delete always stays on the top level with its fixed id, whatever the pack list did.
        EXPECT_EQ (topLevelId (menu, "Delete"), CellComponent::deleteItemId);

        if (! items.empty())
        {
            service.clearRecords();
            // The map's first entry, in name order; the row has no id, so -1 is sent.
            cell->menuItemChosen (items.begin()->second);
            const auto added = service.requestsTo ("/presets/add_preset_to_pack/");
            ASSERT_EQ (added.size(), 1u);
            EXPECT_EQ (added[0].field ("preset_id"), "-1") << "a row without an id";
        }
    }

    service.script ("/presets/list_packs/", reply ("{\"packs\": []}"));
    // With the active addresses pointing nowhere, building the menu still returns, with no pack
    // items.
    ServiceAddresses::setActive (ServiceAddresses (LocalTestService::deadAddress(), LocalTestService::deadAddress(), {}));
    EXPECT_TRUE (itemsOf (cell->createStaffMenu(), "Packs").empty());
}

TEST_F (ItemCells, ATextOfAnyLengthInARowOrThePackListShowsOnlyItsStart)
{
    // 10 MB of a reply's text in each field a cell shows. The staff menu fetches its pack list
    // within a few seconds, so its name is 64 kB: far past what is shown, and still in time on a
    // loaded machine.
    const auto huge = juce::String::repeatedString ("long name ", 1024 * 1024);
    // 65536 characters of the same repeated text.
    const auto longPackName = huge.substring (0, 64 * 1024);

    LocalTestService::Script packList;
    packList.body = "{\"packs\": [{\"id\": 4, \"name\": \"" + longPackName.toStdString() + "\"}]}";
    packList.contentType = "application/json";
    service.script ("/presets/list_packs/", packList);

    auto rows = juce::ValueTree ("results");
    rows.appendChild (rowWith ({ { "id", 77 }, { "name", huge }, { "user_name", huge } }), nullptr);
    rows.appendChild (rowWith ({ { "title", huge } }), nullptr);
    // This row's user text comes only from a child tree named user_name.
    rows.appendChild (rowWithChild (rowWith ({}), "user_name", { { "first", huge } }), nullptr);
    auto table = makeTable (rows);

    // A shown start is at most longestShownText characters plus "...", and matches the text's
    // beginning ignoring case, since the first letter is capitalised.
    const auto isShownStart = [&huge] (const juce::String& text) {
        return text.length() <= CellComponent::longestShownText + 3 && text.endsWith ("...")
               && huge.startsWithIgnoreCase (text.dropLastCharacters (3));
    };

    for (const auto& column : { "name", "user" })
        for (int i = 0; i < rows.getNumChildren(); ++i)
        {
            const auto text = CellComponent::shownCellText (rows.getChild (i), column);

            // "-" and "" are the answers for a missing key and carry no huge text.
            if (text != "-" && text.isNotEmpty())
            {
                EXPECT_TRUE (isShownStart (text)) << column << " of row " << i << ": " << text.length() << " characters";
            }
        }

    auto* cell = cellAt (*table, 0, 1);
    ASSERT_NE (cell, nullptr);
    const auto packs = itemsOf (cell->createStaffMenu(), "Packs");
    ASSERT_EQ (packs.size(), 1u);
    // The pack's menu item is shortened by the same rule.
    EXPECT_TRUE (isShownStart (packs.begin()->first)) << packs.begin()->first.length() << " characters";
}

TEST_F (ItemCells, RowsWithMissingHugeOrWronglyTypedKeysAreShownAndSortedWithoutHarm)
{
    auto rows = juce::ValueTree ("results");
    juce::Array<juce::var> list { 1, "two" };
    const auto huge = juce::String::repeatedString ("long name ", 200000);

    // Rows with no keys, empty keys, huge keys, keys of the wrong type, path-like names and links,
    // quotes and control characters, a root path with a negative asset id, a child without
    // properties, and a void user name.
    rows.appendChild (rowWith ({}), nullptr);
    rows.appendChild (rowWith ({ { "name", "" }, { "user_name", "" }, { "path", "" } }), nullptr);
    rows.appendChild (rowWith ({ { "name", huge }, { "user_name", huge }, { "download_link", huge } }), nullptr);
    rows.appendChild (rowWith ({ { "name", juce::var (list) }, { "user_name", 3.25 }, { "id", "abc" }, { "marvessa_asset_id", 1.0e300 } }), nullptr);
    rows.appendChild (rowWith ({ { "name", "../../etc/passwd" }, { "download_link", service.getAddress() + "/../../x?y=*" }, { "preview_link", "null" } }), nullptr);
    rows.appendChild (rowWith ({ { "name", "quote\" and 'single' \x01\x02 *?" }, { "path", "/" }, { "marvessa_asset_id", -5 } }), nullptr);
    rows.appendChild (rowWithChild (rowWith ({ { "title", "child" } }), "user_name", {}), nullptr);
    rows.appendChild (rowWith ({ { "download_link", service.getAddress() + "/" }, { "user_name", juce::var() } }), nullptr);

    auto table = makeTable (rows, 400, 300);

    // Sorts on each column twice; every sort must keep all eight rows and draw something.
    for (int column : { 1, 2, 1, 2 })
    {
        table->sortOrderChanged (column, true);
        EXPECT_EQ (rows.getNumChildren(), 8);
        EXPECT_FALSE (isBlank (renderComponent (*table)));
    }

    // A press at each row's play square, where the cell exists.
    for (int i = 0; i < rows.getNumChildren(); ++i)
        if (auto* cell = cellAt (*table, i, 1))
            cell->mouseDown (mouseEventOn (*cell, { 3, 5 }, { 3, 5 }));

    // Each press replaces the focus, so exactly one row is focused at the end.
    EXPECT_EQ (table->focusedItem.getNumChildren(), 1);
    // No file named "x" may appear in the downloads folder from the link that climbs out of the
    // service path.
    EXPECT_FALSE (downloadsFolder.getChildFile ("x").exists());

    for (const auto& row : rows)
        EXPECT_FALSE (row["path"].toString().contains ("passwd"));
}

TEST_F (ItemCells, TheTableIsDrawnInBothColourModes)
{
    // A file already in the downloads folder with the same name as the Bells link's file.
    const auto file = downloadsFolder.getChildFile ("Bells.wav");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("riff");

    auto rows = juce::ValueTree ("results");
    rows.appendChild (rowWith ({ { "name", "Lead" }, { "user_name", "ann" }, { "preview_link", "https://a.example/lead_p.mp3" } }), nullptr);
    rows.appendChild (rowWith ({ { "name", "Bells" }, { "artist", "bob" }, { "download_link", "https://a.example/Bells.wav" } }), nullptr);
    rows.appendChild (rowWith ({ { "title", "Only a title" }, { "producer", "cy" } }), nullptr);
    rows.appendChild (rowWith ({ { "name", "Local" }, { "path", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Local.fx").getFullPathName() } }), nullptr);

    for (const auto light : { false, true })
    {
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        // The table is rebuilt after each scheme change so it is drawn in that scheme.
        auto table = makeTable (rows, 320, 140);
        table->setFocusedItem (rows.getChild (1), false);

        const auto image = writeSnapshot (renderComponent (*table), light ? "item_table_light.png" : "item_table_dark.png");
        ASSERT_TRUE (image.isValid());

        // The row without a location is drawn in pale red, the downloaded one in green-yellow.
        auto* titleCell = cellAt (*table, 2, 1);
        auto* bellsCell = cellAt (*table, 1, 1);
        ASSERT_NE (titleCell, nullptr);
        ASSERT_NE (bellsCell, nullptr);

        const auto textOf = [] (juce::Component& cell) {
            const auto pixels = renderComponent (cell);
            // The clip skips the play square, which is as wide as the cell is high, plus a 2-pixel
            // margin, so only the text is sampled.
            juce::Image clipped = pixels.getClippedImage ({ cell.getHeight(), 2, cell.getWidth() - cell.getHeight() - 4, cell.getHeight() - 4 });
            return mostOpaquePixel (clipped);
        };

        const auto pale = textOf (*titleCell);
        EXPECT_GT (pale.getRed(), pale.getGreen()) << pale.toString();

        // The colour must lie within 40 of this value.
        EXPECT_TRUE (coloursClose (textOf (*bellsCell), juce::Colour (0xffadff2f), 40)) << textOf (*bellsCell).toString();
        // The existing file is taken as the row's download and becomes its path.
        EXPECT_EQ (rows.getChild (1)["path"].toString(), file.getFullPathName());
    }
}

// A row's links are outside text of any length and shape, and every cell of a row painted them
// through the framework's address code on every repaint (a million characters took 230 ms a
// paint, ten million 2 s). A cell works out its preview address and its row's downloads once,
// through the one address rule: a refused address names no file and never plays, and a press
// on its play symbol says so once instead of showing it as playing.
TEST_F (ItemCells, AddressesOfAnyLengthOrShapeAreJudgedOnceAndARefusedPreviewIsNeverShownAsPlaying)
{
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    const auto at = [this] (const juce::String& path) { return service.getAddress() + path; };
    // Each refused value carries a description and the value itself.
    const auto refused = HostileAddress::family (service.getAddress());

    // The same refused values are tried in each of the three fields.
    for (const auto* field : { "download_link", "preview_link", "path" })
    {
        SCOPED_TRACE (field);
        const auto isPath = juce::String (field) == "path";

        auto rows = juce::ValueTree ("results");
        // The ordinary row comes first, so refused value i sits in table row i + 1.
        rows.appendChild (rowWith ({ { "name", "ordinary" }, { field, at ("/media/Warm.wav") } }), nullptr);

        for (const auto& v : refused)
            rows.appendChild (rowWith ({ { "name", v.what }, { field, v.value } }), nullptr);

        auto table = makeTable (rows, 400, 400);
        // On the desktop and visible, so a real pointer click reaches it.
        table->addToDesktop (0);
        table->setVisible (true);
        juce::ignoreUnused (renderComponent (*table));

        // An ordinary address names its download.
        auto* ordinary = cellAt (*table, 0, 1);
        ASSERT_NE (ordinary, nullptr);
        // An ordinary address names a file under the downloads folder at its URL path.
        EXPECT_EQ (ordinary->getShown().previewDownload, downloadsFolder.getChildFile ("media/Warm.wav"));

        for (int i = 0; i < (int) refused.size(); ++i)
        {
            const auto& v = refused[(size_t) i];
            SCOPED_TRACE (v.what);
            auto* cell = cellAt (*table, i + 1, 1);
            ASSERT_NE (cell, nullptr);

            const auto& shown = cell->getShown();
            EXPECT_TRUE (shown.previewUrl.isEmpty());
            EXPECT_EQ (shown.previewDownload, juce::File());
            EXPECT_EQ (shown.locationDownload, juce::File());
            // The name column shows the value's description, capitalised.
            EXPECT_TRUE (shown.text.equalsIgnoreCase (v.what)) << shown.text;

            // Only a path is the preview address of last resort; a refused link leaves none.
            EXPECT_EQ (shown.playSymbol, isPath) << shown.previewAddress.substring (0, 40);

            if (! shown.playSymbol)
                continue;

            markNotices();
            // A real click at x 3, on the play symbol.
            ASSERT_TRUE (RealPointer::click (*cell, juce::Point<int> (3, cell->getHeight() / 2)));
            ASSERT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
            // A further 100 milliseconds so a second notice would be caught.
            pumpMessagesFor (100);
            // Exactly one notice, the unusable-address one.
            EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (CellComponent::unusableAddressNotice));
            EXPECT_FALSE (cell->isPreviewPlaying());
            EXPECT_FALSE (shared->getAudioPlayer().isPlaying());
        }
    }

    // No row, ordinary or refused, caused any request to the service.
    EXPECT_TRUE (service.requests().empty()) << "nothing was fetched";
}
