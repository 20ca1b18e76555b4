// The preset search and the audio-clip fetch of API_Adaptor.

#include "core/MySharedData.h"
#include "web/API_Adaptor.h"
#include "web/ObjectReply.h"
#include "web/ServiceAddresses.h"
#include "web/ServiceRequestValues.h"
#include "web/WebRequest.h"

namespace
{
    constexpr int clipInfoTimeoutMs = 5000;

    // The marketplace account's e-mail names the clip's owner before the user data's does;
    // with neither there is no field at all.
    std::optional<juce::String> clipOwnerEmail (const juce::ValueTree& userData)
    {
        for (const auto& tree : { userData.getChildWithName (MySharedData::marketplaceChildType), userData })
            if (tree.hasProperty (MySharedData::emailKey))
                return tree[MySharedData::emailKey].toString();

        return std::nullopt;
    }

    juce::String clipLink (const juce::ValueTree& reply)
    {
        for (auto key : { "download_link", "preview_link" })
            if (reply.hasProperty (key))
                return reply[key].toString();

        return {};
    }
} // namespace

void API_Adaptor::search (SearchQuery query)
{
    currentQuery = std::move (query);
    searchPresets (currentQuery);
}

void API_Adaptor::searchPresets (SearchQuery query)
{
    currentQuery = query;

    auto url = ServiceAddresses::serviceUrl (presetSearchPath)
                   .withParameter ("product_name", query.productName)
                   .withParameter ("user_email", ServiceRequestValues::userEmail (userData))
                   .withParameter ("page", juce::String (query.pageIndex));

    if (query.searchText.isNotEmpty())
        url = url.withParameter ("search", query.searchText);

    enqueueRequest (url, ApiRequest::text);
}

void API_Adaptor::fetchAudioClip (int clipId)
{
    auto url = ServiceAddresses::serviceUrl (audioInfoPath).withParameter ("id", juce::String (clipId));

    if (const auto email = clipOwnerEmail (userData))
        url = url.withParameter ("email", *email);

    const auto link = clipLink (ObjectReply::fetch (url, WebRequest::Method::get, clipInfoTimeoutMs, "resp").tree);

    // A link that names no file on the web is a broken reply, which shows nothing; a busy
    // downloader is said.
    if (const auto address = ServiceAddresses::urlFor (link); ! address.isEmpty() && ! downloadLink (address) && downloader.isBusy())
        notices.show (Downloader::notStartedNotice);
}
