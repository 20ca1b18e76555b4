/*
 * Tests the news list screen and its cards against a scripted local service. The tests cover the
 * list's single GET to the news path, how cards are spaced and how the list grows, how malformed
 * or failing replies are absorbed, and where the action button sits and what text it shows. They
 * also cover which picture addresses are fetched and which card actions download a pack into the
 * library. The News fixture holds at most one list and one card; openList, openListAndWaitForReply
 * and makeCard each replace the previous one, and TearDown destroys both before the base teardown.
 * Every check that depends on asynchronous work pumps messages until a condition holds or a set
 * time passes.
 */
#include "library/LibraryManager.h"
#include "library/LibraryTesting.h"
#include "screens/NewsList.h"
#include "screens/ScreenTesting.h"
#include "web/ServiceAddresses.h"
#include "support/Snapshots.h"
#include "ui/StyleSheet.h"

namespace
{
    // Serialises a var holding the text, which quotes and escapes it as a JSON string literal, so
    // headlines with quotes or control characters still give valid JSON.
    juce::String jsonText (const juce::String& text) { return juce::JSON::toString (juce::var (text)); }

    // One news entry in the shape the service sends; each field becomes a string property of one
    // JSON object.
    struct Entry
    {
        juce::String headline, body, action, actionUrl, image;
    };

    // Builds the JSON array a news reply carries, one object per entry in order, with the keys
    // news_image, headline, body, action and action_url; an empty vector gives "[]".
    juce::String entriesJson (const std::vector<Entry>& entries)
    {
        juce::StringArray objects;

        for (const auto& e : entries)
            objects.add ("{\"news_image\": " + jsonText (e.image) + ", \"headline\": " + jsonText (e.headline) + ", \"body\": "
                         + jsonText (e.body) + ", \"action\": " + jsonText (e.action) + ", \"action_url\": " + jsonText (e.actionUrl) + "}");

        return "[" + objects.joinIntoString (", ") + "]";
    }

    // Encodes a size-by-size RGB image filled with one colour as PNG bytes for the service to
    // serve; the bytes are copied into the string before the stream goes out of scope.
    std::string pngOf (juce::Colour colour, int size)
    {
        juce::Image picture (juce::Image::RGB, size, size, true);
        picture.clear (picture.getBounds(), colour);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (picture, png);
        return std::string (static_cast<const char*> (png.getData()), png.getDataSize());
    }

    // True when the image box holds no valid picture or only a blank one; either state counts as
    // showing nothing.
    bool showsNoPicture (const ImageBox& box)
    {
        return ! box.getPicture().isValid() || isBlank (box.getPicture());
    }

    class News : public ScreenTest
    {
    protected:
        // Destroys the list and the card before ScreenTest's teardown runs, so neither component
        // outlives what the base fixture tears down.
        void TearDown() override
        {
            list.reset();
            card.reset();
            ScreenTest::TearDown();
        }

        // Scripts the service's reply to the news path; it must be called before a list is made,
        // since the list asks for the news when it is created.
        void serveNews (const juce::String& json) { service.script (NewsList::newsPath, jsonReply (json.toStdString())); }

