#include "WebTestFixture.h"

#include <atomic>
#include <thread>

// The requests that the screens send at once on the message thread give up by themselves when
// the service goes silent: each within its own time-out, never waiting for the reply.
TEST_F (WebTest, everyRequestSentAtOnceGivesUpByItselfAgainstASilentService)
{
    const auto picture = home().getChildFile ("Profile Image.jpeg");
    ASSERT_TRUE (picture.replaceWithText ("jpeg"));

    // Far beyond the time-outs of all the requests together.
    constexpr int silenceMs = 600000;

    API_Adaptor::userData.setProperty ("id", 3, nullptr);
    API_Adaptor adaptor;
    juce::ValueTree signUp ("unset"), login ("unset");
    std::atomic<bool> bought { true };

    struct Call
    {
        const char* name;
        std::string path;
        std::function<void()> call;
        std::atomic<bool> ended { false };
    };

    Call calls[] = {
        { "sign-up", "/customer/register/", [&] { signUp = adaptor.registerCustomer ("a@example.com", "A", "pw"); } },
        { "login", "/customer/login/", [&] { login = adaptor.login ("a@example.com", "pw"); } },
        { "profile write", "/registration/set_user_info/", [&] { adaptor.setUserInfo (juce::ValueTree ("userInfo").setProperty ("name", "A", nullptr)); } },
        { "picture upload", "/registration/upload_profile_image/", [&] { adaptor.uploadProfileImage (picture.getFullPathName()); } },
        { "purchase", "/presets/purchase/", [&] { bought = adaptor.purchasePreset (7); } },
        { "add to pack", "/presets/add_preset_to_pack/", [&] { adaptor.addPresetToPack (7, 1); } },
        { "clip fetch", "/audioclip/get_audio_info/", [&] { adaptor.fetchAudioClip (7); } },
    };

    for (const auto& call : calls)
        service.script (call.path, { 200, silenceMs, LocalTestService::Failure::none, 50, 0, R"({"balance": 1, "id": 1})", "application/json" });

    // Each call starts once the one before it is held by the silence, so that each request is
    // sent on its own: seven set up at once on a loaded machine can keep one from being sent
    // within its time-out (the profile write has a second), and such a request never meets the
    // silence. Only a hang guard bounds the wait, well below the silence.
    std::vector<std::thread> threads;
    const char* notSent = nullptr;

    for (auto& call : calls)
    {
        threads.emplace_back ([&call] {
            call.call();
            call.ended = true;
        });

        if (! pumpMessagesUntil ([&] { return ! service.requestsTo (call.path).empty(); }, silenceMs / 10))
        {
            notSent = call.name;
            break;
        }
    }

    const auto allEnded = pumpMessagesUntil ([&] { return std::all_of (std::begin (calls), std::end (calls), [] (const Call& c) { return c.ended.load(); }); },
                                             silenceMs / 3);

    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (notSent == nullptr) << notSent << ": the request never reached the service";
    ASSERT_TRUE (allEnded);

    for (const auto& call : calls)
        EXPECT_EQ (service.requestsTo (call.path).size(), 1u) << call.name << " was sent once";

    EXPECT_EQ (signUp.getNumProperties(), 0);
    EXPECT_EQ (login.getNumProperties(), 0);
    EXPECT_FALSE (bought.load());
    EXPECT_TRUE (takeNotices().contains ("Purchase Failed!"));
}

