#pragma once

#include "core/MySharedData.h"
#include "web/API_Adaptor.h"

/** Stores an edit of the signed-in user's own name, headline or link, as the profile page and
    the user info box both do when one of their fields loses the keyboard focus: a "userInfo" tree
    with the service's key is sent at once, and once the service has taken it the user data key
    is set and saved.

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

    /** Sends and stores the field's text. An entry that may not be stored (too long, control
        characters) is refused with a notice: false, nothing stored or sent. An edit that the
        service refused or did not answer readably is told once: false, nothing stored. */
    static bool store (MySharedData& sharedData, API_Adaptor& client, const juce::TextEditor& field);

    static constexpr const char* notSavedNotice = "Your profile could not be saved on this computer";
    static constexpr const char* notTakenNotice = "Your profile change could not be saved on the service";
    static constexpr const char* refusedNotice = "The service refused the profile change";
};