        /** A list of the given size that has its reply. */
        NewsList& openList (int width, int height, int expectedItems)
        {
            // Makes a fresh list, sizes it, waits until it has taken exactly one reply, then
            // checks the item count. EXPECT is used because gtest's ASSERT macros only work in
            // functions returning void.
            list = std::make_unique<NewsList>();
            list->setBounds (0, 0, width, height);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return list->getNumRepliesTaken() == 1; }));
            EXPECT_EQ (list->getNumItems(), expectedItems);
            return *list;
        }

        /** The list reached the service and its reply was handled (whatever it was). */
        NewsList& openListAndWaitForReply (int width, int height)
        {
            // Same as openList but without the item count, for replies that fail or whose count
            // the caller checks itself.
            list = std::make_unique<NewsList>();
            list->setBounds (0, 0, width, height);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return list->getNumRepliesTaken() == 1; }));
            return *list;
        }

        NewsItem& makeCard (const Entry& e)
        {
            // Builds a card directly from a ValueTree of type object with the same keys a reply
            // carries, bypassing the list and the service.
            juce::ValueTree entry ("object");
            entry.setProperty ("news_image", e.image, nullptr)
                .setProperty ("headline", e.headline, nullptr)
                .setProperty ("body", e.body, nullptr)
                .setProperty ("action", e.action, nullptr)
                .setProperty ("action_url", e.actionUrl, nullptr);
            card = std::make_unique<NewsItem> (entry);
            // 366 x 150 is the card size inside a 380-wide list.
            card->setBounds (0, 0, 366, 150);
            return *card;
        }

        // Writes a zip holding one preset file to the temp folder, reads its bytes, deletes the
        // file and serves the bytes at the path on the given service. The only copy a download can
        // reach is therefore the one on that service.
        void serveZip (const juce::String& path, LocalTestService& where)
        {
            const auto made = LibraryTesting::writeZip (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("news-pack.zip"),
                                                        { { "Presets/VW Padmira/News Pack/Lead.fx", "<Preset/>" } });
            juce::MemoryBlock bytes;
            made.loadFileAsData (bytes);
            made.deleteFile();
            where.serveFile (path.toStdString(), std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        }

        /** The library is loaded before a card asks it to download, as it is once the page is open. */
        void loadLibrary()
        {
            // Waits for the library manager to finish loading; a failed ASSERT here returns from
            // this helper only, not from the calling test.
            auto& library = shared().getLibraryManager();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! library.isLoading(); }));
        }

        // Assigning a new list or card destroys the previous one, so at most one of each exists at
        // a time.
        std::unique_ptr<NewsList> list;
        std::unique_ptr<NewsItem> card;
    };
} // namespace

//==============================================================================
TEST_F (News, TheListAsksForTheNewsOnceWhenMade)
{
    serveNews ("[]");
    openList (380, 382, 0);
    // Gives the list time to send a second request, so the count of one below shows that it asks
    // only once.
    pumpMessagesFor (300);

    const auto sent = service.requestsTo (NewsList::newsPath);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].method, "GET");
    // The request carries exactly one field, OS, whose value is the running system's name.
    EXPECT_EQ (sent[0].fieldNames(), std::vector<std::string> { "OS" });
    EXPECT_EQ (sent[0].field ("OS"), juce::SystemStats::getOperatingSystemName().toStdString());
}

TEST_F (News, CardsAreSpacedByTheWidthAndTheListGrowsToHoldThem)
{
    // The width and height the list is given, the number of entries served, and the list height
    // expected after the reply.
    struct Case
    {
        int width, height, entries;
        int expectedHeight;
    };

    // 380 wide: s = 152, cards at 2, 154, 306, each 366 x 150; the third ends at 456.
    const std::vector<Case> cases {
        { 380, 382, 3, 460 },
        { 380, 600, 3, 600 },
        { 380, 100, 1, 156 },
        { 250, 10, 4, 404 },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        serveNews (entriesJson (std::vector<Entry> ((size_t) c.entries, Entry { "Headline", "Body", "", "", "" })));
        auto& l = openList (c.width, c.height, c.entries);
        // The card pitch s is two fifths of the width. Each card sits at y = s * i + 2, is s - 2
        // tall and is 14 pixels narrower than the list. For a width of 250, s = 100, so four cards
        // end at 302 + 98 = 400. The list is then 404 tall, four more than the last card's bottom,
        // unless its given height is larger, as the 600 case shows.
        const auto s = c.width / 2.5;

        for (int i = 0; i < c.entries; ++i)
            EXPECT_EQ (l.getItem (i)->getBounds(), juce::Rectangle<int> (2, (int) (s * i + 2), c.width - 14, (int) (s - 2))) << c.width << " card " << i;

        EXPECT_EQ (l.getHeight(), c.expectedHeight) << c.width << " x " << c.height;
        EXPECT_EQ (l.getWidth(), c.width);
    }

    // Long texts do not make a card taller: they are cut to the card.
    service.clearRecords();
    // A 4,500-character headline and a 10,000-character body must leave the card at its usual
    // bounds.
    serveNews (entriesJson ({ { juce::String::repeatedString ("Headline ", 500), juce::String::repeatedString ("body text ", 1000), "", "", "" } }));
    auto& l = openList (380, 100, 1);
    EXPECT_EQ (l.getItem (0)->getBounds(), juce::Rectangle<int> (2, 2, 366, 150));
    EXPECT_EQ (l.getHeight(), 156);
}

