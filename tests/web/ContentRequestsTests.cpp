/*
 * Exercises the web client's requests against the fixture's local recording service. Each test
 * calls API_Adaptor (or its self-deleting variant), then checks the recorded requests' method,
 * field names and values, the reply the client hands back, and any notices or error reports shown.
 * Calls made at once (the true flag) are checked as soon as they return; queued calls are awaited
 * by pumping the message loop until the service has the request and the adaptor holds a result.
 * Scripts on the service make paths fail, stall, redirect or hand out oversized files, so that
 * failure notices, error reports, time bounds and size bounds can be checked. clearRecords between
 * phases keeps each phase's request count separate.
 */
#include "WebTestFixture.h"
#include "core/FolderLayout.h"
#include "core/UnreadFile.h"
#include "support/MemoryLimit.h"
#include "support/SparseFile.h"
#include "web/API_Adaptor_Deleting.h"
#include "web/ServiceRequestValues.h"
#include "web/UrlFileMapping.h"

#include <atomic>
#include <thread>

using Failure = LocalTestService::Failure;
using Names = std::vector<std::string>;

// Adds two helpers: one signs a user in, and one fetches the single request recorded for a path,
// failing the test unless there is exactly one.
class RequestTest : public WebTest
{
protected:
    // Signing in only sets the email property of the shared user tree; the adaptor reads that
    // property when it builds a request.
    void signIn (const juce::String& email) { API_Adaptor::userData.setProperty ("email", email, nullptr); }

    // Expects exactly one request to the path since the last clearRecords. With none, it returns a
    // default RecordedRequest, so the caller's checks fail instead of indexing an empty vector.
    // With several, it returns the latest.
    LocalTestService::RecordedRequest onlyRequestTo (const std::string& path)
    {
        const auto sent = service.requestsTo (path);
        EXPECT_EQ (sent.size(), 1u) << path;
        return sent.empty() ? LocalTestService::RecordedRequest() : sent.back();
    }

    // A queued request can reach the service before its reply lands in adaptor.results, so the
    // helper waits for both before it takes the single request.
    LocalTestService::RecordedRequest queuedRequestTo (API_Adaptor& adaptor, const std::string& path)
    {
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! service.requestsTo (path).empty() && adaptor.results.size() > 0; }));
        return onlyRequestTo (path);
    }
};

TEST_F (RequestTest, presetInformationSendsTheUsersEmailOnlyWhenSomeoneIsSignedIn)
{
    API_Adaptor adaptor;

    // The placeholder email is treated as nobody signed in. The lookup by name therefore sends
    // only the preset and product names, and it goes by POST because it runs at once.
    signIn (MySharedData::placeholderEmail);
    auto result = adaptor.getPresetInfoByName ("VW Padmira", "Lead One", true);
    auto sent = onlyRequestTo ("/presets/get_preset/");
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (sent.fieldNames(), (Names { "preset_name", "product_name" }));
    EXPECT_EQ (sent.field ("preset_name"), "Lead One");
    EXPECT_EQ (sent.field ("product_name"), "VW Padmira");
    EXPECT_EQ (result.tree["name"].toString(), "Lead One");

    // Resets the recording so that onlyRequestTo counts only this phase's request.
    service.clearRecords();
    signIn ("player@example.com");
    // A real address is now signed in, and the lookup by id sends it as user_email. The reply's id
    // is 12, not the 77 that was sent, which shows the tree is the service's canned answer and not
    // an echo.
    result = adaptor.getPresetInfoById (77, true);
    sent = onlyRequestTo ("/presets/get_preset/");
    EXPECT_EQ (sent.fieldNames(), (Names { "preset_id", "user_email" }));
    EXPECT_EQ (sent.field ("preset_id"), "77");
    EXPECT_EQ (sent.field ("user_email"), "player@example.com");
    EXPECT_EQ ((int) result.tree["id"], 12);

    service.clearRecords();
    // A negative id is sent unchanged. With the false flag, the call returns a default result with
    // an empty url straight away, while a GET runs on the queue.
    result = adaptor.getPresetInfoById (-3, false);
    EXPECT_TRUE (result.url.isEmpty()) << "queued: a default result";
    sent = queuedRequestTo (adaptor, "/presets/get_preset/");
    EXPECT_EQ (sent.method, "GET");
    EXPECT_EQ (sent.field ("preset_id"), "-3");
}

