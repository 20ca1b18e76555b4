/*
 * Exercises the search screen through the SearchScreenTest fixture: makeScreen builds a screen,
 * type enters text into its search box, the local test service answers each request to searchPath
 * with a scripted reply, and searchesHandled waits until the screen has handled a given number of
 * searches. After that the tests read the shared query's text and paging, the names shown in the
 * result table, and the notices shown since the last mark. The cases cover sending only real
 * changes of the search text, reading pagination, refusals and failures, limits on the values a
 * row keeps, the local preset search and library view, copying the owned mark back, the busy text
 * and box, loading a preset by double click, and replies that arrive late or twice.
 */
#include "screens/SearchScreenTesting.h"

#include <climits>

//==============================================================================
TEST_F (SearchScreenTest, TheSearchBoxSendsOnlyRealChangesOfTheSearchText)
{
    auto& screen = makeScreen();
    auto& box = screen.getSearchBox();
    EXPECT_EQ (box.getText(), "search");
    // A fresh screen shows the placeholder and has sent no web search yet.
    EXPECT_EQ (searchRequestCount(), 0u) << "the first search of a new screen filters the library tree";

    // A click into the box leaves one blank and sends nothing; closing it unchanged sends nothing.
    box.mouseDown (mouseOn (box, 1));
    EXPECT_EQ (box.getText(), " ");
    box.showEditor();
    box.hideEditor (false);
    pumpMessagesFor (50);
    EXPECT_EQ (searchRequestCount(), 0u);
    // A box holding only the single blank still counts as empty enough to show the search icon.
    EXPECT_TRUE (SearchBox::showsSearchIcon (box.getText()));

    type ("lead");
    ASSERT_TRUE (searchesHandled (1));
    // Besides the text, each search request carries the processor's name as product_name.
    EXPECT_EQ (service.requestsTo (searchPath).back().field ("search"), "lead");
    EXPECT_EQ (service.requestsTo (searchPath).back().field ("product_name"), processor->getName().toStdString());
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Lead", "Pad" }));

    // "Search" in any case clears the search text and searches once without it.
    type ("SeArCh");
    ASSERT_TRUE (searchesHandled (2));
    // The field is left out of the request entirely rather than sent empty.
    EXPECT_FALSE (service.requestsTo (searchPath).back().hasField ("search"));
    EXPECT_TRUE (query().searchText.isEmpty());

    // Clearing the box puts the placeholder back; the search text is already empty, so no request.
    type ("");
    EXPECT_EQ (box.getText(), "search");
    pumpMessagesFor (50);
    // Still two: putting the placeholder back was no change of the search text.
    EXPECT_EQ (searchRequestCount(), 2u);
}