TEST_F (News, AReplyReplacesTheCardsAndHostileRepliesLeaveTheListUsable)
{
    // name labels the failure output, script is the whole reply the service gives, and cards is
    // how many cards the list must hold afterwards.
    struct Case
    {
        const char* name;
        LocalTestService::Script script;
        int cards;
    };

    using Failure = LocalTestService::Failure;
    // 500 well-formed entries, more than the list keeps; the case expects exactly
    // NewsList::maxItems cards.
    const auto tooMany = entriesJson (std::vector<Entry> (500, Entry { "h", "b", "", "", "" }));

    // A reply that is no JSON array gives no cards, and neither do array members that are not
    // objects. An object member with wrong or missing fields still gives one card. A NUL escape
    // makes the reader refuse the whole reply, and transport failures or a 503 leave the list
    // empty.
    const std::vector<Case> cases {
        { "an object instead of a list", jsonReply ("{\"news\": {\"headline\": \"x\"}, \"headline\": \"y\"}"), 0 },
        { "scalars and lists in the list", jsonReply ("[1, \"two\", [3], null, true]"), 0 },
        { "entries of wrong types", jsonReply ("[{\"headline\": 5, \"body\": {\"x\": 1}, \"action\": [1], \"action_url\": 7, \"news_image\": {}}]"), 1 },
        { "an empty entry", jsonReply ("[{}]"), 1 },
        { "control characters and quotes", jsonReply ("[{\"headline\": \"a\\u0001b\\u0007\\\"'*?../\", \"body\": \"\\r\\n\\t\"}]"), 1 },
        { "a NUL character, which the reader refuses", jsonReply ("[{\"headline\": \"a\\u0000b\"}]"), 0 },
        { "huge texts", jsonReply (entriesJson ({ { juce::String::repeatedString ("H", 10000), juce::String::repeatedString ("B", 100000), juce::String::repeatedString ("A", 10000), "", "" } }).toStdString()), 1 },
        { "hundreds of entries", jsonReply (tooMany.toStdString()), NewsList::maxItems },
        { "garbage", failingWith (Failure::garbage), 0 },
        { "an HTML page", failingWith (Failure::htmlPage), 0 },
        { "a dropped connection", failingWith (Failure::dropConnection), 0 },
        { "a server error", failingWith (Failure::none, 503), 0 },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        service.script (NewsList::newsPath, c.script);
        // Each case makes a fresh list, which sends its own request after the records are cleared
        // and the new script is set.
        auto& l = openListAndWaitForReply (380, 382);

        EXPECT_EQ (l.getNumItems(), c.cards) << c.name;
        // The child count must match the item count, so each item is a child component and no
        // other children are added.
        EXPECT_EQ (l.getNumChildComponents(), c.cards) << c.name;

        // Every card paints without trouble, whatever its entry held.
        const auto image = renderComponent (l);
        // Even a list with no cards renders as something other than a blank image.
        EXPECT_FALSE (isBlank (image)) << c.name;
    }
}

TEST_F (News, ACardShowsItsActionButtonOnlyWhenTheEntryHasAnAction)
{
    // In a 366 x 150 card the button ends 10 pixels from the right and 5 from the bottom (256 +
    // 100 = 356, 120 + 25 = 145). The picture is a square inset 8 pixels on each side (150 - 16 =
    // 134).
    auto& withAction = makeCard ({ "New pack", "Get it now", "Get Pack", address ("/files/pack.zip"), "" });
    EXPECT_TRUE (withAction.getActionButton().isVisible());
    EXPECT_EQ (withAction.getActionButton().getButtonText(), "Get Pack");
    EXPECT_EQ (withAction.getActionButton().getBounds(), juce::Rectangle<int> (256, 120, 100, 25));
    EXPECT_EQ (withAction.getPicture().getBounds(), juce::Rectangle<int> (8, 8, 134, 134));

    // Same URL but empty action text: the button is hidden, so a URL alone does not make an
    // action.
    auto& withoutAction = makeCard ({ "New pack", "Get it now", "", address ("/files/pack.zip"), "" });
    EXPECT_FALSE (withoutAction.getActionButton().isVisible());
}