TEST_F (RequestTest, audioInformationByIdSendsTheEmailWhenKnownAndAnnouncesNothingWhenSentAtOnce)
{
    API_Adaptor adaptor;
    int messages = 0;

    // Counts the adaptor's change messages into a tally owned by the test, held by reference.
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (messages);

    adaptor.addChangeListener (&counter);

    adaptor.getAudioInfoById (31, true);
    auto sent = onlyRequestTo ("/audioclip/get_audio_info/");
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (sent.fieldNames(), (Names { "id" }));
    EXPECT_EQ ((int) adaptor.getLatestResult().tree["id"], 31);

    // 100 ms of pumping gives any change message time to arrive; a blocking call is expected to
    // announce nothing.
    pumpMessagesFor (100);
    EXPECT_EQ (messages, 0);

    service.clearRecords();
    signIn ("player@example.com");
    // The queued form announces its result with exactly one change message. With an email signed
    // in, it sends the email under the field name email, not user_email as the preset lookups do.
    adaptor.getAudioInfoById (32, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return messages == 1; }));
    sent = onlyRequestTo ("/audioclip/get_audio_info/");
    EXPECT_EQ (sent.method, "GET");
    EXPECT_EQ (sent.fieldNames(), (Names { "id", "email" }));
    EXPECT_EQ (sent.field ("email"), "player@example.com");

    // Removed before counter goes out of scope, so the adaptor keeps no pointer to a destroyed
    // listener.
    adaptor.removeChangeListener (&counter);
}

TEST_F (RequestTest, audioInformationByTitleSendsPackAndTitle)
{
    API_Adaptor adaptor;

    // Product name first in the reply's order of fields: pack, then title; the blocking form goes
    // by POST.
    adaptor.getAudioInfoByTitle ("Glass Sample", true, "VW Padmira");
    auto sent = onlyRequestTo ("/audioclip/get_audio_info/");
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (sent.fieldNames(), (Names { "pack", "title" }));
    EXPECT_EQ (sent.field ("title"), "Glass Sample");
    EXPECT_EQ (adaptor.getLatestResult().tree["title"].toString(), "Glass Sample");

    service.clearRecords();
    // results is emptied so that queuedRequestTo waits for this call's own result and not the one
    // left by the blocking call.
    adaptor.results.clear();
    adaptor.getAudioInfoByTitle ("Glass Sample", false, "VW Padmira");
    EXPECT_EQ (queuedRequestTo (adaptor, "/audioclip/get_audio_info/").method, "GET");
}

TEST_F (RequestTest, aDownloadedPresetLandsInTheProcessorsOwnPresetFolder)
{
    API_Adaptor adaptor;
    // The file is expected in a subfolder named after the full product name, while the request's
    // product_name field carries it without the prefix (Padmira).
    const auto folder = presetsFolder.getChildFile ("VW Padmira");
    const auto file = folder.getChildFile ("Lead One.fx");

    EXPECT_TRUE (adaptor.downloadPreset ("Lead One", "VW Padmira", true));
    ASSERT_TRUE (file.existsAsFile());
    // The downloaded text must carry the preset's name as an attribute.
    EXPECT_TRUE (file.loadFileAsString().contains ("preset_name=\"Lead One\""));

    const auto sent = onlyRequestTo ("/presets/download_preset/");
    EXPECT_EQ (sent.method, "GET");
    EXPECT_EQ (sent.fieldNames(), (Names { "preset_name", "product_name" }));
    EXPECT_EQ (sent.field ("product_name"), "Padmira");

    // Downloaded again, the file is replaced; a failed download keeps the old one.
    ASSERT_TRUE (file.replaceWithText ("edited"));
    // A second download with the replace flag overwrites the edited text with the service's preset
    // again.
    EXPECT_TRUE (adaptor.downloadPreset ("Lead One", "VW Padmira", true));
    EXPECT_TRUE (file.loadFileAsString().contains ("<Preset"));

    ASSERT_TRUE (file.replaceWithText ("edited"));
    // A 404 HTML page makes downloadPreset return false and leaves the edited file as it was.
    service.script ("/presets/download_preset/", { 404, 0, Failure::htmlPage });
    EXPECT_FALSE (adaptor.downloadPreset ("Lead One", "VW Padmira", true));
    EXPECT_EQ (file.loadFileAsString(), "edited");

    // A hostile name stays inside the folder.
    service.script ("/presets/download_preset/", {});
    // An empty script restores the normal answer. The folder parts of the name are expected to be
    // dropped, so only user.fx is written, inside the product folder, and nothing appears in the
    // settings folder.
    EXPECT_TRUE (adaptor.downloadPreset ("../../Settings/user", "VW Padmira", true));
    EXPECT_TRUE (folder.getChildFile ("user.fx").existsAsFile());
    EXPECT_FALSE (settingsFolder.getChildFile ("user.fx").exists());
}