TEST_F (SearchScreenTest, PaginationOfTheReplySetsThePagingOfTheSharedQuery)
{
    struct Case
    {
        const char* what;
        std::string reply;
        // nextPageAsked is the page number that loadNextPage must request. For example, "no page"
        // keeps 4 pages and takes page 1, so it asks for 2. "no pages" keeps page 2 with a count
        // of 1, so nothing is asked. "numbers as text" reads "2" and "5" as numbers and asks for
        // 3.
        int page, pages, nextPageAsked; // 0: paging has ended
    };

    const Case cases[] {
        { "no pagination", "{\"presets\": [{\"id\": 1, \"name\": \"A\"}]}", 0, 0, 0 },
        { "no page", "{\"pagination\": {\"pages\": 4}}", 1, 4, 2 },
        { "no pages", "{\"pagination\": {\"page\": 2}}", 2, 1, 0 },
        // Numbers that are no page end the paging: following them would ask for the same page
        // at every scroll to the end.
        { "negative", "{\"pagination\": {\"page\": -3, \"pages\": -1}}", 0, 0, 0 },
        { "page below the first", "{\"pagination\": {\"page\": -7, \"pages\": 99999999999}}", 0, 0, 0 },
        { "page zero", "{\"pagination\": {\"page\": 0, \"pages\": 5}}", 0, 0, 0 },
        { "fraction of a page", "{\"pagination\": {\"page\": 1.5, \"pages\": 3}}", 0, 0, 0 },
        { "fraction of a count", "{\"pagination\": {\"page\": 1, \"pages\": 2.5}}", 0, 0, 0 },
        { "count beyond an int", "{\"pagination\": {\"page\": 1, \"pages\": 1e20}}", 0, 0, 0 },
        { "a flag for a page", "{\"pagination\": {\"page\": true, \"pages\": 3}}", 0, 0, 0 },
        { "text that is no number", "{\"pagination\": {\"page\": \"2x\", \"pages\": 3}}", 0, 0, 0 },
        { "null count", "{\"pagination\": {\"page\": 1, \"pages\": null}}", 0, 0, 0 },
        { "zero pages", "{\"pagination\": {\"page\": 1, \"pages\": 0}}", 1, 0, 0 },
        { "page beyond the count", "{\"pagination\": {\"page\": 9, \"pages\": 3}}", 9, 3, 0 },
        { "numbers as text", "{\"pagination\": {\"page\": \"2\", \"pages\": \"5\"}}", 2, 5, 3 },
        { "beyond any page number", "{\"pagination\": {\"page\": 1e30, \"pages\": 99999999999}}", 0, 0, 0 },
        { "the largest page", "{\"pagination\": {\"page\": 2147483646, \"pages\": 2147483647}}", INT_MAX - 1, INT_MAX, INT_MAX },
        { "pagination not an object", "{\"pagination\": 7}", 0, 0, 0 },
        { "not JSON", "<html>busy</html>", 0, 0, 0 },
    };

    auto& screen = makeScreen();
    // Counts every request the service should have received: one per typed case, plus one per next
    // page that was asked for.
    size_t sent = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service.script (searchPath, searchReply (c.reply));
        // Each case types its own text, so each is a real change that sends exactly one search.
        type (juce::String ("case ") + c.what);
        ASSERT_TRUE (searchesHandled (++sent));
        EXPECT_EQ (query().pageIndex, c.page);
        EXPECT_EQ (query().pageCount, c.pages);

        // Asks for the next page as scrolling to the end of the table would.
        screen.getItemTable().loadNextPage();

        if (c.nextPageAsked == 0)
        {
            // Gives a wrongly sent page request time to arrive before checking that the count has
            // not grown.
            pumpMessagesFor (20);
            EXPECT_EQ (searchRequestCount(), sent) << "paging has ended";
        }
        else
        {
            ASSERT_TRUE (searchesHandled (++sent));
            EXPECT_EQ (service.requestsTo (searchPath).back().field ("page"), std::to_string (c.nextPageAsked));
        }
    }
}

