#include "WebTestFixture.h"
#include "platform/Utf8Text.h"
#include "web/Downloader.h"
#include "web/WebRequest.h"

#include <atomic>
#include <thread>

using Failure = LocalTestService::Failure;

namespace
{
    // Generous, so that a loaded machine never fails a request that should succeed; only the
    // silent server meets the short one.
    constexpr int timeoutMs = 10000;
    constexpr int shortTimeoutMs = 500;

    // Only a guard against a hang, far above any limit a request here runs into.
    constexpr juce::uint32 hangGuardMs = 30000;

    juce::String fetchFrom (const LocalTestService& from,
                            const std::string& path,
                            WebRequest::Method method = WebRequest::Method::get,
                            int transferLimitMs = WebRequest::defaultTransferLimitMs,
                            int connectTimeoutMs = timeoutMs)
    {
        WebRequest request (juce::URL (from.getAddress() + path), method, connectTimeoutMs);
        request.limitTransferTime (transferLimitMs);

        juce::MemoryBlock body;
        return request.readWholeBody (body) ? juce::String::createStringFromData (body.getData(), (int) body.getSize()) : juce::String();
    }

    LocalTestService::Script redirectTo (int status, const juce::String& location)
    {
        LocalTestService::Script script;
        script.status = status;
        script.body = "moved";
        script.contentType = "text/plain";
        script.location = location.toStdString();
        return script;
    }
} // namespace

class WebRequestTest : public WebTest
{
protected:
    juce::String fetch (const std::string& path,
                        WebRequest::Method method = WebRequest::Method::get,
                        int transferLimitMs = WebRequest::defaultTransferLimitMs,
                        int connectTimeoutMs = timeoutMs)
    {
        return fetchFrom (service, path, method, transferLimitMs, connectTimeoutMs);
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
        { "redirect without a location", { 302, 0, Failure::none, 50, 0, "moved", "text/plain" } },
        { "dropped connection", { 200, 0, Failure::dropConnection } },
        { "huge body", { 200, 0, Failure::hugeBody, 50, WebRequest::maxReplyBytes + 1 } },
        { "huge body without a length", { 200, 0, Failure::noLength, 50, 0, std::string (WebRequest::maxReplyBytes + 1, 'h'), "text/plain" } },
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

TEST_F (WebRequestTest, aReplyIsDecodedWithinItsBytes)
{
    const std::string mark ("\xef\xbb\xbf");

    struct Case
    {
        const char* name;
        std::string body;
        juce::String text;
    };

    // Bytes that are no UTF-8 are still text: after a UTF-16 mark, UTF-16; else one character a
    // byte (the Windows code page 1252). Forms that only a lax reading takes for UTF-8 (overlong,
    // surrogates, beyond U+10FFFF) are no UTF-8, so an overlong "/" never becomes a slash.
    const Case cases[] = {
        { "only a byte-order mark", mark, "" },
        { "a mark before the object", mark + R"({"a": 1})", R"({"a": 1})" },
        { "two marks", mark + mark, juce::String::charToString (0xfeff) },
        { "one character after a mark", mark + "x", "x" },
        { "one byte that is no UTF-8 after a mark", mark + "\xff", juce::String::charToString (0xff) },
        { "a mark cut short", mark.substr (0, 2), juce::String::charToString (0xef) + juce::String::charToString (0xbb) },
        { "one letter", "x", "x" },
        { "a sequence cut at the end", "caf\xc3", juce::String (L"caf\u00c3") },
        { "a sequence cut at the end after a mark", mark + "\xe2\x82", juce::String (L"\u00e2\u201a") },
        { "an overlong slash", "a\xc0\xaf\x62", juce::String (L"a\u00c0\u00afb") },
        { "an overlong dot in three bytes", "\xe0\x80\xae", juce::String (L"\u00e0\u20ac\u00ae") },
        { "an encoded surrogate", "\xed\xa0\x80", juce::String (L"\u00ed\u00a0\u20ac") },
        { "beyond U+10FFFF", "\xf7\xbf\xbf\xbf", juce::String (L"\u00f7\u00bf\u00bf\u00bf") },
        { "UTF-16 with a pair of surrogates", std::string ("\xff\xfe\x41\0\x3d\xd8\x00\xde", 8), juce::String (L"A\U0001f600") },
        { "UTF-16 with a lone half", std::string ("\xfe\xff\xd8\x00\0B", 6), juce::String (L"\ufffdB") },
        { "UTF-16 with an odd last byte", std::string ("\xff\xfe\x41\0\x42", 5), "A" },
        { "a zero byte ends the text", std::string ("ab\0cd", 5), "ab" },
    };

    for (const auto& c : cases)
    {
        service.script ("/marked/", { 200, 0, Failure::none, 50, 0, c.body, "text/plain" });
        const auto text = WebRequest::fetchText (serviceUrl ("/marked/"), WebRequest::Method::get, timeoutMs);

        EXPECT_EQ (text, c.text) << c.name;
        EXPECT_TRUE (Utf8Text::isValid (text)) << c.name << ": the text's own bytes are UTF-8";
    }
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

TEST_F (WebRequestTest, plainHttpReachesOnlyLoopbackHostsWhereverTheAddressComesFrom)
{
    service.serveFile ("/files/a.json", R"({"a": 1})", "application/json");
    service.serveFile ("/files/pic.png", "not fetched", "image/png");
    const auto port = juce::String (service.getPort());
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("downloads/a.json");

    // Each host reaches the local service here, yet none is written as a loopback host is: to the
    // rule they are other hosts, as a reply's address to any other computer would be.
    for (const auto* host : { "127.1", "2130706433", "0x7f000001", "0.0.0.0", "[::ffff:127.0.0.1]" })
    {
        const auto base = "http://" + juce::String (host) + ":" + port;
        EXPECT_FALSE (WebRequest::isFetchable (juce::URL (base + "/files/a.json"))) << host;
        EXPECT_TRUE (WebRequest::fetchText (juce::URL (base + "/files/a.json"), WebRequest::Method::get, timeoutMs).isEmpty()) << host;

        Downloader downloader;
        downloader.setSource (juce::URL (base + "/files/a.json"), target);
        EXPECT_FALSE (downloader.downloadNow()) << host;
        EXPECT_FALSE (target.exists()) << host;

        API_Adaptor adaptor;
        adaptor.fetchImage (base + "/files/pic.png");
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isThreadRunning(); })) << host;
    }