TEST_F (RequestTest, aNameThatBeginsWithATildeIsNeverDownloadedNorTakenForAHomeFolder)
{
    API_Adaptor adaptor;
    // A tilde followed by 300 characters tests a long name as well as the short forms.
    const auto longTilde = "~" + juce::String::repeatedString ("a", 300);

    // Each name must be refused by downloadPreset. Placed in a URL path (as the first segment, as
    // the last segment, or percent-encoded), it must map to the empty juce::File, meaning no local
    // file.
    for (const auto& name : { juce::String ("~"), juce::String ("~root"), longTilde, juce::String ("~~"), juce::String ("a/~c") })
    {
        EXPECT_FALSE (adaptor.downloadPreset (name, "VW Padmira", true)) << name;

        for (const auto& path : { "/" + name + "/clip.mp3", "/clips/" + name, "/clips/" + name.replace ("~", "%7E") })
            EXPECT_EQ (UrlFileMapping::downloadedFileFor (serviceUrl (path)), juce::File()) << path;
    }

    // None of the refused names may have reached the service.
    EXPECT_TRUE (service.requestsTo ("/presets/download_preset/").empty());
}

TEST_F (RequestTest, aBackgroundPresetDownloadIsAnnouncedAsDownloaded)
{
    API_Adaptor adaptor;
    pumpMessagesFor (50);

    // The background form returns true once it starts. The outcome arrives later as a result whose
    // text is downloaded and whose address ends with the download path.
    EXPECT_TRUE (adaptor.downloadPreset ("Pad Two", "VW Padmira", false));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() > 0; }));
    const auto result = adaptor.getLatestResult();
    EXPECT_EQ (result.text, "downloaded");
    EXPECT_TRUE (result.getAddress().endsWith ("/presets/download_preset/"));
    EXPECT_TRUE (presetsFolder.getChildFile ("VW Padmira/Pad Two.fx").existsAsFile());
}

TEST_F (RequestTest, anUploadSendsThePresetsFieldsAndFileAndShowsTheOutcome)
{
    signIn ("player@example.com");
    // The preset file lives in the product's User folder and holds a minimal preset.
    const auto presetFile = presetsFolder.getChildFile ("VW Padmira/User/Lead.fx");
    ASSERT_TRUE (presetFile.create());
    ASSERT_TRUE (presetFile.replaceWithText ("<Preset/>"));

    // The tree carries fields the upload must leave out (state, Owned, tags) beside the name that
    // it must send.
    juce::ValueTree preset ("Preset");
    preset.setProperty ("name", "Lead", nullptr);
    preset.setProperty ("state", "<state/>", nullptr);
    preset.setProperty ("Owned", 1, nullptr);
    preset.setProperty ("tags", "", nullptr);

    // uploadPreset is static and returns the notice it showed. As the next check shows, it also
    // writes product_version into the tree the caller passed.
    EXPECT_EQ (API_Adaptor::uploadPreset (preset, presetFile.getFullPathName()), "Preset Saved");
    EXPECT_EQ (preset["product_version"].toString(), "6.85") << "the caller's tree changes too";

    const auto sent = onlyRequestTo ("/presets/upload_preset/");
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (sent.field ("name"), "Lead");
    EXPECT_EQ (sent.field ("product_version"), "6.85");
    EXPECT_EQ (sent.field ("user_email"), "player@example.com");
    EXPECT_FALSE (sent.hasField ("state"));
    EXPECT_FALSE (sent.hasField ("Owned"));
    EXPECT_FALSE (sent.hasField ("tags"));

    // The preset goes as a multipart part named preset_file, with the file's own name, content
    // type txt and its bytes unchanged.
    const auto* filePart = sent.part ("preset_file");
    ASSERT_NE (filePart, nullptr);
    EXPECT_EQ (filePart->fileName, "Lead.fx");
    EXPECT_EQ (filePart->contentType, "txt");
    EXPECT_EQ (filePart->content, "<Preset/>");
}

