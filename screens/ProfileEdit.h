#pragma once

#include "core/MySharedData.h"
#include "web/API_Adaptor.h"

/** Stores an edit of the signed-in user's own name, headline or link, as the profile page and
    the user info box both do when one of their fields loses the keyboard focus: the user data key
    is set and saved, then a "userInfo" tree with the service's key is sent at once.

    Message thread (the user data belongs to it); the send blocks up to its time-out.
*/
struct ProfileEdit
{
    /** The keys of one field, found by the field's component name. */
    struct Keys
    {
        juce::Identifier userDataKey, serviceKey;
    };

    /** Nothing for a field that is none of "userName", "userHeadline" and "userURL". */
    static std::optional<Keys> keysFor (const juce::String& fieldName);

    /** Stores and sends the field's text. An entry that may not be stored (too long, control
        characters) is refused with a notice: false, nothing stored or sent. Otherwise true: the
        edit is kept whatever the service answers, and told once when the service could not be
        reached, answered an error status or refused it. */
    static bool store (MySharedData& sharedData, API_Adaptor& client, const juce::TextEditor& field);

    static constexpr const char* notSavedNotice = MySharedData::userDataNotSavedNotice;
    static constexpr const char* notTakenNotice = "Your profile change could not be saved on the service";
    static constexpr const char* refusedNotice = "The service refused the profile change";
};