TEST_F (SearchScreenTest, ASearchThatFailsOrIsRefusedSaysSoOnceAndAnEmptyResultSaysNothing)
{
    using Failure = LocalTestService::Failure;

    struct Case
    {
        const char* what;
        LocalTestService::Script script;
        juce::String notice; // empty: none
        juce::StringArray rows {};
    };

    // Failures of transport or format give the screen's own notice. A refusal that is text is told
    // in the service's words, while one that is not text, or holds only blanks, gives the own
    // notice. Rows in a list are shown even beside a refusal. A reply without a list of rows
    // fails, and an empty list without a refusal is told nothing.
    const Case cases[] {
        { "a page instead of results", { 200, 0, Failure::htmlPage }, SearchLayout::searchFailedNotice },
        { "an error status", { 500, 0, Failure::htmlPage }, SearchLayout::searchFailedNotice },
        { "garbage", { 200, 0, Failure::garbage }, SearchLayout::searchFailedNotice },
        { "a dropped connection", { 200, 0, Failure::dropConnection }, SearchLayout::searchFailedNotice },
        { "a refusal", searchReply (R"({"error_message": "Search is resting"})"), "Search is resting" },
        { "a refusal that is no text", searchReply (R"({"error_message": {"code": 7}})"), SearchLayout::searchFailedNotice },
        { "a refusal of blanks and control characters", searchReply (R"({"error_message": " \n\t\u0007 "})"), SearchLayout::searchFailedNotice },
        // Rows beside a refusal are shown, and the refusal is told beside them.
        { "a refusal as a number beside rows", searchReply (R"({"error_message": 503, "presets": [{"id": 1, "name": "Lead"}]})"), SearchLayout::searchFailedNotice, { "Lead" } },
        { "a refusal beside rows", searchReply (R"({"error_message": "Search is resting", "presets": [{"id": 1, "name": "Lead"}]})"), "Search is resting", { "Lead" } },
        { "a refusal after rows", searchReply (R"({"presets": [{"id": 1, "name": "Lead"}, {"id": 2, "name": "Pad"}], "error_message": "Only two today"})"), "Only two today", { "Lead", "Pad" } },
        { "a refusal beside an empty list", searchReply (R"({"error_message": "Search is resting", "presets": []})"), "Search is resting" },
        { "a refusal beside rows that are no list", searchReply (R"({"error_message": "Search is resting", "presets": "Lead"})"), "Search is resting" },
        { "no list of rows", searchReply (R"({"pagination": {"page": 1, "pages": 1}})"), SearchLayout::searchFailedNotice },
        { "rows as text", searchReply (R"({"presets": "Lead, Pad"})"), SearchLayout::searchFailedNotice },
        { "rows as a number", searchReply (R"({"presets": 2})"), SearchLayout::searchFailedNotice },
        { "rows as an object", searchReply (R"({"presets": {"id": 1, "name": "Lead"}})"), SearchLayout::searchFailedNotice },
        { "rows as an object of rows", searchReply (R"({"presets": {"first": {"id": 1, "name": "Lead"}}})"), SearchLayout::searchFailedNotice },
        { "no results", searchReply (R"({"presets": [], "pagination": {"page": 1, "pages": 1}})"), "" },
    };

    makeScreen();
    size_t sent = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service.script (searchPath, c.script);
        // Marks the notices so that only this case's notices are compared.
        markNotices();
        type (juce::String ("case ") + c.what);
        ASSERT_TRUE (searchesHandled (++sent));
        // Leaves time for a second notice, so a refusal told twice is caught rather than passing.
        pumpMessagesFor (100);

        EXPECT_EQ (noticesShownSinceMark(), c.notice.isEmpty() ? juce::StringArray() : juce::StringArray (c.notice));
        EXPECT_EQ (shownNames(), c.rows);
    }
}

TEST_F (SearchScreenTest, AnEmptyRefusalMemberBesideRowsIsNoRefusal)
{
    // Null, an empty string and strings of blanks or whitespace each count as no refusal.
    const char* members[] { "null", R"("")", R"("  ")", R"(" \n\t ")" };

    makeScreen();
    size_t sent = 0;

    for (const auto* member : members)
    {
        SCOPED_TRACE (member);
        service.script (searchPath, searchReply (std::string (R"({"error_message": )") + member
                                                 + R"(, "presets": [{"id": 1, "name": "Lead"}], "pagination": {"page": 1, "pages": 1}})"));
        markNotices();
        // The counter keeps each typed text different, so every member sends a new search.
        type (juce::String ("empty refusal ") + juce::String (++sent));
        ASSERT_TRUE (searchesHandled (sent));
        pumpMessagesFor (100);

        EXPECT_EQ (noticesShownSinceMark(), juce::StringArray());
        EXPECT_EQ (shownNames(), juce::StringArray ({ "Lead" }));
    }
}

TEST_F (SearchScreenTest, ARowHoldingANumberThatCannotBeReadGoesAndThePageStays)
{
    // Valid JSON all of it: a 30-digit id and an exponent of five digits are no value a row holds.
    service.script (searchPath, searchReply (R"({"presets": [{"id": 1, "name": "Lead"},)"
                                             R"( {"id": 123456789012345678901234567890, "name": "Huge id"},)"
                                             R"( {"id": 3, "name": "Pad", "tags": ["warm", 98765432109876543210987654321]},)"
                                             R"( {"id": 4, "name": "Far", "price": 1e99999},)"
                                             R"( {"id": 5, "name": "Keys"}], "pagination": {"page": 1, "pages": 1}})"));
    makeScreen();
    type ("numbers");
    ASSERT_TRUE (searchesHandled (1));
    pumpMessagesFor (100);

    // Rows holding an unreadable number are dropped whole, whether it is in the id, inside a tag
    // list or in the price. The remaining rows keep their order.
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Lead", "Pad", "Keys" }));
    EXPECT_TRUE (noticesShownSinceMark().isEmpty());
    // The pagination of the same reply is still applied despite the dropped rows.
    EXPECT_EQ (query().pageCount, 1);
}