TEST_F (RequestTest, anUploadReportsTheServicesErrorAndNeverCallsAFailureSaved)
{
    const auto presetFile = presetsFolder.getChildFile ("VW Padmira/User/Lead.fx");
    ASSERT_TRUE (presetFile.create());

    // One scripted reply, with the notice uploadPreset must return and the error-report message it
    // must file, if any.
    struct Case
    {
        const char* name;
        LocalTestService::Script script;
        const char* notice;
        const char* report; // nullptr: no error report
    };

    // Builds a 200 reply with the given JSON body and a JSON content type.
    const auto json = [] (const char* body) { return LocalTestService::Script { 200, 0, Failure::none, 50, 0, body, "application/json" }; };

    // A refusal is a refusal whatever shape its member has; the service answered, so its own
    // words are the upload's, not a connection's.
    const auto refused = "The service refused the preset";
    const auto refusedReport = "connection error The service refused the preset";
    const Case cases[] = {
        { "service error", json (R"({"error_message": "Name taken"})"), "Name taken", "connection error Name taken" },
        { "refusal as an object", json (R"({"error_message": {"reason": "Name taken"}})"), refused, refusedReport },
        { "refusal as a list", json (R"({"error_message": ["Name taken"]})"), refused, refusedReport },
        { "refusal as an empty object", json (R"({"error_message": {}})"), refused, refusedReport },
        { "refusal as a number", json (R"({"error_message": 402})"), refused, refusedReport },
        { "a refusal beside a success", json (R"({"success": 1, "error_message": true})"), refused, refusedReport },

        // A member of null, of nothing or of blanks refuses nothing.
        { "refusal as null", json (R"({"error_message": null})"), "Preset Saved", nullptr },
        { "an empty refusal", json (R"({"success": 1, "error_message": ""})"), "Preset Saved", nullptr },
        { "a refusal of blanks and control characters", json (R"({"error_message": " \n\t\u0007 "})"), "Preset Saved", nullptr },
        { "other JSON", json (R"({"id": 5})"), "Preset Saved", nullptr },

        // Something came, but no answer that can be read: nothing is known of the upload.
        { "HTML page", { 200, 0, Failure::htmlPage }, "connection error", nullptr },
        { "a list where the answer belongs", json (R"([{"success": 1}])"), "connection error", nullptr },
        { "cut-off JSON", json (R"({"success": 1, "id": 9)"), "connection error", nullptr },
        { "error status", { 500, 0, Failure::htmlPage }, "connection error", nullptr },
        { "dropped", { 200, 0, Failure::dropConnection }, "connection error", nullptr },
    };

    for (const auto& c : cases)
    {
        // Each case clears the records and re-scripts the path, so report counts never carry over
        // from an earlier case.
        service.clearRecords();
        service.script ("/presets/upload_preset/", c.script);

        // A fresh empty Preset tree for each case keeps one case's changes to the tree out of the
        // next.
        EXPECT_EQ (API_Adaptor::uploadPreset (juce::ValueTree ("Preset"), presetFile.getFullPathName()), c.notice) << c.name;
        // noticesShown gathers what appeared within 300 ms. Comparing the whole text with the
        // single notice checks that it was shown exactly once.
        EXPECT_EQ (noticesShown (300), c.notice) << c.name << ": told once";

        const auto reports = service.requestsTo ("/send_error_email/");
        // Only a refusal the service actually sent files an error report. Unreadable replies,
        // error statuses and dropped connections show connection error but report nothing.
        ASSERT_EQ (reports.size(), c.report != nullptr ? 1u : 0u) << c.name;

        if (c.report != nullptr)
        {
            // The report goes by GET, with subject ERROR and the notice as its message.
            EXPECT_EQ (reports[0].method, "GET");
            EXPECT_EQ (reports[0].field ("subject"), "ERROR");
            EXPECT_EQ (reports[0].field ("message"), c.report) << c.name;
        }
    }

    // With the active service set to deadAddress, where nothing answers, the upload still ends
    // with the connection error notice.
    ServiceAddresses::setActive (ServiceAddresses (LocalTestService::deadAddress(), "", ""));
    EXPECT_EQ (API_Adaptor::uploadPreset (juce::ValueTree ("Preset"), presetFile.getFullPathName()), "connection error");
}

TEST_F (RequestTest, anErrorReportCarriesTheStartOfAServiceTextOfAnyLengthInASmallRequest)
{
    const auto presetFile = presetsFolder.getChildFile ("VW Padmira/User/Lead.fx");
    ASSERT_TRUE (presetFile.create());

    // 1 MB of words and line breaks: a whole text of that size makes a GET no server takes. The
    // refusal comes within the upload's time bound even on a loaded machine.
    constexpr int repeats = 50000;
    // longText holds real line breaks. refusalReply escapes them as backslash-n inside the JSON
    // string, so the refusal parsed from it equals longText.
    const auto longText = juce::String::repeatedString ("refused for a reason\n", repeats);
    const auto refusalReply = "{\"error_message\": \"" + juce::String::repeatedString ("refused for a reason\\n", repeats) + "\"}";

    struct Case
    {
        const char* name;
        std::function<void()> send;
        const char* start;
    };

    // Both ways to an error report: through a refused upload, which prefixes connection error, and
    // through sendErrorReport directly.
    const Case cases[] = {
        { "refused upload", [&] {
             service.script ("/presets/upload_preset/", replyWith (refusalReply.toStdString()));
             API_Adaptor::uploadPreset (juce::ValueTree ("Preset"), presetFile.getFullPathName());
         },
          "connection error refused for a reason refused" },
        { "report sent directly", [&] { sendErrorReport ("ERROR", longText); }, "refused for a reason refused" },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        // Each case sends its report on this thread, so the report is recorded before the checks
        // below run.
        c.send();

        const auto reports = service.requestsTo ("/send_error_email/");
        ASSERT_EQ (reports.size(), 1u) << c.name;

        const juce::String message (reports[0].field ("message"));
        // The whole query stays within 2048 bytes. The message stays within the window's
        // shown-character bound plus three characters for the trailing ellipsis.
        EXPECT_LE (reports[0].query.size(), 2048u) << c.name;
        EXPECT_LE (message.length(), DisplayWindow::maxShownCharacters + 3) << c.name;
        // The expected starts show each line break turned into a single space between repeats.
        EXPECT_TRUE (message.startsWith (c.start)) << c.name << ": " << message.substring (0, 60);
        EXPECT_TRUE (message.endsWith ("...")) << c.name;
    }
}

