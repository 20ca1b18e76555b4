#pragma once

#include <juce_core/juce_core.h>

/** Where this platform keeps per-user and all-users application data.

    On Linux the roaming application-data folder is ~/.config (it follows HOME), the common one
    is JUCE's common application-data folder. Safe to call from any thread and during static
    initialisation.
*/
struct SpecialFolders
{
    static juce::File roamingApplicationData();
    static juce::File commonApplicationData();
    static juce::File desktop();
};
