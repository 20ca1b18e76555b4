#include "WebTestFixture.h"
#include "web/WebRequest.h"

using Failure = LocalTestService::Failure;

namespace
{
    constexpr int shortTimeoutMs = 500;

    // How much later than its limit a request may end: the watchdog's poll and one curl wait.
    constexpr juce::uint32 cancelSlackMs = 1500;
} // namespace

class WebRequestTest : public WebTest
{
protected:
    juce::String fetch (const std::string& path, WebRequest::Method method = WebRequest::Method::get, int transferLimitMs = 5000)
    {
        return WebRequest::fetchText (serviceUrl (path), method, shortTimeoutMs, transferLimitMs);
    }
};

TEST_F (WebRequestTest, aTwoHundredReplyIsReadWhole)
{
    service.serveFile ("/files/a.json", R"({"a": 1})", "application/json");
    EXPECT_EQ (fetch ("/files/a.json"), R"({"a": 1})");
    EXPECT_EQ (fetch ("/files/a.json", WebRequest::Method::post), R"({"a": 1})");

    const auto sent = service.requestsTo ("/files/a.json");
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].method, "GET");
    EXPECT_EQ (sent[1].method, "POST");
}

TEST_F (WebRequestTest, everyFailureOfTheServerGivesAnEmptyReply)
{
    struct Case
    {
        const char* name;
        LocalTestService::Script script;
    };

    const Case cases[] = {
        { "not found", { 404, 0, Failure::none, 50, 0, R"({"error_message": "no such preset"})", "application/json" } },
        { "server error page", { 500, 0, Failure::htmlPage } },
        { "redirect loop", { 302, 0, Failure::none, 50, 0, "moved", "text/plain" } },
        { "dropped connection", { 200, 0, Failure::dropConnection } },
        { "huge body", { 200, 0, Failure::hugeBody, 50, WebRequest::maxReplyBytes + 1 } },
    };

    for (const auto& c : cases)
    {
        service.script ("/failing/", c.script);
        EXPECT_TRUE (fetch ("/failing/").isEmpty()) << c.name;
    }

    EXPECT_TRUE (WebRequest::fetchText (juce::URL (LocalTestService::deadAddress() + "/x/"), WebRequest::Method::get, shortTimeoutMs).isEmpty());
}

TEST_F (WebRequestTest, repliesWithoutALengthOrThatAreNotJsonAreStillText)
{
    service.script ("/nolength/", { 200, 0, Failure::noLength, 50, 0, std::string (5000, 'n'), "text/plain" });
    EXPECT_EQ (fetch ("/nolength/").length(), 5000);

    service.script ("/html/", { 200, 0, Failure::htmlPage });
    EXPECT_TRUE (fetch ("/html/").startsWith ("<!DOCTYPE html>"));

    service.script ("/garbage/", { 200, 0, Failure::garbage });
    EXPECT_TRUE (fetch ("/garbage/").isNotEmpty());
}

TEST_F (WebRequestTest, onlyHttpAndHttpsAddressesAreOpened)
{
    const auto localFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("secret.txt");
    ASSERT_TRUE (localFile.replaceWithText ("secret"));

    for (auto address : { juce::URL (localFile), juce::URL ("ftp://127.0.0.1/x"), juce::URL ("/presets/get_preset/") })
    {
        EXPECT_FALSE (WebRequest::isFetchable (address)) << address.toString (false);
        EXPECT_TRUE (WebRequest::fetchText (address, WebRequest::Method::get, shortTimeoutMs).isEmpty());
    }
}

TEST_F (WebRequestTest, aSlowServerNeverHoldsTheCallerPastItsLimits)
{
    service.script ("/silent/", { 200, 10000, Failure::none, 50, 0, "{}", "application/json" });
    auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (fetch ("/silent/").isEmpty());
    EXPECT_LT (millisecondsSince (start), shortTimeoutMs + cancelSlackMs);

    // A trickle keeps curl's own stall detection content, so only the transfer limit ends it.
    service.script ("/trickle/", { 200, 0, Failure::trickle, 20 });
    start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (fetch ("/trickle/", WebRequest::Method::get, 300).isEmpty());
    EXPECT_LT (millisecondsSince (start), shortTimeoutMs + 300 + cancelSlackMs);

    // A delay shorter than the time-out is waited for.
    service.script ("/late/", { 200, 200, Failure::none, 50, 0, "late", "text/plain" });
    EXPECT_EQ (fetch ("/late/"), "late");
}

TEST_F (WebRequestTest, aThreadAskedToExitStopsItsRequestAtOnce)
{
    service.script ("/silent/", { 200, 10000, Failure::none, 50, 0, "{}", "application/json" });

    struct Requester : juce::Thread
    {
        Requester (juce::URL u) : juce::Thread ("requester"),
                                  url (std::move (u)) {}
        void run() override { reply = WebRequest::fetchText (url, WebRequest::Method::get, 8000); }
        juce::URL url;
        juce::String reply = "unset";
    };

    Requester requester (serviceUrl ("/silent/"));
    requester.startThread();
    ASSERT_TRUE (service.waitForRequests ("/silent/", 1));

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (requester.stopThread (5000));
    EXPECT_LT (millisecondsSince (start), cancelSlackMs);
    EXPECT_TRUE (requester.reply.isEmpty());
}