TEST_F (RequestTest, aCrashLogIsSentOncePerModuleAndThenDeleted)
{
    // The crash log is expected in the user base folder under this name, and it is picked up once
    // an adaptor exists.
    const auto crashLog = userBaseFolder.getChildFile ("crashLog");
    ASSERT_TRUE (crashLog.create());
    ASSERT_TRUE (crashLog.replaceWithText ("frame 0\nframe 1\n", false, false, "\n"));

    {
        // Two adaptors live in the same module at once, and between them they may send the log
        // only once.
        API_Adaptor first;
        API_Adaptor second;
        // The log's deletion marks that it was handled. Further pumping leaves time for a second,
        // unwanted send.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! crashLog.exists(); }));
        pumpMessagesFor (200);
    }

    const auto sent = onlyRequestTo ("/crashlogs/report_crash/");
    EXPECT_EQ (sent.method, "POST");
    // The order is alphabetical with capitals first (OS before product_name), not the order of
    // sending.
    EXPECT_EQ (sent.fieldNames(), (Names { "OS", "product_name", "user_email", "version" })) << "multipart parts come sorted";
    EXPECT_EQ (sent.field ("product_name"), "Padmira");
    EXPECT_EQ (sent.field ("version"), "6.85");
    EXPECT_EQ (sent.field ("user_email"), MySharedData::placeholderEmail);
    // The OS field is expected to end with the bitness in brackets.
    EXPECT_TRUE (juce::String (sent.field ("OS")).endsWith (" (64)"));

    const auto* part = sent.part ("crash_file");
    ASSERT_NE (part, nullptr);
    EXPECT_EQ (part->fileName, "crashLog");
    EXPECT_EQ (part->contentType, "text/plain");
    EXPECT_EQ (part->content, "frame 0\nframe 1\n");

    // A later log waits for the next start of the module.
    ASSERT_TRUE (crashLog.replaceWithText ("again"));
    // A third adaptor, in the same module after the first send, must leave the new log on disk and
    // send nothing more.
    API_Adaptor third;
    pumpMessagesFor (200);
    EXPECT_TRUE (crashLog.existsAsFile());
    EXPECT_EQ (service.requestsTo ("/crashlogs/report_crash/").size(), 1u);
}

TEST_F (RequestTest, theUsageSessionIsQueuedOncePerModuleThroughASelfDeletingAdaptor)
{
    signIn ("player@example.com");

    // Each API_Adaptor_Deleting is made with new and never deleted here; the test relies on it
    // removing itself. The two of them together must still yield a single session request.
    for (int i = 0; i < 2; ++i)
        (new API_Adaptor_Deleting())->startUsageSession();

    // waitForRequests blocks until the service has one request. The pump after it leaves time for
    // a second request to show up if one were sent.
    ASSERT_TRUE (service.waitForRequests ("/usage/start_session/", 1));
    pumpMessagesFor (300);

    const auto sent = onlyRequestTo ("/usage/start_session/");
    EXPECT_EQ (sent.method, "GET");
    EXPECT_EQ (sent.fieldNames(), (Names { "user_email", "product_name", "version", "OS", "host", "region" }));
    EXPECT_EQ (sent.field ("user_email"), "player@example.com");
    EXPECT_EQ (sent.field ("version"), "6.85");
    EXPECT_FALSE (sent.field ("host").empty());
    // region is expected to split into exactly two space-separated tokens.
    EXPECT_EQ (juce::StringArray::fromTokens (juce::String (sent.field ("region")), " ", "").size(), 2);
}

TEST_F (RequestTest, userInfoAtOnceReturnsTheReplyAndQueuedAnnouncesIt)
{
    API_Adaptor adaptor;

    // The blocking form returns the reply tree, typed userData, carrying the user's id.
    const auto now = adaptor.getUserInfo ("player@example.com", true);
    EXPECT_EQ (now.getType().toString(), "userData");
    EXPECT_EQ ((int) now["userId"], 42);
    auto sent = onlyRequestTo ("/registration/get_user_info/");
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (sent.fieldNames(), (Names { "user_email" }));

    service.clearRecords();
    // The queued form returns an invalid tree at once, and later stores a tree typed response in
    // the adaptor's results.
    EXPECT_FALSE (adaptor.getUserInfo ("player@example.com", false).isValid());
    sent = queuedRequestTo (adaptor, "/registration/get_user_info/");
    EXPECT_EQ (sent.method, "GET");
    EXPECT_EQ (adaptor.getLatestResult().tree.getType().toString(), "response");
    EXPECT_EQ (adaptor.getLatestResult().tree["email"].toString(), "player@example.com");

    // An HTML page in place of JSON makes the blocking call return a tree with no properties.
    service.script ("/registration/get_user_info/", { 200, 0, Failure::htmlPage });
    const auto failed = adaptor.getUserInfo ("player@example.com", true);
    EXPECT_EQ (failed.getNumProperties(), 0);
}

