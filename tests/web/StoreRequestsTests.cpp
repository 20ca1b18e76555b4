/*
 * Checks purchases and additions to packs. Each StoreTest signs in user 42 and gives the
 * marketplace child a balance of 50.0 in the static userData. buy() calls purchasePreset, which
 * returns its outcome at once, then collects the notices shown within 300 ms. A balance still at
 * 50.0 after a case shows the credit was left alone. The cases fix which reply keys decide success
 * and what notice is shown. They also fix how a credit given as a number or as text is read and
 * stored, and that broken replies, invalid ids or an unreachable service buy nothing.
 */
#include "WebTestFixture.h"

#include <cmath>

using Failure = LocalTestService::Failure;
using Names = std::vector<std::string>;

class StoreTest : public WebTest
{
protected:
    StoreTest()
    {
        // The test expects this id to be sent as user_id "42".
        API_Adaptor::userData.setProperty ("id", 42, nullptr);
        marketplace().setProperty ("balance", 50.0, nullptr);
    }

    // getOrCreateChildWithName adds the child if it is missing, so calling this can itself
    // recreate the marketplace account.
    static juce::ValueTree marketplace() { return API_Adaptor::userData.getOrCreateChildWithName ("Marvessa", nullptr); }

    struct Outcome
    {
        bool bought;
        juce::String notices;
    };

    // purchasePreset returns whether the preset was bought; the default id 7 is the one the tests
    // expect to see sent.
    Outcome buy (int presetId = 7)
    {
        const auto bought = adaptor.purchasePreset (presetId);
        return { bought, noticesShown (300) };
    }

    API_Adaptor adaptor;
};

TEST_F (StoreTest, aPurchaseSendsTheUserAndThePresetAndStoresTheNewCreditAsTheReplyWroteIt)
{
    int messages = 0;

    // Counts change messages, proving that a successful purchase is broadcast to listeners.
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (messages);

    adaptor.addChangeListener (&counter);

    // 12.34 and 0.1 are not floats: a credit narrowed on its way lands beside the reply's value.
    struct Case
    {
        const char* reply;
        double stored;
    };

    // 16777217 is 2^24 + 1, which a float cannot hold exactly; narrowed, it would read back as
    // 16777216.
    const Case cases[] = {
        { R"({"balance": 12.34})", 12.34 },
        { R"({"balance": 0.1})", 0.1 },
        { R"({"balance": 16777217})", 16777217.0 },
        { R"({"balance": 10})", 10.0 },
        { R"({"balance": -2.5})", -2.5 },
    };

    for (const auto& c : cases)
    {
        service.clearRecords();
        service.script ("/presets/purchase/", replyWith (c.reply));
        const auto outcome = buy (7);

        EXPECT_TRUE (outcome.bought) << c.reply;
        EXPECT_EQ (outcome.notices, "Purchase Complete!") << c.reply;
        // The credit is stored as a double even when the reply wrote a whole number such as 10.
        EXPECT_TRUE (marketplace()["balance"].isDouble()) << c.reply;
        EXPECT_EQ ((double) marketplace()["balance"], c.stored) << c.reply;

        const auto sent = service.requestsTo ("/presets/purchase/");
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent[0].method, "POST");
        EXPECT_EQ (sent[0].fieldNames(), (Names { "user_id", "preset_id" }));
        EXPECT_EQ (sent[0].field ("user_id"), "42");
        EXPECT_EQ (sent[0].field ("preset_id"), "7");
    }

    // Each success is announced, and the reply is stored under the request.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return messages >= 1; }));
    EXPECT_TRUE (adaptor.getLatestResult().getAddress().endsWith ("/presets/purchase/"));
    // The latest result belongs to the last case, whose reply held -2.5.
    EXPECT_EQ ((double) adaptor.getLatestResult().tree["balance"], -2.5);

    adaptor.removeChangeListener (&counter);
}

