#pragma once

#include "platform/SpecialFolders.h"

// The system's folders on disk. Built during static initialisation and never changed, so they
// may be read from any thread. Defining them creates nothing on disk: writers create the
// folder they need.

inline const juce::File userBaseFolder = SpecialFolders::roamingApplicationData()
                                             .getChildFile ("Application Support")
                                             .getChildFile ("Varnwell Software");

// The older all-users layout; only the one-time migration reads it.
inline const juce::File commonBaseFolder = SpecialFolders::commonApplicationData()
                                               .getChildFile ("Application Support")
                                               .getChildFile ("Varnwell Software");

inline const juce::File downloadsFolder = userBaseFolder.getChildFile ("Downloads");
inline const juce::File mediaFolder = downloadsFolder.getChildFile ("media");
inline const juce::File settingsFolder = userBaseFolder.getChildFile ("Settings");
inline const juce::File midiMapsFolder = userBaseFolder.getChildFile ("Midi Maps");
inline const juce::File updatesFolder = userBaseFolder.getChildFile ("Updates");
inline const juce::File libraryFolder = userBaseFolder.getChildFile ("Library");
inline const juce::File presetsFolder = userBaseFolder.getChildFile ("Presets");
