/*
 * Checks that the adaptor's preset search and audio clip fetch send the expected fields to the
 * local test service, and that broken or badly shaped replies are handled without harm. SearchTest
 * drives one API_Adaptor against the fixture's service. searchAndTakeReply starts a search, then
 * pumps messages until a reply for the search address can be taken. Cases that read the sign-in
 * state first clear the service's records and replace the static API_Adaptor::userData tree. That
 * tree is shared, so an e-mail set in one case would otherwise reach the next. The clip tests
 * check which e-mail the information request carries, which link is downloaded, and that missing,
 * mistyped or foreign links start no download.
 */
#include "WebTestFixture.h"
#include "core/FolderLayout.h"

using Failure = LocalTestService::Failure;
using Names = std::vector<std::string>;

class SearchTest : public WebTest
{
protected:
    // The search runs asynchronously, so its reply is polled while messages are pumped. If nothing
    // arrives, EXPECT_TRUE records the failure and an empty ApiResult is returned, so the caller's
    // checks fail instead of reading an absent value.
    ApiResult searchAndTakeReply (const SearchQuery& query)
    {
        adaptor.search (query);
        std::optional<ApiResult> reply;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (reply = adaptor.takeNewestReplyFor ({ searchAddress() })).has_value(); }));
        return reply.value_or (ApiResult());
    }

    // Built on the local service's address, so every search goes to the test service; the path
    // matches the one passed to requestsTo below.
    juce::String searchAddress() const { return service.getAddress() + "/presets/get_presets/"; }

    // Gives absolute links back into the local service, for scripted replies whose links the
    // adaptor must follow.
    juce::String clipAddress (const juce::String& path) const { return service.getAddress() + path; }

    API_Adaptor adaptor;
};

TEST_F (SearchTest, thePresetSearchSendsItsFieldsInOrderAndLeavesOutAnEmptySearchText)
{
    // fields is the exact list of field names in the order they are sent; page is the expected
    // text of the page field.
    struct Case
    {
        const char* name;
        SearchQuery query;
        const char* email; // nullptr: nobody signed in
        Names fields;
        std::string page;
    };

    // Query braces are searchText, productName, pageIndex, pageCount, as the next test confirms.
    // The default query is sent as page "1". A search text adds a fourth field, "search", after
    // page; an empty one adds nothing.
    const Case cases[] = {
        { "default query", {}, nullptr, { "product_name", "user_email", "page" }, "1" },
        { "signed in, third page", { "", "VW Padmira", 3, 5 }, "player@example.com", { "product_name", "user_email", "page" }, "3" },
        { "search text", { "warm pad & bells", "VW Padmira", 1, 1 }, "player@example.com", { "product_name", "user_email", "page", "search" }, "1" },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        // A fresh tree holds no e-mail, so the "nobody signed in" case really has none.
        API_Adaptor::userData = juce::ValueTree ("userData");

        if (c.email != nullptr)
            API_Adaptor::userData.setProperty ("email", c.email, nullptr);

        const auto reply = searchAndTakeReply (c.query);

        const auto sent = service.requestsTo ("/presets/get_presets/");
        ASSERT_EQ (sent.size(), 1u) << c.name;
        EXPECT_EQ (sent[0].method, "GET") << c.name;
        EXPECT_EQ (sent[0].fieldNames(), c.fields) << c.name;
        EXPECT_EQ (sent[0].field ("product_name"), c.query.productName.toStdString()) << c.name;
        // user_email is always sent, with empty text when nobody is signed in.
        EXPECT_EQ (sent[0].field ("user_email"), c.email != nullptr ? c.email : "") << c.name;
        EXPECT_EQ (sent[0].field ("page"), c.page) << c.name;
        // Where no search text is set the field is absent, and field() must then yield empty text
        // to match the empty searchText.
        EXPECT_EQ (sent[0].field ("search"), c.query.searchText.toStdString()) << c.name;

        // The reply reaches the listener as a "response" tree with its rows and paging.
        EXPECT_EQ (reply.tree.getType().toString(), "response") << c.name;
        EXPECT_EQ (reply.tree.getChildWithName ("presets").getNumChildren(), 2) << c.name;
        EXPECT_EQ ((int) reply.tree.getChildWithName ("pagination")["pages"], 3) << c.name;
    }
}

