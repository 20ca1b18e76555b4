#include "screens/ProfileEdit.h"
#include "screens/ProfileText.h"
#include "ui/DisplayWindow.h"

std::optional<ProfileEdit::Keys> ProfileEdit::keysFor (const juce::String& fieldName)
{
    if (fieldName == "userName")
        return Keys { "user_name", "name" };

    if (fieldName == "userHeadline")
        return Keys { "userHeadline", "headline" };

    if (fieldName == "userURL")
        return Keys { "userURL", "url" };

    return std::nullopt;
}

bool ProfileEdit::store (MySharedData& sharedData, API_Adaptor& client, const juce::TextEditor& field)
{
    const auto keys = keysFor (field.getName());

    if (! keys.has_value())
        return false;

    const auto text = field.getText();

    if (const auto problem = ProfileText::entryProblem (text); problem.isNotEmpty())
    {
        showMessage (problem);
        return false;
    }

    // The edit is the user's: kept and saved whatever the service makes of it.
    sharedData.userData.setProperty (keys->userDataKey, text, nullptr);

    if (! sharedData.saveUserData())
        showMessage (notSavedNotice);

    juce::ValueTree userInfo ("userInfo");
    userInfo.setProperty (keys->serviceKey, text, nullptr);

    // Any whole 2xx reply took it ("OK", an empty 204) unless it refuses; no reply did not.
    const auto reply = client.setUserInfo (userInfo);

    if (const auto failure = reply.reached ? ApiResult::refusalNotice (reply.tree, refusedNotice) : std::optional<juce::String> (notTakenNotice))
        showMessage (*failure);

    return true;
}