// A 2,000-character action was squeezed into its button, and the button stood over the body
// text. The button shows the start of the action that one line of it holds, and the body is
// written above the button.
TEST_F (News, AnActionOfAnyLengthShowsWhatItsButtonHoldsAndTheBodyStaysAboveIt)
{
    // A body far longer than any card can show, so it would reach the button unless the layout
    // keeps it above.
    const auto longBody = juce::String::repeatedString ("Sixty bright key layouts for the grid. ", 60);
    // A short action, a long wrapping one, one unbroken 2,000-character word, and text with a line
    // break.
    const juce::String actions[] {
        "Get Pack",
        juce::String::repeatedString ("Download the whole pack now ", 80),
        juce::String::repeatedString ("W", 2000),
        "Line one\nline two",
    };

    // The default card size plus one smaller and one larger, so the layout is checked at several
    // scales.
    for (const auto& size : { juce::Rectangle<int> (366, 150), juce::Rectangle<int> (186, 78), juce::Rectangle<int> (586, 238) })
    {
        for (const auto& action : actions)
        {
            auto& c = makeCard ({ "Headline", longBody, action, address ("/files/pack.zip"), "" });
            c.setSize (size.getWidth(), size.getHeight());
            const auto& button = c.getActionButton();
            const auto shown = button.getButtonText();
            // Measures with the font the look and feel uses for this button at its height; the
            // const_cast is there only because getTextButtonFont takes a non-const button.
            const auto font = button.getLookAndFeel().getTextButtonFont (const_cast<juce::TextButton&> (button), button.getHeight());
            const auto what = size.toString() + ", " + action.substring (0, 20);

            // The shown text must fit with 8 pixels to spare across the button.
            EXPECT_LE (font.getStringWidthFloat (shown), (float) (button.getWidth() - 8)) << what << ": " << shown;
            EXPECT_FALSE (shown.containsChar ('\n')) << what;
            const auto oneLine = action.replaceCharacter ('\n', ' ');
            // The shown text is either the whole action on one line, with line breaks turned into
            // spaces, or a prefix of that line followed by "...".
            EXPECT_TRUE (shown == oneLine || (shown.endsWith ("...") && oneLine.startsWith (shown.dropLastCharacters (3)))) << what << ": " << shown;
            EXPECT_FALSE (c.getBodyArea().intersects (button.getBounds())) << what;
        }
    }
}

TEST_F (News, PicturesComeOnlyFromWebAddressesAndBadOnesStayEmpty)
{
    // fresh.png is a real 16 x 16 PNG, while broken.png is served with an image type but holds
    // text.
    service.serveFile ("/media/news/fresh.png", pngOf (juce::Colours::green, 16), "image/png");
    service.serveFile ("/media/news/broken.png", "this is no picture", "image/png");

    auto& good = makeCard ({ "h", "b", "", "", address ("/media/news/fresh.png") });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return good.getPicture().getPicture().isValid(); }));
    // The 16-pixel width shows that the served picture itself was decoded.
    EXPECT_EQ (good.getPicture().getPicture().getWidth(), 16);

    auto& broken = makeCard ({ "h", "b", "", "", address ("/media/news/broken.png") });
    // Waits for the request, then for fetching to end, then a little longer, so a late decode
    // would show before the check.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo ("/media/news/broken.png").size() == 1; }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! broken.getPicture().isFetching(); }));
    pumpMessagesFor (100);
    EXPECT_TRUE (showsNoPicture (broken.getPicture()));

    // A picture named by a path of this computer is not read.
    const auto local = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("local-news.png");
    // A real PNG on disk, so a card that read it would hold a picture and fail the blank check.
    local.replaceWithData (pngOf (juce::Colours::red, 8).data(), pngOf (juce::Colours::red, 8).size());

    // Nor is one whose address the address rule refuses: too long, or with a control character.
    const juce::String refusedSources[] {
        local.getFullPathName(),
        "file://" + local.getFullPathName(),
        "../../etc/passwd",
        address ("/media/news/" + juce::String::repeatedString ("a", ServiceAddresses::longestAddress) + ".png"),
        address ("/media/news/" + juce::String::repeatedString ("a", 1024 * 1024)),
        address ("/media/news/" + juce::String::charToString (0x202e) + "gnp.a"),
        address ("/media/news/a" + juce::String::charToString (0x85) + ".png"),
    };

    // Clears the records so that the empty-requests check below covers only the refused sources.
    service.clearRecords();

    for (const auto& source : refusedSources)
    {
        auto& refused = makeCard ({ "h", "b", "", "", source });
        // Refused sources are dropped before any fetch, so the box's source stays empty.
        EXPECT_TRUE (refused.getPicture().getSource().isEmpty()) << source.substring (0, 60);
        EXPECT_TRUE (showsNoPicture (refused.getPicture())) << source.substring (0, 60);
    }

    pumpMessagesFor (200);
    // None of the refused addresses reached the service, including those that pointed at it.
    EXPECT_TRUE (service.requests().empty());

    local.deleteFile();
}