TEST_F (RequestTest, everyRequestGivesUpByItselfAgainstASilentService)
{
    const auto presetFile = presetsFolder.getChildFile ("VW Padmira/User/Lead.fx");
    ASSERT_TRUE (presetFile.create());

    // The service answers only long after every request's own time-out (7000 ms at the most).
    const auto paths = { "/audioclip/get_audio_info/", "/send_error_email/", "/presets/upload_preset/", "/presets/get_preset/",
                         "/registration/get_user_info/", "/queued/" };
    // 60 s of silence exceeds every time-out of every request. Each request ending before the
    // guard, at half that time, shows that the client gave up by itself.
    constexpr int silenceMs = 60000;

    // Every path gets the same late JSON reply, so only the time-out can end each call.
    for (auto path : paths)
        service.script (path, { 200, silenceMs, Failure::none, 50, 0, R"({"late": 1})", "application/json" });

    // Each blocking call uses its own adaptor, so latest results stay apart; queueing carries the
    // one queued request.
    API_Adaptor queueing, a, b, c;
    juce::String uploadNotice = "unset";
    juce::ValueTree userInfo ("unset");

    // ended is atomic because a worker thread sets it while the message thread polls it.
    struct Call
    {
        const char* name;
        std::function<void()> call;
        std::atomic<bool> ended { false };
    };

    Call calls[] = {
        { "audio information at once", [&] { a.getAudioInfoById (1, true); } },
        { "error report", [] { sendErrorReport ("ERROR", "x"); } },
        { "preset upload", [&] { uploadNotice = API_Adaptor::uploadPreset (juce::ValueTree ("Preset"), presetFile.getFullPathName()); } },
        { "preset information at once", [&] { b.getPresetInfoById (1, true); } },
        { "user information at once", [&] { userInfo = c.getUserInfo ("x@example.com", true); } },
    };

    std::vector<std::thread> threads;

    // Each blocking call runs on a thread of its own, so the message thread stays free to pump the
    // queued request and its result.
    for (auto& call : calls)
        threads.emplace_back ([&call] {
            call.call();
            call.ended = true;
        });

    queueing.enqueueRequest (serviceUrl ("/queued/"), ApiRequest::text);

    // Only a hang guard, and well below the service's silence: each request ended by itself.
    const auto allEnded = pumpMessagesUntil (
        [&] { return queueing.results.size() > 0 && std::all_of (std::begin (calls), std::end (calls), [] (const Call& t) { return t.ended.load(); }); },
        silenceMs / 2);

    // The threads are joined before the assertion, so none outlives the locals it captured even
    // when the check fails.
    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (allEnded);

    // Each path was actually requested once, so the time-outs applied to real requests and not to
    // calls that never went out.
    for (auto path : paths)
        EXPECT_EQ (service.requestsTo (path).size(), 1u) << path << " reached the service";

    // Requests that gave up leave an empty reply as the latest result, a user tree with no
    // properties, and the connection error notice.
    EXPECT_TRUE (a.getLatestResult().isEmptyReply());
    EXPECT_TRUE (b.getLatestResult().isEmptyReply());
    EXPECT_EQ (userInfo.getNumProperties(), 0);
    EXPECT_EQ (uploadNotice, "connection error");
    EXPECT_TRUE (queueing.getLatestResult().isEmptyReply());
}

