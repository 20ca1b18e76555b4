#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Writes an image as a PNG into the build's snapshot folder (PADMIRA_SNAPSHOT_FOLDER, else
    "snapshots" in the working folder) for a person to look at, and returns it as read back from
    the file: an invalid image, with the failure added to the running test, when that fails.
*/
juce::Image writeSnapshot (const juce::Image& image, const juce::String& fileName);
