/*
 * Posts a preset delete request to the web service with the id, the name and the shared user's
 * e-mail, waiting on the calling thread for up to the adaptor's send-now time-out. A refused or
 * unreadable reply is shown to the user once and gives false; any other reply gives true.
 */
#include "screens/PresetDeleteRequest.h"

#include "core/MySharedData.h"
#include "ui/DisplayWindow.h"
#include "web/API_Adaptor.h"
#include "web/ObjectReply.h"
#include "web/ServiceAddresses.h"

bool sendPresetDeleteRequest (const juce::String& idText, const juce::String& name)
{
    const juce::SharedResourcePointer<MySharedData> sharedData;

    const auto url = ServiceAddresses::serviceUrl ("/presets/delete/")
                         .withParameter ("id", idText)
                         .withParameter ("preset_name", name)
                         .withParameter ("email", sharedData->getUserEmail());

    const auto reply = ObjectReply::fetch (url, WebRequest::Method::post, API_Adaptor::sendNowTimeoutMs, ApiResult::responseType);

    if (const auto failure = reply.failureNotice (presetDeleteRefusedNotice, API_Adaptor::connectionErrorNotice))
    {
        showMessage (*failure);
        return false;
    }

    return true;
}
