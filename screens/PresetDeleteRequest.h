#pragma once

#include <juce_core/juce_core.h>

/** The staff request that deletes a preset from the web service ("/presets/delete/" with "id",
    "preset_name" and the signed-in "email"). It goes out at once through a web client made for
    this request alone and blocks the calling thread until the reply or the time-out; the reply
    is not read and nothing is shown. Message thread.
*/
void sendPresetDeleteRequest (const juce::String& idText, const juce::String& name);
