// The store requests of API_Adaptor: buying a preset with the marketplace credit, and adding a
// preset to a pack.

#include "core/MySharedData.h"
#include "platform/DecimalNumber.h"
#include "web/API_Adaptor.h"
#include "web/ApiResult.h"
#include "web/ObjectReply.h"
#include "web/ServiceAddresses.h"
#include "web/WebRequest.h"

namespace
{
    constexpr int purchaseTimeoutMs = 20000;
    constexpr int addToPackTimeoutMs = 3000;

    constexpr const char* notLoggedInNotice = "Not Logged In!";
    constexpr const char* purchaseCompleteNotice = "Purchase Complete!";
    constexpr const char* purchaseFailedNotice = "Purchase Failed!";
    constexpr const char* alreadyOwnedText = "Already Owned";

    int signedInUserId (const juce::ValueTree& userData) { return MySharedData::userIdFrom (userData[MySharedData::idKey]); }

    // The credit is money: a finite number, or a text that is wholly one, kept as the double it
    // reads as (never narrowed to float on its way into the user data).
    std::optional<double> creditIn (const juce::ValueTree& reply)
    {
        return DecimalNumber::read (reply[MySharedData::balanceKey]);
    }
} // namespace

bool API_Adaptor::purchasePreset (int presetId)
{
    if (signedInUserId (userData) == -1)
    {
        notices.show (notLoggedInNotice);
        return false;
    }

    const auto url = ServiceAddresses::serviceUrl (purchasePath)
                         .withParameter ("user_id", juce::String (signedInUserId (userData)))
                         .withParameter ("preset_id", juce::String (presetId));

    const auto answer = ObjectReply::fetch (url, WebRequest::Method::post, purchaseTimeoutMs, "tree");
    addResult (url, answer.text);

    // A credit is a purchase whatever else the reply holds; only then is a refusal read.
    if (const auto credit = creditIn (answer.tree))
    {
        auto marketplace = userData.getChildWithName (MySharedData::marketplaceChildType);

        if (marketplace.isValid())
            marketplace.setProperty (MySharedData::balanceKey, *credit, nullptr);

        notices.show (purchaseCompleteNotice);
        changeMessage.send();
        return true;
    }

    const auto failure = ApiResult::refusalNotice (answer.tree, purchaseFailedNotice).value_or (purchaseFailedNotice);

    if (failure == alreadyOwnedText)
        return true;

    notices.show (failure);
    return false;
}

void API_Adaptor::addPresetToPack (int presetId, int packId)
{
    const auto url = ServiceAddresses::serviceUrl (addToPackPath)
                         .withParameter ("preset_id", juce::String (presetId))
                         .withParameter ("pack_id", juce::String (packId));

    WebRequest::fetchText (url, WebRequest::Method::post, addToPackTimeoutMs);
}
