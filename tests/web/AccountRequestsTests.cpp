/*
 * Checks how API_Adaptor's account requests behave against local test services: the method,
 * address and fields each request sends, which replies come back at once and which are queued for
 * listeners, how replies that cannot be read become empty trees, and the profile picture upload
 * with its notices and error reports. The AccountTest fixture points the active addresses at the
 * fixture's service and at a second marketplace service, and writes a small picture file under
 * home(). Its helpers wait for exactly one recorded request to a path, or for the newest queued
 * reply to a full address. Each test scripts a service's reply before making the call it checks.
 */
#include "WebTestFixture.h"
#include "core/FolderLayout.h"
#include "core/UnreadFile.h"
#include "support/MemoryLimit.h"
#include "support/SparseFile.h"

using Failure = LocalTestService::Failure;
using Names = std::vector<std::string>;

/** The service answers the account requests; a second service stands for the marketplace. */
class AccountTest : public WebTest
{
protected:
    // Members are constructed before this body runs, so marketplace already has its address here.
    // The fixture's service takes the first and third address and the marketplace the second, so
    // every request a test makes already goes to one of these two services.
    AccountTest() { ServiceAddresses::setActive (ServiceAddresses (service.getAddress(), marketplace.getAddress(), service.getAddress())); }

    void SetUp() override
    {
        // The base setup runs first, so home() and the rest of the fixture are ready before the
        // picture file is written there.
        WebTest::SetUp();
        picture = home().getChildFile ("Profile Image.jpeg");
        // The test stops here if the file cannot be written, because the upload tests compare the
        // part that is sent with pictureBytes byte for byte.
        ASSERT_TRUE (picture.replaceWithData (pictureBytes.data(), pictureBytes.size()));
    }

    // Stores the e-mail where the adaptor looks for the signed-in user. Profile writes and picture
    // uploads send it as user_email; without it they send an empty field or "none".
    void signIn (const juce::String& email) { API_Adaptor::userData.setProperty ("email", email, nullptr); }

    // Waits for a request to path on the given service, then checks that exactly one arrived. When
    // none arrived it returns a default record, so the caller's field checks still run and report
    // their mismatches instead of reading from an empty vector.
    LocalTestService::RecordedRequest onlyRequestTo (const LocalTestService& where, const std::string& path)
    {
        EXPECT_TRUE (where.waitForRequests (path, 1)) << path;
        const auto sent = where.requestsTo (path);
        EXPECT_EQ (sent.size(), 1u) << path;
        return sent.empty() ? LocalTestService::RecordedRequest() : sent.back();
    }

    // Pumps messages until the adaptor holds a reply for the full address, which is the service's
    // address followed by path, or until boundMs passes. It returns nullopt when the time runs
    // out, and each poll asks only for the newest reply to that one address.
    std::optional<ApiResult> takeReply (const LocalTestService& where, const juce::String& path, int boundMs = 10000)
    {
        std::optional<ApiResult> reply;
        pumpMessagesUntil ([&] { return (reply = adaptor.takeNewestReplyFor ({ where.getAddress() + path })).has_value(); }, boundMs);
        return reply;
    }

    LocalTestService marketplace;
    API_Adaptor adaptor;
    juce::File picture;
    // Not a real picture file. The upload tests check that these exact bytes leave in the
    // profile_image part unchanged.
    const std::string pictureBytes { "\xff\xd8 not really a jpeg" };
};

