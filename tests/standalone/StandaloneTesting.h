#pragma once

#include "support/DesktopNotices.h"
#include "core/MySharedData.h"
#include "support/LocalTestService.h"
#include "ui/DisplayWindow.h"
#include "web/ServiceAddresses.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The settings file of the temporary HOME, as the program reads it. */
inline std::unique_ptr<juce::PropertiesFile> openSettings()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return std::make_unique<juce::PropertiesFile> (MySharedData::settingsFileLocation(), options);
}

/** The program asks the web service for its usage session: the settings point every address
    where nothing listens, so nothing leaves the machine.
*/
inline void pointWebServiceNowhere()
{
    auto settings = openSettings();
    const auto nowhere = LocalTestService::deadAddress();

    for (const auto* key : { ServiceAddresses::serviceAddressKey, ServiceAddresses::marketplaceAddressKey, ServiceAddresses::siteAddressKey })
        settings->setValue (key, nowhere);

    ASSERT_TRUE (settings->save());
}

inline void storeDeviceSetup (const juce::String& text)
{
    auto settings = openSettings();
    settings->setValue (MySharedData::deviceSetupKey, text);
    ASSERT_TRUE (settings->save());
}

inline std::unique_ptr<juce::XmlElement> storedDeviceSetup()
{
    return openSettings()->getXmlValue (MySharedData::deviceSetupKey);
}

/** The texts of the notices shown since the test began or since the last mark. */
inline juce::StringArray shownNotices()
{
    return noticesShownSinceMark();
}
