#pragma once

#include <juce_core/juce_core.h>

/** Asks the web service to delete a preset ("/presets/delete/" with "id", "preset_name" and the
    signed-in "email", the placeholder e-mail when nobody is signed in). Sent at once on the
    calling thread through a web client made for this one request, so the caller waits up to the
    client's time-out; the reply is not read and nothing is shown. Message thread.
*/
void sendPresetDeleteRequest (const juce::String& idText, const juce::String& name);