TEST_F (SearchTest, aSearchBecomesTheCurrentQueryOfItsAdaptor)
{
    // pageCount is set beforehand to 4 so the check below proves that search overwrites it with
    // the query's 7.
    adaptor.currentQuery.pageCount = 4;
    adaptor.search ({ "bass", "VW Padmira", 2, 7 });

    EXPECT_EQ (adaptor.currentQuery.searchText, "bass");
    EXPECT_EQ (adaptor.currentQuery.productName, "VW Padmira");
    EXPECT_EQ (adaptor.currentQuery.pageIndex, 2);
    EXPECT_EQ (adaptor.currentQuery.pageCount, 7);

    // The next page of the shared query is asked for with a copy of it.
    auto next = adaptor.currentQuery;
    // The shared query is copied before it is changed, so it is altered only by the adaptor's
    // search call: page 2 becomes 3.
    ++next.pageIndex;
    adaptor.search (next);
    // Two requests in all: the first search and the next-page search.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo ("/presets/get_presets/").size() == 2; }));
    EXPECT_EQ (service.requestsTo ("/presets/get_presets/").back().field ("page"), "3");
    // currentQuery follows the newest search, here page 3.
    EXPECT_EQ (adaptor.currentQuery.pageIndex, 3);
}

TEST_F (SearchTest, aBrokenSearchReplyIsStillAnnouncedAndCarriesNoRows)
{
    struct Case
    {
        const char* name;
        LocalTestService::Script script;
    };

    // 100000 opening and closing brackets form syntactically whole JSON that is nested too deep,
    // so the reply tests the reader's depth limit rather than its syntax.
    LocalTestService::Script deep = replyWith (std::string (100000, '[') + std::string (100000, ']'));

    const Case cases[] = {
        { "HTML page", { 200, 0, Failure::htmlPage } },
        { "error status", { 503, 0, Failure::htmlPage } },
        { "empty", { 200, 0, Failure::emptyBody } },
        { "truncated", replyWith (R"({"presets": [{"id": 21, "name": "Le)") },
        { "dropped", { 200, 0, Failure::dropConnection } },
        { "huge", { 200, 0, Failure::hugeBody } },
        { "garbage", { 200, 0, Failure::garbage } },
        { "deeply nested", deep },
    };

    for (const auto& c : cases)
    {
        service.script ("/presets/get_presets/", c.script);
        const auto reply = searchAndTakeReply ({});

        EXPECT_EQ (reply.tree.getType().toString(), "response") << c.name;
        // No children and no properties: nothing half-read from a broken body survives into the
        // tree.
        EXPECT_EQ (reply.tree.getNumChildren(), 0) << c.name;
        EXPECT_EQ (reply.tree.getNumProperties(), 0) << c.name;
    }

    // Well-formed but of the wrong shape: the rows and the paging are not where they belong.
    service.script ("/presets/get_presets/", replyWith (R"({"presets": "abc", "pagination": [1, 2]})"));
    const auto reply = searchAndTakeReply ({});
    EXPECT_FALSE (reply.tree.getChildWithName ("presets").isValid());
    EXPECT_FALSE (reply.tree.getChildWithName ("pagination").hasProperty ("pages"));
}

//==============================================================================
TEST_F (SearchTest, aClipFetchAsksWithTheMarketplaceEmailFirstAndDownloadsTheFullClip)
{
    // Both the full clip and the preview are served, so the checks below can tell which one was
    // fetched.
    service.serveFile ("/media/clips/clip.wav", "RIFF full clip");
    service.serveFile ("/media/clips/clip_p.mp3", "preview");
    service.script ("/audioclip/get_audio_info/",
                    replyWith ("{\"download_link\": \"" + clipAddress ("/media/clips/clip.wav").toStdString() + "\", \"preview_link\": \""
                               + clipAddress ("/media/clips/clip_p.mp3").toStdString() + "\"}"));

    struct Case
    {
        const char* name;
        const char* marketplaceEmail;
        const char* userEmail;
        const char* sent; // nullptr: no "email" field
    };

    // The marketplace child's e-mail wins whenever it exists, even when empty; the user's e-mail
    // is used only without it; with neither, the email field is left out.
    const Case cases[] = {
        { "both e-mails", "shop@example.com", "player@example.com", "shop@example.com" },
        { "user e-mail only", nullptr, "player@example.com", "player@example.com" },
        { "an empty marketplace e-mail still counts", "", "player@example.com", "" },
        { "nobody", nullptr, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        API_Adaptor::userData = juce::ValueTree ("userData");

        if (c.userEmail != nullptr)
            API_Adaptor::userData.setProperty ("email", c.userEmail, nullptr);

        if (c.marketplaceEmail != nullptr)
            API_Adaptor::userData.getOrCreateChildWithName ("Marvessa", nullptr).setProperty ("email", c.marketplaceEmail, nullptr);

        // The checks that follow pump no messages, so the information request must already be
        // recorded when fetchAudioClip returns.
        adaptor.fetchAudioClip (31);

        const auto info = service.requestsTo ("/audioclip/get_audio_info/");
        ASSERT_EQ (info.size(), 1u) << c.name;
        EXPECT_EQ (info[0].method, "GET") << c.name;
        EXPECT_EQ (info[0].field ("id"), "31") << c.name;
        // The order is fixed: id first, then email.
        EXPECT_EQ (info[0].fieldNames(), c.sent != nullptr ? Names ({ "id", "email" }) : Names ({ "id" })) << c.name;
        EXPECT_EQ (info[0].field ("email"), c.sent != nullptr ? c.sent : "") << c.name;

        // Only the download's end is announced; the information request itself is not stored.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() > 0; })) << c.name;
        const auto result = adaptor.getLatestResult();
        EXPECT_EQ (result.text, "downloaded") << c.name;
        EXPECT_EQ (result.getAddress(), clipAddress ("/media/clips/clip.wav")) << c.name;
        // The download is stored under downloadsFolder at the link's path.
        EXPECT_EQ (downloadsFolder.getChildFile ("media/clips/clip.wav").loadFileAsString(), "RIFF full clip") << c.name;
        // With a full clip on offer, the preview is never requested.
        EXPECT_TRUE (service.requestsTo ("/media/clips/clip_p.mp3").empty()) << c.name;

        // Cleared so that the next case waits for its own result and checks a folder of its own
        // download only.
        adaptor.results.clear();
        downloadsFolder.deleteRecursively();
    }

    // Without a full clip the preview is fetched.
    service.script ("/audioclip/get_audio_info/",
                    replyWith ("{\"download_link\": [1], \"preview_link\": \"" + clipAddress ("/media/clips/clip_p.mp3").toStdString() + "\"}"));
    adaptor.fetchAudioClip (31);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() > 0; }));
    EXPECT_EQ (downloadsFolder.getChildFile ("media/clips/clip_p.mp3").loadFileAsString(), "preview");
    EXPECT_EQ (noticesShown (200), "");
}