TEST_F (AccountTest, everyAccountRequestSendsItsFieldsInOrderToItsAddress)
{
    signIn ("player@example.com");
    juce::ValueTree profile ("userInfo");
    profile.setProperty ("name", "Ann Ray", nullptr).setProperty ("headline", "", nullptr).setProperty ("url", "https://ann.example", nullptr);

    // One row per request. where is the service that must receive it, fields are the names sent in
    // their order, and values lists only the fields whose content is compared.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const LocalTestService& where;
        const char* path;
        const char* method;
        Names fields;
        std::vector<std::pair<std::string, std::string>> values;
    };

    // Login keeps the e-mail's capitals and its trailing blank. The profile write leaves out the
    // empty headline, so it sends user_email, name and url. Negative ids go out as their text.
    const Case cases[] = {
        { "sign-up", [&] { adaptor.registerCustomer ("new@example.com", "Ann", "s3cret&x"); }, service, "/customer/register/", "POST", { "email", "password", "user_name" }, { { "email", "new@example.com" }, { "password", "s3cret&x" }, { "user_name", "Ann" } } },
        { "login", [&] { adaptor.login ("Ann@Example.com ", "pw"); }, service, "/customer/login/", "POST", { "email", "password" }, { { "email", "Ann@Example.com " }, { "password", "pw" } } },
        { "user info by id", [&] { adaptor.getUserInfoById (-7); }, service, "/registration/get_user_info/", "GET", { "user_id" }, { { "user_id", "-7" } } },
        { "profile write", [&] { adaptor.setUserInfo (profile); }, service, "/registration/set_user_info/", "POST", { "user_email", "name", "url" }, { { "user_email", "player@example.com" }, { "name", "Ann Ray" } } },
        { "profile picture", [&] { adaptor.getProfileImage (5); }, service, "/registration/get_profile_image/", "GET", { "user_id" }, { { "user_id", "5" } } },
        { "producer", [&] { adaptor.getProducerInfo (9); }, marketplace, "/producer/get_producer_info/", "GET", { "id" }, { { "id", "9" } } },
        { "producer picture", [&] { adaptor.getProducerImage (-1); }, marketplace, "/producer/get_producer_image/", "GET", { "id" }, { { "id", "-1" } } },
    };

    for (const auto& c : cases)
    {
        // Both services are cleared so that each case counts only its own request, and a request
        // that went to the other service is not found at c.where.
        service.clearRecords();
        marketplace.clearRecords();
        c.call();

        const auto sent = onlyRequestTo (c.where, c.path);
        EXPECT_EQ (sent.method, c.method) << c.name;
        EXPECT_EQ (sent.fieldNames(), c.fields) << c.name;

        for (const auto& [field, value] : c.values)
            EXPECT_EQ (sent.field (field), value) << c.name << ": " << field;

        // GET requests here are queued, and their reply ends up in adaptor.results. Waiting for
        // that reply keeps it from landing in the next case. POST cases skip the wait.
        pumpMessagesUntil ([&] { return adaptor.results.size() > 0 || std::string (c.method) == "POST"; });
        adaptor.results.clear();
    }

    EXPECT_EQ (noticesShown (200), "") << "no account request but the picture upload shows anything";
}

TEST_F (AccountTest, requestsSentAtOnceReturnTheirReplyAndStoreNothing)
{
    // Sign-up blocks until its reply arrives and returns it as a tree of type response. The
    // service's default reply, as these checks expect it, carries id 42 and the e-mail that was
    // sent.
    const auto signUp = adaptor.registerCustomer ("new@example.com", "Ann", "pw");
    EXPECT_EQ (signUp.getType().toString(), "response");
    EXPECT_EQ ((int) signUp["id"], 42);
    EXPECT_EQ (signUp["email"].toString(), "new@example.com");

    // A scripted refusal comes back inside the returned tree. It is not turned into a notice or an
    // empty tree.
    service.script ("/customer/register/", replyWith (R"({"error_message": "E-mail taken"})"));
    EXPECT_EQ (adaptor.registerCustomer ("new@example.com", "Ann", "pw")["error_message"].toString(), "E-mail taken");

    EXPECT_EQ (adaptor.login ("new@example.com", "pw")["name"].toString(), "Test User");

    // After 100 ms of pumping, nothing has been queued. This is what separates these calls from
    // the queued GET requests.
    pumpMessagesFor (100);
    EXPECT_EQ (adaptor.results.size(), 0);
}

