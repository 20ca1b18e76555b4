#include "platform/SpecialFolders.h"

juce::File SpecialFolders::roamingApplicationData()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File SpecialFolders::commonApplicationData()
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}

juce::File SpecialFolders::desktop()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}
