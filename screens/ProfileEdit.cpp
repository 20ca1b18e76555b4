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

    juce::ValueTree userInfo ("userInfo");
    userInfo.setProperty (keys->serviceKey, text, nullptr);

    // The profile is the service's: an edit it did not take is not kept as if it had.
    if (const auto failure = client.setUserInfo (userInfo).failureNotice (refusedNotice, notTakenNotice))
    {
        showMessage (*failure);
        return false;
    }

    sharedData.userData.setProperty (keys->userDataKey, text, nullptr);

    if (! sharedData.saveUserData())
        showMessage (notSavedNotice);

    return true;
}
