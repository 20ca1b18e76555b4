// The account requests of API_Adaptor: sign-up, login, profile and producer data and pictures.

#include "platform/BoundedFileRead.h"
#include "ui/PictureLoader.h"
#include "web/API_Adaptor.h"
#include "web/ApiResult.h"
#include "web/ObjectReply.h"
#include "web/ServiceAddresses.h"
#include "web/ServiceRequestValues.h"
#include "web/WebRequest.h"

namespace
{
    // Each time-out bounds how long the calling thread blocks on one request sent at once;
    // setUserInfo's 1000 ms is the shortest of them.
    constexpr int registerTimeoutMs = 6000;
    constexpr int loginTimeoutMs = 8000;
    constexpr int setUserInfoTimeoutMs = 1000;
    constexpr int profileImageUploadTimeoutMs = 5000;

    // Shown only after the service took a profile picture.
    constexpr const char* profileUpdatedNotice = "Profile Updated";

    // The account requests' refusal text, unlike the other replies' "error_message".
    const juce::Identifier refusalKey { "errorMessage" };

    // Requests sent at once use neither the queue nor the result list: the login form calls them
    // on a temporary adaptor. A failure gives an empty tree.
    juce::ValueTree replyOf (const juce::URL& url, int timeoutMs)
    {
        // Only the tree is kept, so a caller cannot tell a refusal from no answer: ObjectReply's
        // answered flag is dropped here.
        return ObjectReply::fetch (url, WebRequest::Method::post, timeoutMs, ApiResult::responseType).tree;
    }

    // Read from the shared userData tree, which has no lock of its own.
    juce::String signedInEmail() { return ServiceRequestValues::currentUserEmail (API_Adaptor::userData); }
} // namespace

juce::ValueTree API_Adaptor::registerCustomer (const juce::String& email, const juce::String& userName, const juce::String& password)
{
    const auto url = ServiceAddresses::serviceUrl (registerPath)
                         .withParameter ("email", email)
                         .withParameter ("password", password)
                         .withParameter ("user_name", userName);

    // Blocks the caller up to 6000 ms; unlike queued requests, the reply is neither stored in
    // results nor announced.
    return replyOf (url, registerTimeoutMs);
}

juce::ValueTree API_Adaptor::login (const juce::String& loginName, const juce::String& password)
{
    const auto url = ServiceAddresses::serviceUrl (loginPath)
                         .withParameter ("email", loginName)
                         .withParameter ("password", password);

    // Waits up to 8000 ms, the longest time-out of these account requests.
    return replyOf (url, loginTimeoutMs);
}

juce::ValueTree API_Adaptor::getUserInfoById (int userId)
{
    // Queued as text with session 0; the reply reaches listeners later through the change message
    // and takeNewestReplyFor, so the tree returned here is always empty.
    enqueueRequest (ServiceAddresses::serviceUrl (userInfoPath).withParameter ("user_id", juce::String (userId)), ApiRequest::text);
    return {};
}

juce::ValueTree API_Adaptor::getProducerInfo (int producerId)
{
    // Producer data comes from the marketplace address rather than the service address, keyed by
    // "id" rather than "user_id".
    enqueueRequest (ServiceAddresses::marketplaceUrl (producerInfoPath).withParameter ("id", juce::String (producerId)), ApiRequest::text);
    return {};
}

ObjectReply API_Adaptor::setUserInfo (juce::ValueTree userInfo)
{
    // The profile is named by the signed-in e-mail; each non-empty property of userInfo is then
    // added after it as a field.
    auto url = ServiceAddresses::serviceUrl (setUserInfoPath).withParameter ("user_email", signedInEmail());

    for (int i = 0; i < userInfo.getNumProperties(); ++i)
    {
        const auto name = userInfo.getPropertyName (i);
        const auto text = userInfo[name].toString();

        // An empty property is never sent, so a blank field cannot be written as empty through
        // this call.
        if (text.isNotEmpty())
            url = url.withParameter (name.toString(), text);
    }

    // The caller reads the outcome from the returned ObjectReply, for example with failureNotice.
    return ObjectReply::fetch (url, WebRequest::Method::post, setUserInfoTimeoutMs, ApiResult::responseType);
}

bool API_Adaptor::uploadProfileImage (const juce::String& imagePath)
{
    const juce::File pictureFile (imagePath);
    // No value comes back when the file is missing, unreadable or above
    // PictureLoader::maxFileBytes; all three cases share one notice and send nothing.
    const auto pictureBytes = BoundedFileRead::read (pictureFile, PictureLoader::maxFileBytes);

    if (! pictureBytes.has_value())
    {
        notices.show (pictureTooLargeNotice);
        return false;
    }

    // The file's own name goes with the bytes, which are uploaded as "image/jpeg" whatever the
    // file's extension.
    return uploadProfileImage (*pictureBytes, pictureFile.getFileName());
}

bool API_Adaptor::uploadProfileImage (const juce::MemoryBlock& picture, const juce::String& fileName)
{
    const auto email = signedInEmail();
    const auto url = ServiceAddresses::serviceUrl (profileImageUploadPath)
                         .withDataToUpload ("profile_image", fileName, picture, "image/jpeg")
                         .withParameter ("user_email", email.isNotEmpty() ? email : "none");

    // No reply (no connection, a time-out, an error status) is a failed upload, although an
    // empty text would parse.
    const auto reply = ObjectReply::fetch (url, WebRequest::Method::post, profileImageUploadTimeoutMs, ApiResult::responseType);
    // An empty optional means the service took the picture; otherwise it holds the text to show,
    // drawn from the "errorMessage" key, pictureRefusedNotice or connectionErrorNotice.
    const auto failure = reply.failureNotice (pictureRefusedNotice, connectionErrorNotice, refusalKey);

    if (! failure.has_value())
    {
        notices.show (profileUpdatedNotice);
        return true;
    }

    notices.show (*failure);

    // A refusal is reported with the service's text; with no readable reply there is none to
    // quote, so a fixed text goes instead. Either report blocks this thread up to 2500 ms more.
    if (reply.answered)
        sendErrorReport ("ERROR", "connection error " + *failure);
    else
        sendErrorReport ("ERROR", "profile picture upload failed: no readable reply");

    return false;
}

void API_Adaptor::getProfileImage (int userId)
{
    // Queued as an image request, so the worker fetches a picture rather than text and the reply
    // reaches listeners through the change message.
    enqueueRequest (ServiceAddresses::serviceUrl (profileImagePath).withParameter ("user_id", juce::String (userId)), ApiRequest::image);
}

void API_Adaptor::getProducerImage (int producerId)
{
    // Like getProducerInfo, this uses the marketplace address and the "id" key.
    enqueueRequest (ServiceAddresses::marketplaceUrl (producerImagePath).withParameter ("id", juce::String (producerId)), ApiRequest::image);
}