TEST_F (SearchScreenTest, NoRowKeepsAValueLongerThanAReplysTextMayBe)
{
    // 1 M characters in one field of a row (fifteen times what a row keeps, and a reply that
    // arrives within the search's time-out on a loaded machine under a sanitizer), and longer
    // texts than a row keeps in another row and its child.
    const auto huge = std::string (1000 * 1000, 'x');
    // One character past the limit, the smallest length that must not be kept.
    const auto overLong = std::string (ApiResult::maxKeptCharacters + 1, 'y');
    const auto first = R"({"id": 1, "name": "Lead", "comments": ")" + huge + R"("})";
    const auto second = R"({"id": 2, "name": ")" + overLong + R"(", "user": {"name": ")" + overLong + R"("}})";
    service.script (searchPath, searchReply ("{\"presets\": [" + first + ", " + second + "]}"));
    makeScreen();
    type ("long");
    ASSERT_TRUE (searchesHandled (1));

    const auto rows = layout->getResults();
    ASSERT_EQ (rows.getNumChildren(), 2);
    EXPECT_EQ (rows.getChild (0)[ItemRows::nameKey].toString(), "Lead");
    // The oversized field is dropped from the row, and the row itself stays.
    EXPECT_FALSE (rows.getChild (0).hasProperty ("comments"));
    // The second row is still present, found by its id, although its name and its child's name
    // exceed the limit.
    EXPECT_EQ ((int) rows.getChild (1)[ItemRows::idKey], 2);

    // Walks every row and all of its descendants with an explicit stack, so the "user" child's
    // properties are checked too.
    std::vector<juce::ValueTree> pending (rows.begin(), rows.end());

    while (! pending.empty())
    {
        const auto tree = pending.back();
        pending.pop_back();

        for (int i = 0; i < tree.getNumProperties(); ++i)
            EXPECT_LE (tree[tree.getPropertyName (i)].toString().length(), ApiResult::maxKeptCharacters) << tree.getPropertyName (i).toString();

        pending.insert (pending.end(), tree.begin(), tree.end());
    }
}

