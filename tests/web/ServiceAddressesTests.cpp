#include "web/ServiceAddresses.h"

#include <gtest/gtest.h>

TEST (ServiceAddresses, onlyHttpsOrLoopbackHttpIsAccepted)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://api.varnwell.example", true },
        { "HTTPS://api.varnwell.example/", true },
        { "https://api.varnwell.example:8443", true },
        { "http://127.0.0.1:8080", true },
        { "http://127.3.4.5", true },
        { "http://localhost:99", true },
        { "http://[::1]:99", true },
        { "http://api.varnwell.example", false },
        { "http://10.0.0.1", false },
        { "http://127.0.0.1.evil.example", false },
        { "http://localhost@evil.example", false },
        { "http://1270.0.0.1", false },
        { "ftp://127.0.0.1", false },
        { "file:///etc/passwd", false },
        { "https://", false },
        { "api.varnwell.example", false },
        { "", false },
    };

    for (auto [address, acceptable] : cases)
        EXPECT_EQ (ServiceAddresses::isAcceptable (address), acceptable) << address;
}

TEST (ServiceAddresses, buildSettingsAreTheDefaultsAndTheSettingsFileMayOverrideEach)
{
    const ServiceAddresses defaults;
    EXPECT_EQ (defaults.getServiceAddress(), juce::String (PADMIRA_SERVICE_ADDRESS));
    EXPECT_EQ (defaults.getMarketplaceAddress(), juce::String (PADMIRA_MARKETPLACE_ADDRESS));
    EXPECT_EQ (defaults.getSiteAddress(), juce::String (PADMIRA_SITE_ADDRESS));
    EXPECT_TRUE (defaults.getServiceAddress().startsWith ("https://"));

    // The settings file lives in the test's HOME; nothing is written to the system's
    // temporary folder (whatever an older run left there keeps its time).
    const auto systemTemporary = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("addresses.settings");
    const auto systemTemporaryTime = systemTemporary.getLastModificationTime();
    const auto settingsFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("addresses.settings");

    {
        juce::PropertiesFile::Options options;
        options.applicationName = "addresses";
        options.filenameSuffix = ".settings";
        juce::PropertiesFile settings (settingsFile, options);

        settings.setValue (ServiceAddresses::serviceAddressKey, "https://staging.varnwell.example/");
        settings.setValue (ServiceAddresses::marketplaceAddressKey, "http://market.varnwell.example");
        settings.setValue (ServiceAddresses::siteAddressKey, "http://127.0.0.1:9000");

        const ServiceAddresses overridden (&settings);
        EXPECT_EQ (overridden.getServiceAddress(), "https://staging.varnwell.example");
        EXPECT_EQ (overridden.getMarketplaceAddress(), juce::String (PADMIRA_MARKETPLACE_ADDRESS)) << "plain http is refused";
        EXPECT_EQ (overridden.getSiteAddress(), "http://127.0.0.1:9000");
    }

    EXPECT_EQ (systemTemporary.getLastModificationTime().toMilliseconds(), systemTemporaryTime.toMilliseconds());
    EXPECT_TRUE (settingsFile.deleteFile());

    const ServiceAddresses withoutSettings (nullptr);
    EXPECT_EQ (withoutSettings.getServiceAddress(), defaults.getServiceAddress());
}

TEST (ServiceAddresses, theActiveSetBuildsRequestAddresses)
{
    ServiceAddresses::setActive (ServiceAddresses ("http://127.0.0.1:1234/", "https://m.varnwell.example", "https://www.varnwell.example"));

    EXPECT_EQ (ServiceAddresses::serviceUrl ("/presets/get_preset/").toString (false), "http://127.0.0.1:1234/presets/get_preset/");
    EXPECT_EQ (ServiceAddresses::marketplaceUrl ("/producer/get_producer_info/").toString (false),
               "https://m.varnwell.example/producer/get_producer_info/");

    ServiceAddresses::setActive (ServiceAddresses ("http://evil.example", "", ""));
    EXPECT_TRUE (ServiceAddresses::getActive().getServiceAddress().isEmpty());

    ServiceAddresses::setActive (ServiceAddresses());
}