// A service that keeps the reply coming, a byte at a time, never holds a request past its
// time-out: the time-out bounds the whole request, not only its start.
TEST_F (WebTest, everyRequestSentAtOnceEndsWithinItsTimeOutAgainstATrickle)
{
    // A reply that would take minutes: a byte every 500 ms.
    LocalTestService::Script trickle;
    trickle.failure = LocalTestService::Failure::trickle;
    trickle.trickleIntervalMs = 500;
    trickle.body = std::string (400, ' ');
    trickle.contentType = "application/json";

    const auto paths = { "/registration/set_user_info/", "/send_error_email/", "/presets/add_preset_to_pack/", "/presets/get_preset/",
                         "/audioclip/get_audio_info/", "/customer/login/" };

    for (auto path : paths)
        service.script (path, trickle);

    API_Adaptor adaptor;

    struct Call
    {
        const char* name;
        int timeoutMs;
        std::function<void()> call;
        std::atomic<juce::uint32> tookMs { 0 };
    };

    Call calls[] = {
        { "profile write", 1000, [&] { adaptor.setUserInfo (juce::ValueTree ("userInfo").setProperty ("name", "A", nullptr)); } },
        { "error report", 2500, [&] { sendErrorReport ("ERROR", "test"); } },
        { "add to pack", 3000, [&] { adaptor.addPresetToPack (7, 1); } },
        { "preset information", API_Adaptor::sendNowTimeoutMs, [&] { adaptor.getPresetInfoById (7, true); } },
        { "clip fetch", 5000, [&] { adaptor.fetchAudioClip (7); } },
        { "login", 8000, [&] { adaptor.login ("a@example.com", "pw"); } },
    };

    std::vector<std::thread> threads;

    for (auto& call : calls)
        threads.emplace_back ([&call] {
            const auto start = juce::Time::getMillisecondCounter();
            call.call();
            call.tookMs = juce::jmax (1u, millisecondsSince (start));
        });

    pumpMessagesUntil ([&] { return std::all_of (std::begin (calls), std::end (calls), [] (const Call& c) { return c.tookMs.load() > 0; }); }, 60000);

    for (auto& t : threads)
        t.join();

    // Room for a loaded machine, far below what the trickle would take.
    constexpr juce::uint32 slackMs = 3000;

    for (const auto& call : calls)
        EXPECT_LT (call.tookMs.load(), (juce::uint32) call.timeoutMs + slackMs) << call.name;

    for (auto path : paths)
        EXPECT_EQ (service.requestsTo (path).size(), 1u) << path;
}

// The five requests read at once share one rule: only one JSON object is the service's answer.
TEST_F (WebTest, everyRequestReadAtOnceTakesOnlyOneJsonObjectAsItsAnswer)
{
    API_Adaptor::userData.setProperty ("id", 3, nullptr);
    API_Adaptor::userData.appendChild (juce::ValueTree ("Marvessa"), nullptr);
    service.serveFile ("/files/clip.wav", "clip");

    const auto presetFile = home().getChildFile ("Lead.fx");
    ASSERT_TRUE (presetFile.replaceWithText ("<Preset/>"));

    struct Request
    {
        const char* name;
        const char* path;
        std::string object; // the service's answer, with what the caller reads
        std::function<bool()> takesTheReply;
    };

    API_Adaptor adaptor;
    const auto clip = service.getAddress() + "/files/clip.wav";

    const std::vector<Request> requests {
        { "sign-up", API_Adaptor::registerPath, R"({"id": 42})", [&] { return adaptor.registerCustomer ("a@example.com", "a", "pw").hasProperty ("id"); } },
        { "login", API_Adaptor::loginPath, R"({"id": 42})", [&] { return adaptor.login ("a@example.com", "pw").hasProperty ("id"); } },
        { "user info", API_Adaptor::userInfoPath, R"({"userId": 42})", [&] {
             const auto info = adaptor.getUserInfo ("a@example.com", true);
             return info.getNumProperties() + info.getNumChildren() > 0;
         } },
        { "purchase", API_Adaptor::purchasePath, R"({"balance": 5})", [&] {
             const auto bought = adaptor.purchasePreset (7);
             takeNotices();
             return bought;
         } },
        { "clip fetch", API_Adaptor::audioInfoPath, "{\"download_link\": " + juce::JSON::toString (clip).toStdString() + "}", [&] {
             service.clearRecords();
             adaptor.fetchAudioClip (7);
             return pumpMessagesUntil ([&] { return ! service.requestsTo ("/files/clip.wav").empty(); }, 2000);
         } },
        { "preset upload", API_Adaptor::presetUploadPath, R"({"id": 99})", [&] {
             API_Adaptor::uploadPreset (juce::ValueTree ("Preset").setProperty ("name", "Lead", nullptr), presetFile.getFullPathName());
             return noticesShown() == "Preset Saved";
         } },
    };

    for (const auto& r : requests)
    {
        service.script (r.path, replyWith (r.object));
        EXPECT_TRUE (r.takesTheReply()) << r.name << ": one object";

        for (const auto& notAnAnswer : { "[" + r.object + "]", std::string ("[]"), "<html>" + r.object + "</html>", r.object.substr (0, r.object.size() - 1) })
        {
            service.script (r.path, replyWith (notAnAnswer));
            EXPECT_FALSE (r.takesTheReply()) << r.name << ": " << notAnAnswer;
            takeNotices (300);
        }
    }
}