TEST_F (StoreTest, thePurchaseOutcomeFollowsTheReplysKeys)
{
    struct Case
    {
        const char* name;
        std::string reply;
        bool bought;
        const char* notice; // nullptr: none
        double balance;
    };

    // A credit comes first, whatever else the reply holds; then "Already Owned"; then a refusal's
    // text; then the purchase failed. A refusal member of null or of blanks is none.
    const Case cases[] = {
        { "credit and error", R"({"balance": 7.5, "error_message": "Card declined"})", true, "Purchase Complete!", 7.5 },
        { "credit and a refusal as a number", R"({"balance": 7.5, "error_message": 402})", true, "Purchase Complete!", 7.5 },
        { "credit and a refusal as true", R"({"balance": 7.5, "error_message": true})", true, "Purchase Complete!", 7.5 },
        { "credit and a refusal as 0", R"({"error_message": 0, "balance": 7.5})", true, "Purchase Complete!", 7.5 },
        { "credit and an owned refusal", R"({"balance": 7.5, "error_message": "Already Owned"})", true, "Purchase Complete!", 7.5 },
        { "credit and a null refusal", R"({"balance": 7.5, "error_message": null})", true, "Purchase Complete!", 7.5 },
        { "credit and an empty refusal", R"({"error_message": "", "balance": 7.5})", true, "Purchase Complete!", 7.5 },
        { "credit and a blank refusal", R"({"balance": 7.5, "error_message": "  "})", true, "Purchase Complete!", 7.5 },
        { "credit", R"({"balance": 7.5})", true, "Purchase Complete!", 7.5 },
        { "already owned", R"({"error_message": "Already Owned"})", true, nullptr, 50.0 },
        { "owned in other letters", R"({"error_message": "already owned"})", false, "already owned", 50.0 },
        { "another error", R"({"error_message": "Not enough credit"})", false, "Not enough credit", 50.0 },
        { "refusal as a number", R"({"error_message": 402})", false, "Purchase Failed!", 50.0 },
        { "refusal as a flag", R"({"error_message": false})", false, "Purchase Failed!", 50.0 },
        { "refusal as an object", R"({"error_message": {"text": "Already Owned"}})", false, "Purchase Failed!", 50.0 },
        { "refusal as a list", R"({"error_message": ["Already Owned"]})", false, "Purchase Failed!", 50.0 },
        { "refusal as null", R"({"error_message": null})", false, "Purchase Failed!", 50.0 },
        { "an empty refusal", R"({"error_message": ""})", false, "Purchase Failed!", 50.0 },
        { "a refusal of blanks and control characters", R"({"error_message": " \n\t\u0007 "})", false, "Purchase Failed!", 50.0 },
        { "an unreadable credit beside a refusal", R"({"balance": "lots", "error_message": "Card declined"})", false, "Card declined", 50.0 },
        { "neither key", R"({"id": 7})", false, "Purchase Failed!", 50.0 },

        // A credit sent as text counts when the text is wholly a number as number readers read it.
        { "credit as decimal text", R"({"balance": "7.5"})", true, "Purchase Complete!", 7.5 },
        { "credit as whole text", R"({"balance": "12"})", true, "Purchase Complete!", 12.0 },
        { "credit as signed text", R"({"balance": "-2.25"})", true, "Purchase Complete!", -2.25 },
        { "credit as text with a plus", R"({"balance": "+12.34"})", true, "Purchase Complete!", 12.34 },
        { "credit as text between blanks", R"({"balance": " 0.1 "})", true, "Purchase Complete!", 0.1 },
        { "credit as text beside a refusal", R"({"balance": "7.5", "error_message": "Card declined"})", true, "Purchase Complete!", 7.5 },
        { "credit as text without a fraction's digits", R"({"balance": "7."})", true, "Purchase Complete!", 7.0 },
        { "credit as text without whole digits", R"({"balance": ".5"})", true, "Purchase Complete!", 0.5 },
        { "credit as text with an exponent", R"({"balance": "1e3"})", true, "Purchase Complete!", 1000.0 },
        { "credit as text with a signed exponent", R"({"balance": " -2.5E-1\t"})", true, "Purchase Complete!", -0.25 },
        { "credit as text below half the smallest double", R"({"balance": "1e-400"})", true, "Purchase Complete!", 0.0 },
        { "credit as text with junk after it", R"({"balance": "7.5 dollars"})", false, "Purchase Failed!", 50.0 },
        { "credit as text with junk before it", R"({"balance": "$7.5"})", false, "Purchase Failed!", 50.0 },
        { "credit as text with two points", R"({"balance": "7.5.1"})", false, "Purchase Failed!", 50.0 },
        { "credit as text with a comma", R"({"balance": "7,5"})", false, "Purchase Failed!", 50.0 },
        { "credit as hexadecimal text", R"({"balance": "0x10"})", false, "Purchase Failed!", 50.0 },
        { "credit as a sign alone", R"({"balance": "-"})", false, "Purchase Failed!", 50.0 },
        { "credit as empty text", R"({"balance": ""})", false, "Purchase Failed!", 50.0 },
        { "credit as infinity in words", R"({"balance": "inf"})", false, "Purchase Failed!", 50.0 },
        { "credit as not a number in words", R"({"balance": "nan"})", false, "Purchase Failed!", 50.0 },
        { "credit as infinity in full words", R"({"balance": "-Infinity"})", false, "Purchase Failed!", 50.0 },
        { "credit as text with an exponent without digits", R"({"balance": "1e"})", false, "Purchase Failed!", 50.0 },
        { "credit as a point alone", R"({"balance": "."})", false, "Purchase Failed!", 50.0 },
        { "credit as text with three parts", R"({"balance": "1.2.3"})", false, "Purchase Failed!", 50.0 },
        { "credit as text between no-break spaces", R"({"balance": "\u00a07.5\u00a0"})", false, "Purchase Failed!", 50.0 },
        { "credit as text with a zero character", R"({"balance": "7.5\u0000"})", false, "Purchase Failed!", 50.0 },
        { "credit as other digits", R"({"balance": "\u0667"})", false, "Purchase Failed!", 50.0 },
        { "credit as a flag", R"({"balance": true})", false, "Purchase Failed!", 50.0 },

        // A number too small for a double is its nearest double, whether sent as a number or as text.
        { "credit below half the smallest double", R"({"balance": 1e-400})", true, "Purchase Complete!", 0.0 },

        // A credit is a finite number: one that reads as an infinity is none.
        { "credit beyond a double", R"({"balance": 1e400})", false, "Purchase Failed!", 50.0 },
        { "credit below a double", R"({"balance": -1e400})", false, "Purchase Failed!", 50.0 },
        { "credit beyond a double beside a refusal", R"({"balance": 1e400, "error_message": "Card declined"})", false, "Card declined", 50.0 },
        { "credit as text beyond a double", "{\"balance\": \"" + std::string (400, '9') + "\"}", false, "Purchase Failed!", 50.0 },
        { "credit as text with an exponent beyond a double", R"({"balance": "1e400"})", false, "Purchase Failed!", 50.0 },
    };

    for (const auto& c : cases)
    {
        // Reset before each case so that 50.0 marks "credit unchanged".
        marketplace().setProperty ("balance", 50.0, nullptr);
        service.script ("/presets/purchase/", replyWith (c.reply));
        const auto outcome = buy();

        EXPECT_EQ (outcome.bought, c.bought) << c.name;
        // A null notice means no notice at all, compared as empty text.
        EXPECT_EQ (outcome.notices, juce::String (c.notice != nullptr ? c.notice : "")) << c.name;
        EXPECT_EQ ((double) marketplace()["balance"], c.balance) << c.name;
    }
}

