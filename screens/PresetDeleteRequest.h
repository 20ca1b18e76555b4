#pragma once

#include <juce_core/juce_core.h>

/** Asks the web service to delete a preset ("/presets/delete/" with "id", "preset_name" and the
    signed-in "email", the placeholder e-mail when nobody is signed in). Sent at once on the
    calling thread, so the caller waits up to its time-out. Returns whether the service took it;
    a refusal, or no readable answer, is told once and false. Message thread.
*/
bool sendPresetDeleteRequest (const juce::String& idText, const juce::String& name);

/** What the user is told of a delete that the service refused without a text to show. */
inline constexpr const char* presetDeleteRefusedNotice = "The service refused to delete the preset";
