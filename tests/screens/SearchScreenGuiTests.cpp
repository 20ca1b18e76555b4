/*
 * Each test builds a search screen on the desktop over the real processor and answers its searches
 * from a local test service scripted per path. The user's typing goes through the search box, and
 * `searchesHandled` waits until the service has seen the given number of search requests and the
 * client has taken every reply. The first test walks a whole session: search, page by scrolling,
 * buy, download and snapshot in both colour schemes. The others feed second pages that fail and
 * rows of hostile or wrongly typed JSON, and check what the screen keeps and shows.
 */
#include "screens/SearchScreenTesting.h"

#include "core/FolderLayout.h"
#include "platform/WholeNumber.h"

namespace
{
    // Gives the user tree the id 42 and an email, and its named child the same email; the purchase
    // further down runs with these set.
    void signIn (juce::ValueTree userData)
    {
        userData.setProperty ("id", 42, nullptr);
        userData.setProperty ("email", "buyer@example.com", nullptr);
        userData.getOrCreateChildWithName ("Marvessa", nullptr).setProperty ("email", "buyer@example.com", nullptr);
    }
} // namespace

TEST_F (SearchScreenTest, SearchScrollBuyAndDownloadOnTheDesktop)
{
    signIn (processor->getSharedData().userData);
    // The link points at the local service itself, at the path that `serveFile` below answers, so
    // the download never leaves the test.
    const auto link = service.getAddress() + "/media/presets/Row_3.wav";
    const std::string linkRow = "{\"id\": 3, \"name\": \"Row 3\", \"download_link\": \"" + link.toStdString() + "\"}";
    // Rows "Row 0" to "Row 2" with ids 0 to 2, paginated as page 1 of 2.
    std::string firstPage = presetPage ("Row", 3, 0, 1, 2);
    // The first "]" in the page closes the presets list, since rows hold no brackets, so the link
    // row is appended as the fourth row, with id 3.
    firstPage.insert (firstPage.find ("]"), ", " + linkRow);
    // Enough rows that the view does not show them all: the second page comes when it scrolls.
    for (int i = 4; i < 20; ++i)
        firstPage.insert (firstPage.find ("]"), ", {\"id\": " + std::to_string (i) + ", \"name\": \"Row " + std::to_string (i) + "\"}");

    // The first search gets the 20-row page; the second gets "Next 0" and "Next 1" (ids 100 and
    // 101), page 2 of 2.
    service.scriptInTurn (searchPath, { searchReply (firstPage), searchReply (presetPage ("Next", 2, 100, 2, 2)) });
    service.serveFile ("/media/presets/Row_3.wav", "RIFF-data", "audio/wav");

    auto& screen = makeScreen (360, 240);
    type ("row");
    ASSERT_TRUE (searchesHandled (1));
    // 3 rows from `presetPage`, 1 link row and 16 rows with ids 4 to 19 make 20.
    ASSERT_EQ (screen.getResults().getNumChildren(), 20);
    // Page index and count come from the reply's pagination object.
    EXPECT_EQ (query().pageIndex, 1);
    EXPECT_EQ (query().pageCount, 2);

    // Scrolling past the end asks for the second page, which is appended.
    auto& table = screen.getItemTable();
    // Row 19 is the last row, so after this the view can reach its end; the wait below lets the
    // scroll settle before the wheel event.
    table.getTable().scrollToEnsureRowIsOnscreen (19);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return table.isViewAtEnd(); }));
    // A negative vertical wheel delta scrolls further down, past the end, which is what asks for
    // the next page.
    table.mouseWheelMove (mouseOn (table, 1),
                          juce::MouseWheelDetails { 0.0f, -0.5f, false, false, false });
    ASSERT_TRUE (searchesHandled (2));
    // 20 rows plus the 2 rows of the second page, appended rather than replacing the first page.
    ASSERT_EQ (screen.getResults().getNumChildren(), 22);
    EXPECT_EQ (shownNames()[20], "Next 0");
    EXPECT_EQ (service.requestsTo (searchPath).back().field ("page"), "2");

    // Buying the focused row: the balance reply marks it owned in the results.
    auto bought = screen.getResults().getChild (2);
    table.setFocusedItem (bought, false);
    ASSERT_TRUE (client().purchasePreset (WholeNumber::read (bought[ItemRows::idKey], WholeNumber::clamp).value_or (0)));
    // Only the bought row is marked owned; row 1 beside it stays as it was.
    EXPECT_TRUE ((bool) screen.getResults().getChild (2)[ItemRows::ownedKey]);
    EXPECT_FALSE ((bool) screen.getResults().getChild (1)[ItemRows::ownedKey]);
    EXPECT_EQ ((double) processor->getSharedData().marketplaceUserData["balance"], 10.0);
    closeNotices();

    // Downloading a row's link: the file lands in the downloads folder and the row shows it local.
    auto downloaded = screen.getResults().getChild (3);
    ASSERT_NE (library().downloadFile (juce::URL (link), {}), nullptr);
    // The file is placed under the downloads folder at the link's own path below the service
    // address.
    const auto file = downloadsFolder.getChildFile ("media/presets/Row_3.wav");
    // Waiting for the downloader thread as well as the file ensures the file is complete before
    // its contents are read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return file.existsAsFile() && ! client().downloader.isThreadRunning(); }));
    EXPECT_EQ (file.loadFileAsString(), "RIFF-data");
    table.getTable().scrollToEnsureRowIsOnscreen (3);
    table.getTable().updateContent();
    table.getTable().repaint();
    // On each pass the screen is painted again, and the wait ends once row 3's path property names
    // the downloaded file.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        screen.createComponentSnapshot (screen.getLocalBounds());
        return downloaded[ItemRows::pathKey].toString() == file.getFullPathName();
    }));
    closeNotices();

    // The screen with its results, as the user sees it in both colour schemes.
    table.getTable().scrollToEnsureRowIsOnscreen (0);
    auto* sheet = StyleSheet::getDefault();
    ASSERT_NE (sheet, nullptr);

    // Dark first, then light; each change is pushed to the screen before it is captured.
    for (auto light : { false, true })
    {
        sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), light, 0.0f);
        screen.sendLookAndFeelChange();
        const auto image = screen.createComponentSnapshot (screen.getLocalBounds());
        EXPECT_TRUE (writeSnapshot (image, light ? "search-screen-light.png" : "search-screen-dark.png").isValid());
    }

    // Returns to the dark scheme so later tests start from the default look.
    sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);
}