TEST_F (News, AZipActionOnTheServiceDownloadsThePackIntoTheLibrary)
{
    // The library must finish loading before the card's action asks it to install.
    loadLibrary();
    serveZip ("/files/NewsPack.zip", service);

    auto& c = makeCard ({ "New pack", "b", "Get Pack", address ("/files/NewsPack.zip"), "" });
    click (c.getActionButton());

    // Waits for the install notice, then checks three things: the pack was fetched once, its
    // preset landed under the user folder at the path it had in the zip, and the archive is gone
    // from the downloads folder.
    ASSERT_TRUE (showsNotice ("New Presets Installed"));
    EXPECT_EQ (service.requestsTo ("/files/NewsPack.zip").size(), 1u);
    EXPECT_TRUE (userBaseFolder.getChildFile ("Presets/VW Padmira/News Pack/Lead.fx").existsAsFile());
    EXPECT_FALSE (downloadsFolder.getChildFile ("NewsPack.zip").exists()) << "the archive goes once installed";
}

TEST_F (News, APackAskedForWhileAnotherDownloadRunsIsSaidNotToHaveStartedNotToBeRefused)
{
    loadLibrary();
    serveZip ("/files/NewsPack.zip", service);
    // Scripts a 100,000-byte body sent as a trickle, to keep the downloader busy while the card's
    // action runs.
    service.script ("/files/slow.bin", { 200, 0, LocalTestService::Failure::trickle, 200, 0, std::string (100000, 's'), "application/octet-stream" });

    auto& downloader = shared().getLibraryManager().api.downloader;
    const auto running = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("slow.bin");
    // Occupies the shared downloader with the slow file before the click.
    ASSERT_TRUE (downloader.startDownload (juce::URL (address ("/files/slow.bin")), running, false));

    auto& c = makeCard ({ "New pack", "b", "Get Pack", address ("/files/NewsPack.zip"), "" });
    click (c.getActionButton());

    // The card reports the pack as not started rather than refused, and never requests it.
    EXPECT_EQ (noticesShown (300), Downloader::notStartedNotice);
    EXPECT_TRUE (service.requestsTo ("/files/NewsPack.zip").empty());

    // Stops the slow download and waits until the downloader is idle before teardown.
    downloader.stop();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader.isBusy(); }));
}