TEST_F (RequestTest, aFailedClipOrPresetDownloadIsToldOnceForBothOfItsTriesUnlessTheProgramFetchedItByItself)
{
    API_Adaptor adaptor;
    pumpMessagesFor (50);

    const LocalTestService::Script notFound { 404, 0, Failure::htmlPage };

    // A 302 whose Location points at another host, with a short text body; the client is expected
    // not to follow it.
    LocalTestService::Script awayFromLoopback;
    awayFromLoopback.status = 302;
    awayFromLoopback.body = "moved";
    awayFromLoopback.contentType = "text/plain";
    awayFromLoopback.location = "http://192.0.2.1/media/elsewhere.wav";

    // Returns a starter that scripts the audio-info reply to hand out the given link, then asks
    // the adaptor to fetch clip 31, so the clip download goes to that link.
    const auto clipFrom = [&] (const std::string& link) {
        return [&, link] {
            service.script ("/audioclip/get_audio_info/", replyWith ("{\"download_link\": \"" + link + "\"}"));
            adaptor.fetchAudioClip (31);
        };
    };

    // Returns a starter that scripts a failing preset download and starts it in the background
    // with the given notice choice. failure and notice are captured by value so they outlive the
    // call that made the starter.
    const auto presetFrom = [&] (const LocalTestService::Script& failure, API_Adaptor::FailureNotice notice) {
        return [&, failure, notice] {
            service.script ("/presets/download_preset/", failure);
            EXPECT_TRUE (adaptor.downloadPreset ("Pad Two", "VW Padmira", false, notice));
        };
    };

    const auto told = API_Adaptor::FailureNotice::told;

    // served turns a path into the service's full URL text. nowhere points at deadAddress, where
    // nothing answers.
    const auto served = [&] (const char* path) { return serviceUrl (path).toString (false).toStdString(); };
    const auto nowhere = (LocalTestService::deadAddress() + "/media/none.wav").toStdString();

    // One way to fail a download. notice defaults to the downloader's failed notice; the quiet
    // case expects an empty string.
    struct Case
    {
        const char* what;
        std::function<void()> start;
        std::string path; // where both tries go; empty when nothing answers there
        const char* notice = Downloader::failedNotice;
    };

    service.script ("/media/missing.wav", notFound);
    service.script ("/media/moved.wav", awayFromLoopback);

    const Case cases[] {
        { "a clip from the search screen, a page of 404", clipFrom (served ("/media/missing.wav")), "/media/missing.wav" },
        { "a clip from the search screen, a refused redirect", clipFrom (served ("/media/moved.wav")), "/media/moved.wav" },
        { "a clip from the search screen, no reply at all", clipFrom (nowhere), "" },
        { "a preset in the background, a page of 404", presetFrom (notFound, told), "/presets/download_preset/" },
        { "a preset in the background, a refused redirect", presetFrom (awayFromLoopback, told), "/presets/download_preset/" },
        { "a preset that the program fetches by itself", presetFrom (notFound, API_Adaptor::FailureNotice::quiet), "/presets/download_preset/", "" },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        // Earlier notices are closed first, so only this case's notices are counted.
        closeNoticesOnDesktop();
        c.start();

        // Waits until the adaptor has a result and its downloader is idle, so both tries are over
        // before anything is checked.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return adaptor.results.size() > 0 && ! adaptor.downloader.isBusy(); }, 60000)) << c.what;
        // Waited for with a bound; a second notice of the same download would follow at once.
        EXPECT_EQ (pumpMessagesUntil ([&] { return ! noticesShownSinceMark().isEmpty(); }, 1000), *c.notice != 0) << c.what;
        pumpMessagesFor (300);

        // Joining what was shown since the mark must give the one notice once, or nothing for the
        // quiet case.
        EXPECT_EQ (noticesShownSinceMark().joinIntoString (" | ").toStdString(), c.notice) << c.what;
        EXPECT_TRUE (adaptor.downloader.failed()) << c.what;

        if (! c.path.empty())
        {
            const auto tries = service.requestsTo (c.path);
            // Each answering path sees exactly two tries, a GET and then a POST, yet the notice is
            // told once.
            ASSERT_EQ (tries.size(), 2u) << c.what;
            EXPECT_EQ (tries[0].method, "GET") << c.what;
            EXPECT_EQ (tries[1].method, "POST") << c.what;
        }

        // No partial or finished file may remain in the downloads folder or at the preset's
        // target.
        EXPECT_TRUE (downloadsFolder.findChildFiles (juce::File::findFiles, true).isEmpty()) << c.what;
        EXPECT_FALSE (presetsFolder.getChildFile ("VW Padmira/Pad Two.fx").exists()) << c.what;
        adaptor.results.clear();
    }
}