//==============================================================================
TEST_F (SearchScreenTest, AServiceThatStopsAnsweringWhilePagingEndsThePagingAndKeepsTheRows)
{
    struct Case
    {
        const char* what;
        LocalTestService::Failure failure;
        int status;
    };

    auto& screen = makeScreen (300, 200);
    // Counts the search requests expected so far; the service's records are not cleared between
    // cases, so each check is cumulative.
    size_t sent = 0;

    for (const auto& c : { Case { "dropped connection", LocalTestService::Failure::dropConnection, 200 },
                           Case { "server error", LocalTestService::Failure::none, 500 },
                           Case { "html page", LocalTestService::Failure::htmlPage, 200 },
                           Case { "garbage", LocalTestService::Failure::garbage, 200 } })
    {
        SCOPED_TRACE (c.what);
        LocalTestService::Script failing;
        failing.failure = c.failure;
        failing.status = c.status;
        // The first reply is two rows, "Kept 0" and "Kept 1", on page 1 of 5, so a next page
        // exists; the second reply fails in the way the case names.
        service.scriptInTurn (searchPath, { searchReply (presetPage ("Kept", 2, 1, 1, 5)), failing });

        // A different text for each case, so every pass sends a new search.
        type (juce::String ("paging ") + c.what);
        ASSERT_TRUE (searchesHandled (++sent));
        // Asks for page 2 directly instead of by scrolling; this request gets the failing reply.
        screen.getItemTable().loadNextPage();
        ASSERT_TRUE (searchesHandled (++sent));

        EXPECT_EQ (shownNames(), juce::StringArray ({ "Kept 0", "Kept 1" }));
        // After the failure both page index and page count are 0, and the rows already shown stay.
        EXPECT_EQ (query().pageIndex, 0);
        EXPECT_EQ (query().pageCount, 0);

        // With the paging reset, a further call sends nothing within the 20 ms pumped below.
        screen.getItemTable().loadNextPage();
        pumpMessagesFor (20);
        EXPECT_EQ (searchRequestCount(), sent) << "no further page is asked for";
        // Paints the screen in its failed state, so drawing it is exercised too.
        screen.createComponentSnapshot (screen.getLocalBounds());
    }
}

TEST_F (SearchScreenTest, RowsWithWronglyTypedOrHostileKeysAreShownAsFarAsTheyGo)
{
    struct Case
    {
        const char* what;
        std::string reply;
        int rows;
    };

    // A 100000-character name, used as the third row of the "hostile names" case.
    const std::string huge (100000, 'x');
    // A negative row count means the count is not checked, only that the screen renders.
    const Case cases[] {
        { "wrong types",
          "{\"presets\": [{\"id\": \"abc\", \"name\": 5, \"user_name\": [1, 2], \"preset_name\": {\"x\": 1}, \"owned\": \"yes\"}]}", 1 },
        { "hostile names",
          "{\"presets\": [{\"id\": 1, \"name\": \"../../etc/passwd\"}, {\"id\": 2, \"name\": \"*?\\\"'\\u0001\\u001f\"}, {\"id\": -5, \"name\": \"" + huge + "\"}]}", 3 },
        { "empty rows", "{\"presets\": [{}, {}]}", 2 },
        { "rows not objects", "{\"presets\": [1, \"two\", null]}", 0 },
        { "presets not a list", "{\"presets\": \"none\"}", 0 },
        { "overlong UTF-8", "{\"presets\": [{\"id\": 1, \"name\": \"\xc0\xaf\xe0\x80\xaf\"}]}", -1 },
    };

    auto& screen = makeScreen (300, 200);
    size_t sent = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service.script (searchPath, searchReply (c.reply));
        type (juce::String ("hostile ") + c.what);
        ASSERT_TRUE (searchesHandled (++sent));

        if (c.rows >= 0)
        {
            EXPECT_EQ (screen.getResults().getNumChildren(), c.rows);
        }

        // Refreshes the table from the new results before the snapshot.
        screen.getItemTable().getTable().updateContent();
        const auto image = screen.createComponentSnapshot (screen.getLocalBounds());
        EXPECT_FALSE (isBlank (image));

        // A double-click on a hostile row asks the processor by name and leaves the files alone.
        if (screen.getResults().getNumChildren() > 0)
        {
            // Every file below home is recorded before the double-click, so that files created by
            // it can be told apart.
            const auto before = filesBelowHome();
            screen.getItemTable().getTable().selectRow (0);
            // A double-click on row 0, column 1, made with a click count of 2.
            screen.getItemTable().cellDoubleClicked (0, 1, mouseOn (screen, 2));
            runPostedMessages();
            // The only new files allowed are ones ending in ".fx" or with "Settings" in their
            // path.
            for (const auto& path : filesBelowHome())
                EXPECT_TRUE (before.contains (path) || path.endsWith (".fx") || path.contains ("Settings")) << path;
            closeNotices();
        }
    }
}