TEST_F (SearchScreenTest, TheLocalSearchListsMatchingPresetsInReverseOrderOfThePresetList)
{
    // Four presets whose names overlap in letters: "AL" matches Calm as well, and "alp" matches
    // only Alpha and Alps.
    for (auto* name : { "Alpha", "Beta", "Calm", "Alps" })
        writeLoadablePreset (folder().getChildFile (juce::String (name) + ".fx"), 2741, 48, attributes ({ { "preset_name", name } }));

    scanAndWait();
    const auto presets = processor->getPresetsTree();
    ASSERT_EQ (presets.getNumChildren(), 4);

    // Every property is searched, the file's path too, and the temporary home's name is random:
    // the names say what must be found, the properties what may be found besides.
    struct Case
    {
        const char* text;
        juce::StringArray foundByName;
    };

    const Case cases[] {
        { "", { "Alpha", "Beta", "Calm", "Alps" } },
        { "AL", { "Alpha", "Calm", "Alps" } },
        { "alp", { "Alpha", "Alps" } },
        { "zzz", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Builds the expected list by the rule the search keeps: an entry matches when any
        // property's text contains the search text, ignoring case.
        juce::StringArray expected;

        for (const auto& entry : presets)
            for (int i = 0; i < entry.getNumProperties(); ++i)
                if (entry[entry.getPropertyName (i)].toString().containsIgnoreCase (c.text))
                {
                    // Inserting at the front reverses the order, so entries scanned as Alpha then
                    // Alps are expected as Alps, Alpha.
                    expected.insert (0, entry[ItemRows::nameKey].toString());
                    // Stops at the first matching property, so an entry that matches in several
                    // properties is listed once.
                    break;
                }

        const auto found = SearchLayout::findLocalPresets (presets, c.text);
        juce::StringArray names;

        for (const auto& row : found)
            names.add (row[ItemRows::nameKey].toString());

        // Checks the named presets separately, because matches in a path under the random home may
        // add entries besides them.
        for (const auto& name : c.foundByName)
            EXPECT_TRUE (names.contains (name)) << name;

        EXPECT_EQ (names, expected);
    }

    // Copies: changing a found row leaves the processor's list alone; an entry without any
    // property never matches, not even an empty text.
    auto withEmpty = presets.createCopy();
    withEmpty.appendChild (juce::ValueTree ("Preset"), nullptr);
    auto found = SearchLayout::findLocalPresets (withEmpty, "");
    // Four, not five: the empty entry has no property that could contain even the empty text.
    EXPECT_EQ (found.getNumChildren(), 4);
    found.getChild (0).setProperty (ItemRows::nameKey, "changed", nullptr);
    // The found rows are copies, so the name set on the copy never appears in the processor's
    // list.
    EXPECT_FALSE (presets.getChildWithProperty (ItemRows::nameKey, "changed").isValid());
}

TEST_F (SearchScreenTest, TheLibraryToggleShowsTheFilteredLibraryTreeAndSendsNoRequest)
{
    writeLoadablePreset (folder().getChildFile ("Warm Keys.fx"), 2741, 48, attributes ({ { "preset_name", "Warm Keys" } }));
    scanAndWait();
    auto& screen = makeScreen (420, 300);
    // The library view starts hidden, with the table showing.
    EXPECT_FALSE (screen.getLibraryView().isVisible());

    screen.getLibraryToggle().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.getLibraryView().isVisible(); }));
    // The toggle is 25 pixels wide and the box starts 4 pixels after it. The view fills the rest
    // below a 24-pixel top row: 300 - 24 = 276 high.
    EXPECT_EQ (screen.getLibraryToggle().getBounds(), juce::Rectangle<int> (0, 0, 25, 20));
    EXPECT_EQ (screen.getSearchBox().getBounds(), juce::Rectangle<int> (29, 0, 210, 20));
    EXPECT_EQ (screen.getLibraryView().getBounds(), juce::Rectangle<int> (0, 24, 420, 276));

    type ("warm");
    runPostedMessages();
    pumpMessagesFor (50);
    // While the library is shown, typing filters the tree locally, so no request is sent and the
    // results stay empty.
    EXPECT_EQ (searchRequestCount(), 0u);
    EXPECT_EQ (screen.getResults().getNumChildren(), 0);

    juce::StringArray shown;
    // Walks the shown tree depth first, opening each item before descending into it, and collects
    // every item's name.
    std::function<void (juce::TreeViewItem*)> collect = [&] (juce::TreeViewItem* item) {
        for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
        {
            auto* sub = item->getSubItem (i);
            shown.add (static_cast<LibraryTreeItem*> (sub)->tree[ItemRows::nameKey].toString());
            sub->setOpen (true);
            collect (sub);
        }
    };
    collect (screen.getLibraryView().getShownRoot());
    EXPECT_TRUE (shown.contains ("Warm Keys")) << shown.joinIntoString (", ");

    // Off again: the table is back and the same text goes to the web service.
    screen.getLibraryToggle().triggerClick();
    // Turning the library off sends the text that was typed while it was shown as the first web
    // search.
    ASSERT_TRUE (searchesHandled (1));
    EXPECT_FALSE (screen.getLibraryView().isVisible());
    EXPECT_EQ (service.requestsTo (searchPath).back().field ("search"), "warm");
}