TEST_F (RequestTest, eachFailedPresetDownloadIsToldAsItsOwnJobAskedWhateverStartsAsItEnds)
{
    API_Adaptor adaptor;
    pumpMessagesFor (50);

    const LocalTestService::Script notFound { 404, 0, Failure::htmlPage };
    service.script ("/presets/download_preset/", notFound);

    using Notice = API_Adaptor::FailureNotice;

    struct Job
    {
        Notice notice;
        bool now; // the blocking form
    };

    // Both jobs fetch the same preset, as the program's own fetch at its start and the user's
    // choice of that preset do. The second starts when the first one's end is announced, before
    // the web client has heard of that end.
    struct Case
    {
        const char* what;
        Job first, second;
    };

    const Case cases[] {
        { "a quiet job, then a told one", { Notice::quiet, false }, { Notice::told, false } },
        { "a told job, then a quiet one", { Notice::told, false }, { Notice::quiet, false } },
        { "a quiet blocking job, then a told one", { Notice::quiet, true }, { Notice::told, false } },
        { "a told blocking job, then a quiet one", { Notice::told, true }, { Notice::quiet, false } },
    };

    // Starts the same preset with the job's blocking flag and notice choice.
    const auto start = [&] (const Job& job) { return adaptor.downloadPreset ("Pad Two", "VW Padmira", job.now, job.notice); };
    // The notice text expected for a job: the failed notice when told, empty when quiet.
    const auto toldAs = [] (const Job& job) { return juce::String (job.notice == Notice::told ? Downloader::failedNotice : ""); };

    // Added after the web client's own listener, so the framework calls it first: the first job
    // has ended and the downloader is free, but its end is not told yet.
    struct EndWatch : juce::ChangeListener
    {
        // The first end runs firstEnded; the second, and any after it, run secondEnded.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { (++ends == 1 ? firstEnded : secondEnded)(); }

        int ends = 0;
        std::function<void()> firstEnded, secondEnded;
    } watch;

    adaptor.downloader.addChangeListener (&watch);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        closeNoticesOnDesktop();
        adaptor.results.clear();

        juce::String toldOfFirst;
        bool secondDone = false;
        // ends is reset for each case because watch outlives the loop.
        watch.ends = 0;

        // Runs inside the first end's announcement. The empty results show the adaptor has not yet
        // handled that end when the second job starts.
        watch.firstEnded = [&] {
            EXPECT_EQ (adaptor.results.size(), 0) << "the web client has not heard of the end yet";
            EXPECT_TRUE (start (c.second));
        };

        // At the second end, the notices so far belong to the first job. They are saved and the
        // mark is moved, so later notices belong to the second job.
        watch.secondEnded = [&] {
            toldOfFirst = noticesShownSinceMark().joinIntoString (" | ");
            markNotices();
            secondDone = true;
        };

        // The blocking form returns false because no file came. The background form returns true
        // for a successful start.
        EXPECT_EQ (start (c.first), ! c.first.now) << "a blocking download says whether the file came";
        ASSERT_TRUE (pumpMessagesUntil ([&] { return secondDone && ! adaptor.downloader.isBusy(); }, 60000));

        // Waited for with a bound; a second notice of the same download would follow at once.
        pumpMessagesUntil ([&] { return ! noticesShownSinceMark().isEmpty(); }, toldAs (c.second).isEmpty() ? 300 : 1000);
        pumpMessagesFor (300);

        EXPECT_EQ (toldOfFirst, toldAs (c.first)) << "the first job's failure";
        EXPECT_EQ (noticesShownSinceMark().joinIntoString (" | "), toldAs (c.second)) << "the second job's failure";
        // Exactly two ends: one for each job.
        EXPECT_EQ (watch.ends, 2);
        EXPECT_FALSE (presetsFolder.getChildFile ("VW Padmira/Pad Two.fx").exists());
    }

    adaptor.downloader.removeChangeListener (&watch);
}

TEST_F (RequestTest, filesLargerThanTheirUploadBoundAreToldAndNeitherReadNorSent)
{
    signIn ("player@example.com");
    const auto presetFile = presetsFolder.getChildFile ("VW Padmira/User/Lead.fx");
    const auto crashLog = userBaseFolder.getChildFile (API_Adaptor::crashLogName);
    // Both files are made as six-gigabyte sparse files, so they take no real disk space.
    ASSERT_TRUE (makeSparseFile (presetFile, sixGigabytes));
    ASSERT_TRUE (makeSparseFile (crashLog, sixGigabytes));

    // Only while the files would be read: the sanitizers' threads map memory of their own.
    std::unique_ptr<API_Adaptor> adaptorAtStart;

    {
        // MemoryLimit caps memory at one gigabyte within this scope, so reading either file whole
        // would fail here.
        const MemoryLimit limit (MemoryLimit::oneGigabyte);
        EXPECT_EQ (API_Adaptor::uploadPreset (juce::ValueTree ("Preset").setProperty ("name", "Lead", nullptr), presetFile.getFullPathName()),
                   API_Adaptor::presetFileTooLargeNotice);
        // The adaptor is built under the limit because the crash log is handled once an adaptor
        // exists.
        adaptorAtStart = std::make_unique<API_Adaptor>();
    }

    pumpMessagesFor (200);
    // Destroyed after pumping, so its handling of the log has run before the notices are taken.
    adaptorAtStart = nullptr;

    // The crash log is the program's own: kept aside, so that no later start tries it again.
    const auto keptAs = crashLog.getSiblingFile (crashLog.getFileName() + UnreadFile::suffix);
    // Two notices, in this order: the preset notice, then the crash-log notice naming the file the
    // log was kept as.
    EXPECT_EQ (takeNotices(), juce::StringArray (API_Adaptor::presetFileTooLargeNotice, API_Adaptor::crashLogTooLargeNotice + keptAs.getFileName()));
    EXPECT_FALSE (crashLog.exists());
    EXPECT_EQ (keptAs.getSize(), sixGigabytes);
    EXPECT_EQ (presetFile.getSize(), sixGigabytes);
    // Neither oversized file reached the service.
    EXPECT_TRUE (service.requestsTo ("/presets/upload_preset/").empty());
    EXPECT_TRUE (service.requestsTo ("/crashlogs/report_crash/").empty());
    // The six-gigabyte files are removed so they do not outlive the test.
    presetFile.deleteFile();
    keptAs.deleteFile();
}