TEST_F (StoreTest, nobodySignedInBuysNothingAndSendsNothing)
{
    // Without an id, the purchase stops before any request is made.
    API_Adaptor::userData.removeProperty ("id", nullptr);
    const auto outcome = buy();

    EXPECT_FALSE (outcome.bought);
    EXPECT_EQ (outcome.notices, "Not Logged In!");
    EXPECT_TRUE (service.requests().empty());
}

TEST_F (StoreTest, anIdThatIsNoWholeNumberFromZeroUpBuysNothingAndSendsNothing)
{
    // Text, empty text, a flag, a negative number, a huge double, NaN and 2^32 (4294967296, beyond
    // a 32-bit int) must all be treated as no signed-in user.
    const juce::var ids[] { "soon", "", true, -5, 1.0e300, std::numeric_limits<double>::quiet_NaN(), (juce::int64) 1 << 32 };

    // The index stands in for a name, since the values do not all print well.
    for (size_t i = 0; i < std::size (ids); ++i)
    {
        API_Adaptor::userData.setProperty ("id", ids[i], nullptr);
        const auto outcome = buy();

        EXPECT_FALSE (outcome.bought) << i;
        EXPECT_EQ (outcome.notices, "Not Logged In!") << i;
        EXPECT_TRUE (service.requests().empty()) << i;
    }
}

