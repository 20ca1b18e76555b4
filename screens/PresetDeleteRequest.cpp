#include "screens/PresetDeleteRequest.h"

#include "core/MySharedData.h"
#include "web/API_Adaptor.h"
#include "web/ServiceAddresses.h"

void sendPresetDeleteRequest (const juce::String& idText, const juce::String& name)
{
    juce::SharedResourcePointer<MySharedData> sharedData;

    const auto url = ServiceAddresses::serviceUrl ("/presets/delete/")
                         .withParameter ("id", idText)
                         .withParameter ("preset_name", name)
                         .withParameter ("email", sharedData->getUserEmail());

    API_Adaptor client;
    client.sendRequest (url, true);
}