TEST_F (News, OtherActionsDownloadNothingAndOpenNothing)
{
    loadLibrary();
    // A second service on another address serving a real pack, so a zip on a different server is
    // present to be refused.
    LocalTestService elsewhere;
    serveZip ("/files/pack.zip", elsewhere);
    // On the service only the capitalised .ZIP name exists, so a download would succeed if the
    // action tried it.
    serveZip ("/files/pack.ZIP", service);
    service.serveFile ("/news/page.html", "<html></html>", "text/html");

    struct Case
    {
        const char* name;
        juce::String url;
        juce::String notice;
    };

    // The service's host and port without the scheme, used to build an address whose authority
    // starts with them but names another host after the @.
    const auto host = service.getAddress().fromFirstOccurrenceOf ("://", false, false);
    // Addresses on the service that are not a lowercase .zip give no notice at all. Every other
    // address, off the service or refused by the address rule, gives the refused-download notice.
    // No case sends a request or starts a download thread.
    const std::vector<Case> cases {
        { "a .ZIP in capitals", address ("/files/pack.ZIP"), "" },
        { "a web page", address ("/news/page.html"), "" },
        { "an empty address", "", "" },
        { "another server", elsewhere.getAddress() + "/files/pack.zip", NewsItem::refusedDownloadNotice },
        { "another server behind the service's name", "http://" + host + "@127.0.0.2/files/pack.zip", NewsItem::refusedDownloadNotice },
        { "another port of the service's host", service.getAddress() + "1/files/pack.zip", NewsItem::refusedDownloadNotice },
        { "a local file", "file:///tmp/pack.zip", NewsItem::refusedDownloadNotice },
        { "a local path", "/tmp/pack.zip", NewsItem::refusedDownloadNotice },
        { "a relative path", "../../pack.zip", NewsItem::refusedDownloadNotice },
        { "another scheme", "ftp://127.0.0.1/pack.zip", NewsItem::refusedDownloadNotice },
        { "a control character", address ("/files/pa\nck.zip"), NewsItem::refusedDownloadNotice },
        { "the service's address with no path", service.getAddress() + ".zip", NewsItem::refusedDownloadNotice },
        { "an address on the service past the bound", address ("/files/" + juce::String::repeatedString ("a", ServiceAddresses::longestAddress) + ".zip"), NewsItem::refusedDownloadNotice },
        { "a million characters on the service", address ("/files/" + juce::String::repeatedString ("a", 1024 * 1024) + ".zip"), NewsItem::refusedDownloadNotice },
        { "a million letters", juce::String::repeatedString ("a", 1024 * 1024) + ".zip", NewsItem::refusedDownloadNotice },
        { "a right-to-left override", address ("/files/" + juce::String::charToString (0x202e) + "kcap.zip"), NewsItem::refusedDownloadNotice },
        { "a next-line control", address ("/files/pa" + juce::String::charToString (0x85) + "ck.zip"), NewsItem::refusedDownloadNotice },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        elsewhere.clearRecords();

        auto& item = makeCard ({ "h", "b", "Go", c.url, "" });
        click (item.getActionButton());

        EXPECT_EQ (noticesShown (300), c.notice) << c.name;
        EXPECT_TRUE (service.requests().empty()) << c.name;
        EXPECT_TRUE (elsewhere.requests().empty()) << c.name;
        // The downloader thread never starts, not even to fail.
        EXPECT_FALSE (shared().getLibraryManager().api.downloader.isThreadRunning()) << c.name;
    }

    // No case left any file in the downloads folder.
    EXPECT_TRUE (downloadsFolder.findChildFiles (juce::File::findFiles, true).isEmpty());
}

//==============================================================================
TEST_F (News, SnapshotsOfTheListInBothColourModes)
{
    // Two pictures in distinct colours, so the snapshots include the cards' pictures.
    service.serveFile ("/media/news/one.png", pngOf (juce::Colours::orange, 64), "image/png");
    service.serveFile ("/media/news/two.png", pngOf (juce::Colours::teal, 64), "image/png");
    serveNews (entriesJson ({
        { "Spring sale", "Every preset pack is half price until the end of the month.", "Shop", address ("/store/"), address ("/media/news/one.png") },
        { "New pack: Glass Keys", "Sixty bright key layouts for the grid, ready to play.", "Get Pack", address ("/files/glass.zip"), address ("/media/news/two.png") },
        { "Version 6.85", "Smoother lights on every Launchpad model.", "", "", "" },
    }));
    auto& l = openList (380, 382, 3);
    // The snapshots wait for the first two pictures; the third entry has none.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        return l.getItem (0)->getPicture().getPicture().isValid() && l.getItem (1)->getPicture().getPicture().isValid();
    }));

    juce::Image images[2];

    // light is false and then true, which also indexes images as 0 for dark and 1 for light.
    for (const auto light : { false, true })
    {
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        // Tells the list and its cards that the look and feel changed, so rendering uses the new
        // scheme.
        l.sendLookAndFeelChange();
        images[light] = writeSnapshot (renderComponent (l), light ? "news-list-light.png" : "news-list-dark.png");
        ASSERT_TRUE (images[light].isValid());
        // The snapshot covers the whole list at its own size.
        EXPECT_EQ (images[light].getBounds(), l.getLocalBounds());
    }

    // The two schemes must render differently.
    EXPECT_FALSE (sameImages (images[0], images[1]));
}