TEST_F (SearchTest, aClipFetchWithABrokenReplyDownloadsNothingAndShowsNothing)
{
    struct Case
    {
        const char* name;
        LocalTestService::Script script;
    };

    const Case cases[] = {
        { "HTML page", { 200, 0, Failure::htmlPage } },
        { "empty", { 200, 0, Failure::emptyBody } },
        { "truncated", replyWith (R"({"download_link": "http://127.0.0.1:1/x.wav)") },
        { "huge", { 200, 0, Failure::hugeBody } },
        { "deeply nested", replyWith (std::string (5000, '[') + std::string (5000, ']')) },
        { "no link", replyWith (R"({"id": 31})") },
        { "links of the wrong type", replyWith (R"({"download_link": {"url": "x"}, "preview_link": ["y"]})") },
        { "an array where the object belongs", replyWith (R"([{"download_link": "x"}])") },
        { "a link that is no address", replyWith (R"({"download_link": 5})") },
        { "a link to no http address", replyWith (R"({"download_link": "file:///etc/passwd"})") },
        { "a link without a scheme", replyWith (R"({"download_link": "www.example.com/a.wav"})") },
        { "a plain http link to another host", replyWith (R"({"download_link": "http://example.com/a.wav"})") },
    };

    // All three active addresses are the local service's, so loopback links count as the service's
    // own and the other hosts below remain foreign.
    ServiceAddresses::setActive (ServiceAddresses (service.getAddress(), service.getAddress(), service.getAddress()));

    for (const auto& c : cases)
    {
        service.script ("/audioclip/get_audio_info/", c.script);
        adaptor.fetchAudioClip (31);
        // Gives a download that wrongly started time to show as busy or to write a file.
        pumpMessagesFor (100);

        EXPECT_FALSE (adaptor.downloader.isBusy()) << c.name << ": a download started";
        EXPECT_TRUE (adaptor.results.size() == 0 || adaptor.getLatestResult().text == "downloaded") << c.name;
        // The file: link must never copy a local system file into the downloads folder.
        EXPECT_FALSE (downloadsFolder.getChildFile ("etc/passwd").exists()) << c.name;
        EXPECT_EQ (noticesShown (200), "") << c.name;
        adaptor.results.clear();
    }

    // After every case the folder holds no file at any depth.
    EXPECT_TRUE (downloadsFolder.findChildFiles (juce::File::findFiles, true).isEmpty());

    // No service at all.
    ServiceAddresses::setActive (ServiceAddresses (LocalTestService::deadAddress(), "", ""));
    adaptor.fetchAudioClip (31);
    pumpMessagesFor (100);
    EXPECT_EQ (adaptor.results.size(), 0);
}
