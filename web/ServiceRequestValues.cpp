/*
 * Builds the text values sent with web requests from the shared version, the system, the host's
 * path and the user data. currentUserEmail picks its source by thread.
 */
#include "web/ServiceRequestValues.h"
#include "platform/MessageThread.h"

juce::String ServiceRequestValues::versionText()
{
    return juce::String (MySharedData::getVersion());
}

juce::String ServiceRequestValues::versionTextWithTwoDecimals()
{
    return juce::String (MySharedData::getVersion(), 2);
}

juce::String ServiceRequestValues::systemText()
{
    return juce::SystemStats::getOperatingSystemName() + " (64)";
}

juce::String ServiceRequestValues::hostText()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
}

juce::String ServiceRequestValues::regionText()
{
    auto region = juce::SystemStats::getUserRegion();
    auto language = juce::SystemStats::getDisplayLanguage();

    // Each default applies on its own: no region and language "de" gives "US de".
    if (region.isEmpty())
        region = "US";

    if (language.isEmpty())
        language = "en";

    return region + " " + language;
}

juce::String ServiceRequestValues::userEmail (const juce::ValueTree& userData)
{
    return userData.getProperty ("email").toString();
}

juce::String ServiceRequestValues::currentUserEmail (const juce::ValueTree& userData)
{
    // Off the message thread the tree is not read; the published copy stands in.
    if (MessageThread::isCurrent())
        return userEmail (userData);

    return MySharedData::getPublishedUserEmail();
}

bool ServiceRequestValues::isEmailSet (const juce::String& email)
{
    return email.isNotEmpty() && email != MySharedData::placeholderEmail;
}
