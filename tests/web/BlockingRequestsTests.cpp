#include "WebTestFixture.h"

#include <atomic>
#include <thread>

// The requests that the screens send at once on the message thread give up by themselves when
// the service goes silent: each within its own time-out, never waiting for the reply.
TEST_F (WebTest, everyRequestSentAtOnceGivesUpByItselfAgainstASilentService)
{
    const auto picture = home().getChildFile ("Profile Image.jpeg");
    ASSERT_TRUE (picture.replaceWithText ("jpeg"));

    // Far beyond the longest time-out (the purchase's 20000 ms).
    constexpr int silenceMs = 90000;
    const auto paths = { "/customer/register/", "/customer/login/", "/registration/set_user_info/", "/registration/upload_profile_image/",
                         "/presets/purchase/", "/presets/add_preset_to_pack/", "/audioclip/get_audio_info/" };

    for (auto path : paths)
        service.script (path, { 200, silenceMs, LocalTestService::Failure::none, 50, 0, R"({"balance": 1, "id": 1})", "application/json" });

    API_Adaptor::userData.setProperty ("id", 3, nullptr);
    API_Adaptor adaptor;
    juce::ValueTree signUp ("unset"), login ("unset");
    std::atomic<bool> bought { true };

    struct Call
    {
        const char* name;
        std::function<void()> call;
        std::atomic<bool> ended { false };
    };

    Call calls[] = {
        { "sign-up", [&] { signUp = adaptor.registerCustomer ("a@example.com", "A", "pw"); } },
        { "login", [&] { login = adaptor.login ("a@example.com", "pw"); } },
        { "profile write", [&] { adaptor.setUserInfo (juce::ValueTree ("userInfo").setProperty ("name", "A", nullptr)); } },
        { "picture upload", [&] { adaptor.uploadProfileImage (picture.getFullPathName()); } },
        { "purchase", [&] { bought = adaptor.purchasePreset (7); } },
        { "add to pack", [&] { adaptor.addPresetToPack (7, 1); } },
        { "clip fetch", [&] { adaptor.fetchAudioClip (7); } },
    };

    std::vector<std::thread> threads;

    for (auto& call : calls)
        threads.emplace_back ([&call] {
            call.call();
            call.ended = true;
        });

    // Only a hang guard, well below the silence: each request ended by itself.
    const auto allEnded = pumpMessagesUntil ([&] { return std::all_of (std::begin (calls), std::end (calls), [] (const Call& c) { return c.ended.load(); }); },
                                             silenceMs / 3);

    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (allEnded);

    for (auto path : paths)
        EXPECT_EQ (service.requestsTo (path).size(), 1u) << path << " reached the service";

    EXPECT_EQ (signUp.getNumProperties(), 0);
    EXPECT_EQ (login.getNumProperties(), 0);
    EXPECT_FALSE (bought.load());
    EXPECT_TRUE (takeNotices().contains ("Purchase Failed!"));
}