    EXPECT_TRUE (service.requestsTo ("/files/a.json").empty());
    EXPECT_TRUE (service.requestsTo ("/files/pic.png").empty());

    EXPECT_FALSE (WebRequest::isFetchable (juce::URL (service.getAddress() + "/files/a\n.json"))) << "a line break in the path";

    // The loopback host as the rule writes it is fetched.
    EXPECT_TRUE (WebRequest::isFetchable (juce::URL (service.getAddress() + "/files/a.json")));
    EXPECT_EQ (fetch ("/files/a.json"), R"({"a": 1})");
}

TEST_F (WebRequestTest, aSlowServerNeverHoldsTheCallerPastItsLimits)
{
    const auto start = juce::Time::getMillisecondCounter();

    // Silent for a minute: an empty reply means the request gave up before the server answered.
    service.script ("/silent/", { 200, 60000, Failure::none, 50, 0, "{}", "application/json" });
    EXPECT_TRUE (fetch ("/silent/", WebRequest::Method::get, WebRequest::defaultTransferLimitMs, shortTimeoutMs).isEmpty());

    // A trickle of a byte every 20 ms (minutes for the whole reply) is never silent, so only
    // the transfer limit ends it.
    service.script ("/trickle/", { 200, 0, Failure::trickle, 20 });
    EXPECT_TRUE (fetch ("/trickle/", WebRequest::Method::get, 300, shortTimeoutMs).isEmpty());

    EXPECT_LT (millisecondsSince (start), hangGuardMs);

    // A delay well within the time-out is waited for.
    service.script ("/late/", { 200, 200, Failure::none, 50, 0, "late", "text/plain" });
    EXPECT_EQ (fetch ("/late/"), "late");
}

TEST_F (WebRequestTest, aThreadAskedToExitStopsItsRequestAtOnce)
{
    struct Requester : juce::Thread
    {
        explicit Requester (juce::URL u) : juce::Thread ("requester"),
                                           url (std::move (u)) {}
        void run() override { reply = WebRequest::fetchText (url, WebRequest::Method::get, 60000); }
        juce::URL url;
        juce::String reply = "unset";
    };

    // Waiting for the reply to begin, and in the middle of a body that would take minutes.
    service.script ("/silent/", { 200, 60000, Failure::none, 50, 0, "{}", "application/json" });
    service.script ("/trickle/", { 200, 0, Failure::trickle, 20 });

    for (auto path : { "/silent/", "/trickle/" })
    {
        Requester requester (serviceUrl (path));
        requester.startThread();
        ASSERT_TRUE (service.waitForRequests (path, 1));

        // A thread that outlives the limit is killed with a JUCE assertion, a failure.
        EXPECT_TRUE (requester.stopThread (5000)) << path;
        EXPECT_TRUE (requester.reply.isEmpty()) << path;
    }
}