TEST_F (StoreTest, aCreditWithoutAMarketplaceAccountIsNotStoredButThePurchaseSucceeds)
{
    // marketplace() creates the child if needed and it is removed at once, leaving the user with
    // no marketplace account.
    API_Adaptor::userData.removeChild (marketplace(), nullptr);
    const auto outcome = buy();

    EXPECT_TRUE (outcome.bought);
    EXPECT_EQ (outcome.notices, "Purchase Complete!");
    // getChildWithName creates nothing, so this proves the purchase did not add the account back
    // to store the credit.
    EXPECT_FALSE (API_Adaptor::userData.getChildWithName ("Marvessa").isValid());
}

TEST_F (StoreTest, aBrokenPurchaseReplyFailsAndLeavesTheCreditAlone)
{
    struct Case
    {
        const char* name;
        LocalTestService::Script script;
    };

    const Case cases[] = {
        { "HTML page", { 200, 0, Failure::htmlPage } },
        { "error status", { 500, 0, Failure::none, 50, 0, R"({"balance": 1})", "application/json" } },
        { "empty", { 200, 0, Failure::emptyBody } },
        { "truncated", replyWith (R"({"balance": 12.3)") },
        { "dropped", { 200, 0, Failure::dropConnection } },
        { "huge", { 200, 0, Failure::hugeBody } },
        { "garbage", { 200, 0, Failure::garbage } },
        { "deeply nested", replyWith (std::string (3000, '[') + R"({"balance": 1})" + std::string (3000, ']')) },
        { "credit as text", replyWith (R"({"balance": "abc"})") },
        { "credit as array", replyWith (R"({"balance": [1]})") },
        { "credit as object", replyWith (R"({"balance": {"amount": 1}})") },
        { "credit as truth value", replyWith (R"({"balance": true})") },
        { "credit as null", replyWith (R"({"balance": null})") },
        { "credit too long to read", replyWith (R"({"balance": 1234567890123456789012345})") },
        { "an array where the object belongs", replyWith (R"([{"balance": 5}])") },
    };

    for (const auto& c : cases)
    {
        service.script ("/presets/purchase/", c.script);
        const auto outcome = buy();

        EXPECT_FALSE (outcome.bought) << c.name;
        EXPECT_EQ (outcome.notices, "Purchase Failed!") << c.name;
        EXPECT_EQ ((double) marketplace()["balance"], 50.0) << c.name;
    }

    // With an unreachable service, the purchase fails with the general notice.
    ServiceAddresses::setActive (ServiceAddresses (LocalTestService::deadAddress(), "", ""));
    const auto outcome = buy();
    EXPECT_FALSE (outcome.bought);
    EXPECT_EQ (outcome.notices, "Purchase Failed!");
}

TEST_F (StoreTest, addingAPresetToAPackSendsBothIdsAndReportsNothing)
{
    // A negative pack id is sent exactly as given, "-3".
    adaptor.addPresetToPack (7, -3);

    const auto sent = service.requestsTo ("/presets/add_preset_to_pack/");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].method, "POST");
    EXPECT_EQ (sent[0].fieldNames(), (Names { "preset_id", "pack_id" }));
    EXPECT_EQ (sent[0].field ("pack_id"), "-3");

    // A failed addition shows no notice, and no result is stored for either call.
    service.script ("/presets/add_preset_to_pack/", { 500, 0, Failure::htmlPage });
    adaptor.addPresetToPack (7, 3);
    EXPECT_EQ (noticesShown (200), "");
    EXPECT_EQ (adaptor.results.size(), 0);
}