TEST_F (AccountTest, aSignUpOrLoginWithoutAReadableAnswerGivesAnEmptyTree)
{
    struct Case
    {
        const char* name;
        LocalTestService::Script script;
    };

    // Each case is a reply that is not a readable JSON object: a 500 status with a valid body, a
    // body cut short, 3000 nested brackets, or an array at the top level.
    const Case cases[] = {
        { "HTML page", { 200, 0, Failure::htmlPage } },
        { "error status", { 500, 0, Failure::none, 50, 0, R"({"id": 1})", "application/json" } },
        { "empty", { 200, 0, Failure::emptyBody } },
        { "truncated", replyWith (R"({"id": 42, "email": "a@exa)") },
        { "dropped", { 200, 0, Failure::dropConnection } },
        { "huge", { 200, 0, Failure::hugeBody } },
        { "garbage", { 200, 0, Failure::garbage } },
        { "deeply nested", replyWith (std::string (3000, '[') + std::string (3000, ']')) },
        { "an array where the object belongs", replyWith (R"([{"id": 42}])") },
    };

    for (const auto& c : cases)
    {
        // Both addresses get the same script, so sign-up and login are checked against the same
        // failure in the inner loop.
        service.script ("/customer/register/", c.script);
        service.script ("/customer/login/", c.script);

        // Both calls run while the initializer list is being built, so both requests have already
        // been answered before the first check.
        for (const auto& reply : { adaptor.registerCustomer ("a@example.com", "A", "pw"), adaptor.login ("a@example.com", "pw") })
        {
            EXPECT_EQ (reply.getType().toString(), "response") << c.name;
            // Whichever way the reply failed, the form receives the same shape: a response tree
            // with no properties and no children.
            EXPECT_EQ (reply.getNumProperties(), 0) << c.name;
            EXPECT_EQ (reply.getNumChildren(), 0) << c.name;
        }
    }

    // Well-formed replies of the wrong types are handed on as they came, for the form to judge.
    service.script ("/customer/login/", replyWith (R"({"id": "abc", "error_message": ["x"]})"));
    const auto odd = adaptor.login ("a@example.com", "pw");
    EXPECT_EQ (odd["id"].toString(), "abc");
    // The text id is kept even though a number is expected, but the array under error_message does
    // not become a property.
    EXPECT_FALSE (odd.hasProperty ("error_message"));
    EXPECT_EQ (noticesShown (200), "");
}

TEST_F (AccountTest, aProfileWriteSendsOnlyTheFieldsThatHaveText)
{
    juce::ValueTree emptyHeadline ("userInfo");
    emptyHeadline.setProperty ("headline", "", nullptr);

    // The empty headline is left out. user_email is still sent, empty here because no one has
    // signed in.
    adaptor.setUserInfo (emptyHeadline);
    auto sent = onlyRequestTo (service, "/registration/set_user_info/");
    EXPECT_EQ (sent.fieldNames(), (Names { "user_email" }));
    EXPECT_EQ (sent.field ("user_email"), "") << "no e-mail stored: the field is sent empty";

    // Without an e-mail the picture upload names no one as "none".
    adaptor.uploadProfileImage (picture.getFullPathName());
    sent = onlyRequestTo (service, "/registration/upload_profile_image/");
    EXPECT_EQ (sent.field ("user_email"), "none");
    // The default upload reply counts as accepted, so the user sees Profile Updated.
    EXPECT_EQ (noticesShown(), "Profile Updated");
}

TEST_F (AccountTest, queuedRepliesReachTheListenersAsResponseTreesAndPictures)
{
    adaptor.getUserInfoById (42);
    // getUserInfoById returns at once. Its reply arrives later in the adaptor's queue, under the
    // full address of the request.
    auto reply = takeReply (service, "/registration/get_user_info/");
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->tree.getType().toString(), "response");
    EXPECT_EQ ((int) reply->tree["userId"], 42);

    EXPECT_FALSE (adaptor.getProducerInfo (9).isValid()) << "queued: nothing to return yet";
    reply = takeReply (marketplace, "/producer/get_producer_info/");
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->tree.getType().toString(), "response");
    EXPECT_EQ (reply->tree["label_name"].toString(), "Test Label");

    // The two picture requests go to different services. Each reply carries an image decoded from
    // that service's default picture, which is 8 pixels wide.
    for (auto [where, path, call] : { std::tuple<LocalTestService*, const char*, std::function<void()>> {
                                          &service, "/registration/get_profile_image/", [&] { adaptor.getProfileImage (5); } },
                                      { &marketplace, "/producer/get_producer_image/", [&] { adaptor.getProducerImage (9); } } })
    {
        call();
        reply = takeReply (*where, path);
        ASSERT_TRUE (reply.has_value()) << path;
        EXPECT_EQ (reply->image.getWidth(), 8) << path;
    }
}