TEST_F (SearchScreenTest, ANewBalanceMarksTheFocusedRowOwnedAndCopiesItBackById)
{
    struct Case
    {
        const char* what;
        int focused;  // -1: none
        int selected; // the table's selection afterwards, -1: as the focus left it
        int copiedBackTo;
    };

    // Row 1 focused and nothing else selected gets the mark copied back. With nothing focused, no
    // row is marked. When row 2 is selected after the focus, the focused item is marked but no
    // result row is.
    for (const auto& c : { Case { "focused and selected", 1, -1, 1 },
                           Case { "nothing focused", -1, -1, -1 },
                           Case { "another row selected", 1, 2, -1 } })
    {
        SCOPED_TRACE (c.what);
        auto& screen = makeScreen();
        juce::ValueTree rows ("presets");

        for (int id : { 21, 22, 23 })
            rows.appendChild (juce::ValueTree ("object").setProperty (ItemRows::idKey, id, nullptr).setProperty (ItemRows::nameKey, "P" + juce::String (id), nullptr), nullptr);

        screen.addPresetRows (rows);
        auto& table = screen.getItemTable();
        table.getTable().updateContent();

        if (c.focused >= 0)
            table.setFocusedItem (screen.getResults().getChild (c.focused), false);

        if (c.selected >= 0)
            table.getTable().selectRow (c.selected);

        // Setting a balance on the marketplace user data is what starts the owned marking.
        processor->getSharedData().marketplaceUserData.setProperty ("balance", 7.5, nullptr);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ ((bool) screen.getResults().getChild (i)[ItemRows::ownedKey], i == c.copiedBackTo) << "row " << i;

        // The focused item itself is marked owned exactly when something was focused.
        EXPECT_EQ ((bool) ItemRows::focusedRow (table.focusedItem)[ItemRows::ownedKey], c.focused >= 0);
        // Lets posted messages run before the rows and the balance are cleared for the next case.
        runPostedMessages();
        screen.getResults().removeAllChildren (nullptr);
        processor->getSharedData().marketplaceUserData.removeProperty ("balance", nullptr);
        // Drops the screen so the next case builds a fresh one.
        layout = nullptr;
    }
}

TEST_F (SearchScreenTest, TheBusyTextCountsDotsByTheClocksMillisecond)
{
    // Each 300 ms of the second adds a dot: dots are ms / 300 + 1, so 299 gives 1, 300 gives 2 and
    // 999 gives 4.
    for (const auto& [ms, dots] : { std::pair { 0, 1 }, { 299, 1 }, { 300, 2 }, { 599, 2 }, { 600, 3 }, { 899, 3 }, { 900, 4 }, { 999, 4 } })
        EXPECT_EQ (SearchLayout::busyText (ms), " Searching " + juce::String::repeatedString (".", dots)) << ms;

    // Read through the project's clock: moved to 950 ms within its second, four dots.
    const auto now = clock.currentTime().getMilliseconds();
    // Moves forward to millisecond 950 of the current second. For example, from 200 ms it advances
    // (950 - 200 + 1000) % 1000 = 750 ms.
    clock.advanceTimeOfDay (juce::RelativeTime::milliseconds ((950 - now + 1000) % 1000));
    EXPECT_EQ (SearchLayout::busyTextNow(), " Searching ....");
    // 950 + 100 wraps to millisecond 50 of the next second, which gives one dot.
    clock.advanceTimeOfDay (juce::RelativeTime::milliseconds (100));
    EXPECT_EQ (SearchLayout::busyTextNow(), " Searching .");
}

TEST_F (SearchScreenTest, TheBusyBoxShowsWhileTheSearchRunsAndGoesAway)
{
    auto& screen = makeScreen (300, 200);
    // Slow enough that even a loaded machine looks at the screen before the reply comes.
    service.script (searchPath, searchReply (presetPage ("Slow", 2, 1, 1, 1), 5000));
    type ("slow");
    // The web client's thread is running, so the search is in flight and the busy box should be
    // painted.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client().isThreadRunning(); }));

    const auto busy = screen.createComponentSnapshot (screen.getLocalBounds());
    const auto boxColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (StyleSheet::backgroundColourId);
    // A pixel inside the busy box, away from its text, matches the box's background within a
    // tolerance of 24 per channel.
    EXPECT_TRUE (coloursClose (busy.getPixelAt (100, 85), boxColour, 24)) << "inside the box, left of its text";

    ASSERT_TRUE (searchesHandled (1));
    screen.repaint();
    runPostedMessages();
    const auto idle = screen.createComponentSnapshot (screen.getLocalBounds());
    // After the reply the screen paints differently, so the busy box has gone.
    EXPECT_FALSE (sameImages (busy, idle));
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Slow 0", "Slow 1" }));
}