TEST_F (WebRequestTest, cancelFromAnotherThreadEndsARunningOrALaterRequest)
{
    // A body that would take minutes; the transfer limit only guards against a hang.
    service.script ("/trickle/", { 200, 0, Failure::trickle, 20 });
    WebRequest running (serviceUrl ("/trickle/"), WebRequest::Method::get, timeoutMs);
    running.limitTransferTime ((int) hangGuardMs);

    juce::MemoryBlock body;
    std::atomic<bool> finished { false };
    bool succeeded = true;
    std::thread requester ([&] {
        succeeded = running.readWholeBody (body);
        finished = true;
    });

    ASSERT_TRUE (service.waitForRequests ("/trickle/", 1));
    running.cancel();

    const auto start = juce::Time::getMillisecondCounter();

    while (! finished && millisecondsSince (start) < 5000)
        juce::Thread::sleep (5);

    EXPECT_TRUE (finished) << "still running after cancel()";
    requester.join();
    EXPECT_FALSE (succeeded);

    // Cancelled before it runs: nothing is sent.
    service.serveFile ("/files/a.json", R"({"a": 1})", "application/json");
    WebRequest later (serviceUrl ("/files/a.json"), WebRequest::Method::get, timeoutMs);
    later.cancel();
    EXPECT_FALSE (later.readWholeBody (body));
    EXPECT_TRUE (service.requestsTo ("/files/a.json").empty());
}

TEST_F (WebRequestTest, redirectsAreFollowedButNeverAwayFromHttps)
{
    LocalTestService secure (LocalTestService::Scheme::https);
    secure.serveFile ("/files/a.json", R"({"secure": 1})", "application/json");
    service.serveFile ("/files/a.json", R"({"plain": 1})", "application/json");
    const auto secureFile = secure.getAddress() + "/files/a.json";
    const auto plainFile = service.getAddress() + "/files/a.json";

    EXPECT_EQ (fetchFrom (secure, "/files/a.json"), R"({"secure": 1})");

    // Within https, within a local test service's plain http, and up from it to https.
    secure.script ("/moved/", redirectTo (302, secureFile));
    EXPECT_EQ (fetchFrom (secure, "/moved/"), R"({"secure": 1})");
    EXPECT_EQ (fetchFrom (secure, "/moved/", WebRequest::Method::post), R"({"secure": 1})");

    service.script ("/moved/", redirectTo (301, plainFile));
    EXPECT_EQ (fetch ("/moved/"), R"({"plain": 1})");

    service.script ("/up/", redirectTo (307, secureFile));
    EXPECT_EQ (fetch ("/up/"), R"({"secure": 1})");

    // Plain http stays on loopback hosts. 0.0.0.0 is no loopback address, though a connection
    // to it would reach this machine (never another).
    const auto plainPort = juce::String (service.getPort());
    service.script ("/local/", redirectTo (302, "http://localhost:" + plainPort + "/files/a.json"));
    EXPECT_EQ (fetch ("/local/"), R"({"plain": 1})");

    service.script ("/off/", redirectTo (302, "http://0.0.0.0:" + plainPort + "/files/a.json"));
    EXPECT_TRUE (fetch ("/off/").isEmpty());

    // Away from https: refused whatever the status, the case of the scheme, or the host.
    const juce::String awayFromHttps[] = { plainFile,
                                           "HTTP://127.0.0.1:" + plainPort + "/files/a.json",
                                           "http://localhost:" + plainPort + "/files/a.json",
                                           "ftp://127.0.0.1:" + plainPort + "/files/a.json",
                                           "file:///etc/passwd" };

    for (const auto& location : awayFromHttps)
    {
        for (auto status : { 301, 302, 303, 307, 308 })
        {
            secure.script ("/away/", redirectTo (status, location));
            EXPECT_TRUE (fetchFrom (secure, "/away/").isEmpty()) << status << " to " << location;
            EXPECT_TRUE (fetchFrom (secure, "/away/", WebRequest::Method::post).isEmpty()) << status << " to " << location;
        }
    }

    EXPECT_EQ (service.requestsTo ("/files/a.json").size(), 2u) << "only the plain service's own redirects reached it";
}