TEST_F (AccountTest, aPictureReplyThatIsNoPictureGivesNoPicture)
{
    // A valid 8 by 8 PNG whose header is then edited. Its bytes still start like a PNG, but the
    // size they claim should give no picture.
    juce::Image big (juce::Image::RGB, 8, 8, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (big, png);

    // The same PNG claiming to be 60000 x 60000 pixels (its header's width and height).
    std::string enormous (static_cast<const char*> (png.getData()), png.getDataSize());
    // Each replacement swaps four bytes for four, so the data keeps its length and only the
    // claimed size changes.
    for (size_t i : { 16u, 20u })
        enormous.replace (i, 4, std::string ("\x00\x00\xea\x60", 4));

    struct Case
    {
        const char* name;
        LocalTestService::Script script;
        bool answered; // a result (without a picture) arrives
    };

    // Readable replies that hold no picture still produce a result with no image. A dropped
    // connection, an oversized body or an error status produce no result at all.
    const Case cases[] = {
        { "HTML page", { 200, 0, Failure::htmlPage }, true },
        { "garbage", { 200, 0, Failure::garbage }, true },
        { "JSON", replyWith (R"({"image": "none"})"), true },
        { "enormous picture", { 200, 0, Failure::none, 50, 0, enormous, "image/png" }, true },
        { "truncated", { 200, 0, Failure::dropConnection }, false },
        { "huge", { 200, 0, Failure::hugeBody }, false },
        { "error status", { 404, 0, Failure::htmlPage }, false },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        service.script ("/registration/get_profile_image/", c.script);
        adaptor.getProfileImage (5);
        ASSERT_TRUE (service.waitForRequests ("/registration/get_profile_image/", 1)) << c.name;
        // Once the adaptor's thread has ended, any result has already been queued. The short bound
        // for the unanswered cases therefore cannot miss a late result.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! adaptor.isThreadRunning(); })) << c.name;

        // A request without a result announces nothing, so a short look is enough then.
        const auto reply = takeReply (service, "/registration/get_profile_image/", c.answered ? 10000 : 300);
        ASSERT_EQ (reply.has_value(), c.answered) << c.name;

        if (reply.has_value())
        {
            EXPECT_FALSE (reply->image.isValid()) << c.name;
        }
    }

    // None of the picture replies leaves a file behind in the downloads folder.
    EXPECT_TRUE (downloadsFolder.findChildFiles (juce::File::findFiles, true).isEmpty());
}

TEST_F (AccountTest, aProfilePictureUploadShowsAndReportsEveryFailureAsOne)
{
    signIn ("player@example.com");

    struct Case
    {
        const char* name;
        LocalTestService::Script script;
        const char* notice;
        const char* report; // nullptr: no error report
    };

    // The notice is the refusal's own text when errorMessage is text that is not blank. It is a
    // fixed sentence when errorMessage has another type, and "connection error" when the reply
    // cannot be read. An empty report string only asks for a message that is not empty. A refusal
    // that is blank, control characters only, or null counts as acceptance.
    const Case cases[] = {
        { "accepted", {}, "Profile Updated", nullptr },
        { "refused", replyWith (R"({"errorMessage": "Picture too large"})"), "Picture too large", "connection error Picture too large" },
        { "HTML page", { 200, 0, Failure::htmlPage }, "connection error", "" },
        { "empty", { 200, 0, Failure::emptyBody }, "connection error", "" },
        { "error status", { 500, 0, Failure::none, 50, 0, R"({"success": 1})", "application/json" }, "connection error", "" },
        { "dropped", { 200, 0, Failure::dropConnection }, "connection error", "" },
        { "truncated", replyWith (R"({"errorMessage": "Pict)"), "connection error", "" },
        { "huge", { 200, 0, Failure::hugeBody }, "connection error", "" },
        { "deeply nested", replyWith (std::string (3000, '[') + std::string (3000, ']')), "connection error", "" },
        { "an array where the object belongs", replyWith (R"([{"success": 1}])"), "connection error", "" },
        { "a refusal that is not text", replyWith (R"({"errorMessage": ["too large"]})"), "The service refused the picture", "connection error The service refused the picture" },
        { "a refusal as a number", replyWith (R"({"errorMessage": 413, "success": 1})"), "The service refused the picture", "connection error The service refused the picture" },
        { "a refusal of blanks and control characters is none", replyWith (R"({"errorMessage": " \n\t\u0007 "})"), "Profile Updated", nullptr },
        { "a refusal of null is none", replyWith (R"({"success": 1, "errorMessage": null})"), "Profile Updated", nullptr },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        service.script ("/registration/upload_profile_image/", c.script);
        adaptor.uploadProfileImage (picture.getFullPathName());

        EXPECT_EQ (noticesShown(), juce::String (c.notice)) << c.name;

        // The report is counted right after the notices are read, with no wait of its own. It goes
        // to the same service at /send_error_email/.
        const auto reports = service.requestsTo ("/send_error_email/");
        ASSERT_EQ (reports.size(), c.report != nullptr ? 1u : 0u) << c.name;

        if (c.report != nullptr)
        {
            EXPECT_EQ (reports[0].field ("subject"), "ERROR") << c.name;

            if (*c.report != 0)
            {
                EXPECT_EQ (reports[0].field ("message"), c.report) << c.name;
            }
            else
            {
                EXPECT_FALSE (reports[0].field ("message").empty()) << c.name;
            }
        }

        // Whatever the reply, the upload is sent the same way: one POST carrying the signed-in
        // e-mail and a profile_image part with the file's name, the JPEG content type and the
        // file's bytes.
        const auto sent = onlyRequestTo (service, "/registration/upload_profile_image/");
        EXPECT_EQ (sent.method, "POST") << c.name;
        EXPECT_EQ (sent.field ("user_email"), "player@example.com") << c.name;

        const auto* part = sent.part ("profile_image");
        ASSERT_NE (part, nullptr) << c.name;
        EXPECT_EQ (part->fileName, "Profile Image.jpeg") << c.name;
        EXPECT_EQ (part->contentType, "image/jpeg") << c.name;
        EXPECT_EQ (part->content, pictureBytes) << c.name;
    }

    // No service at all: nothing reached it, and the user hears so.
    ServiceAddresses::setActive (ServiceAddresses (LocalTestService::deadAddress(), "", ""));
    adaptor.uploadProfileImage (picture.getFullPathName());
    EXPECT_EQ (noticesShown(), "connection error");
}

TEST_F (AccountTest, aPictureLargerThanAnyPictureIsToldAndNeitherReadNorSent)
{
    signIn ("player@example.com");
    ASSERT_TRUE (picture.deleteFile());
    // A sparse file reports six gigabytes of size without taking that much room on disk.
    ASSERT_TRUE (makeSparseFile (picture, sixGigabytes));

    {
        // The limit holds only inside this block, so the upload runs with a one gigabyte memory
        // bound, far below the file's size.
        const MemoryLimit limit (MemoryLimit::oneGigabyte);
        adaptor.uploadProfileImage (picture.getFullPathName());
    }

    EXPECT_EQ (noticesShown(), API_Adaptor::pictureTooLargeNotice);
    EXPECT_TRUE (service.requestsTo ("/registration/upload_profile_image/").empty());
    // The picture file is left untouched, still at its full size.
    EXPECT_EQ (picture.getSize(), sixGigabytes);
    picture.deleteFile();
}