TEST_F (SearchScreenTest, DoubleClickingARowLoadsThatPresetIntoTheProcessor)
{
    writeLoadablePreset (folder().getChildFile ("Major.fx"), 2741, 48, attributes ({ { "preset_name", "Major" } }));
    writeLoadablePreset (folder().getChildFile ("Minor.fx"), 1453, 50, attributes ({ { "preset_name", "Minor" } }));
    scanAndWait();
    // Starts from Major, so a load that does nothing leaves Major's name in place.
    loadProgram ("Major");

    auto& screen = makeScreen (420, 300);
    juce::ValueTree rows ("presets");
    rows.appendChild (juce::ValueTree ("object").setProperty (ItemRows::presetNameKey, "No Name", nullptr), nullptr);
    rows.appendChild (juce::ValueTree ("object").setProperty (ItemRows::nameKey, "Minor", nullptr), nullptr);
    screen.addPresetRows (rows);
    auto& table = screen.getItemTable();
    table.getTable().updateContent();

    // A row without "name" loads nothing.
    table.getTable().selectRow (0);
    // Row 0 has only a preset name key and no name key, so double clicking it must load nothing.
    table.cellDoubleClicked (0, 1, mouseOn (table, 2));
    runPostedMessages();
    EXPECT_EQ (processor->getCurrentPresetName(), "Major");

    table.getTable().selectRow (1);
    table.cellDoubleClicked (1, 1, mouseOn (table, 2));
    // Waits for both the name change and the end of loading before the pads are checked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getCurrentPresetName() == "Minor" && ! processor->isLoading(); }));

    // Every one of the 64 pads must match the notes computed from the values written into Minor's
    // file (1453, 50). Major's values would differ.
    for (int pad = 0; pad < 64; ++pad)
        ASSERT_EQ (processor->getNoteForPad (pad), Padmira_AP::getNoteForPad (pad, 1453, 50)) << "pad " << pad;
}

//==============================================================================
TEST_F (SearchScreenTest, AReplyToAnEarlierSearchIsNotAddedToTheCurrentOne)
{
    auto& screen = makeScreen();
    // Requests are answered in turn: the first with a reply held back 800 ms, the second at once,
    // so the old reply arrives after the new search has started.
    service.scriptInTurn (searchPath, { searchReply (presetPage ("Old", 2, 1, 1, 1), 800), searchReply (presetPage ("New", 2, 11, 1, 1)) });

    type ("first");
    // Waits until the first request has reached the service, so both searches are in flight
    // together.
    ASSERT_TRUE (service.waitForRequests (searchPath, 1));
    type ("second");
    ASSERT_TRUE (searchesHandled (2));
    runPostedMessages();

    // Only the current search's rows are shown, and the late "Old" rows are not added to them.
    EXPECT_EQ (shownNames(), juce::StringArray ({ "New 0", "New 1" }));
    EXPECT_EQ (query().searchText, "second");
    EXPECT_EQ (screen.getResults()["searchtype"].toString(), "presets");
}

TEST_F (SearchScreenTest, APageAskedForTwiceIsShownOnce)
{
    auto& screen = makeScreen();
    service.script (searchPath, searchReply (presetPage ("Row", 2, 1, 1, 1), 300));

    // The same text twice in a row: both replies answer the one search that is shown.
    type ("same");
    ASSERT_TRUE (service.waitForRequests (searchPath, 1));
    // Sends the same search again, so two replies arrive for the same page 1.
    screen.search();
    ASSERT_TRUE (searchesHandled (2));
    runPostedMessages();
    // Each row appears once, not twice.
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Row 0", "Row 1" }));
}
