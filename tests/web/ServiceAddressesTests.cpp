/*
 * Checks ServiceAddresses: which addresses isAcceptable admits, how the build's default addresses
 * combine with a settings file, how the active set builds request URLs, and the bounds on an
 * address's length, form fields and characters. setActive replaces one shared set, so a test that
 * changes it puts the defaults back at its end. isOnlyInsecure is checked to single out plain http
 * to another machine from addresses that are refused for other reasons.
 */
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
    // A default-built set carries the build's macro addresses, and the service default must itself
    // be https.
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
        // The file is named explicitly, so it is written under HOME and not at a location derived
        // from the options.
        juce::PropertiesFile settings (settingsFile, options);

        settings.setValue (ServiceAddresses::serviceAddressKey, "https://staging.varnwell.example/");
        settings.setValue (ServiceAddresses::marketplaceAddressKey, "http://market.varnwell.example");
        settings.setValue (ServiceAddresses::siteAddressKey, "http://127.0.0.1:9000");

        const ServiceAddresses overridden (&settings);
        // The trailing slash is dropped from an accepted override.
        EXPECT_EQ (overridden.getServiceAddress(), "https://staging.varnwell.example");
        // A refused override does not blank the address; the build default stays.
        EXPECT_EQ (overridden.getMarketplaceAddress(), juce::String (PADMIRA_MARKETPLACE_ADDRESS)) << "plain http is refused";
        // Loopback http is accepted as an override.
        EXPECT_EQ (overridden.getSiteAddress(), "http://127.0.0.1:9000");
    }

    EXPECT_EQ (systemTemporary.getLastModificationTime().toMilliseconds(), systemTemporaryTime.toMilliseconds());
    // Deleting succeeds only if the PropertiesFile wrote the file to HOME when it went out of
    // scope.
    EXPECT_TRUE (settingsFile.deleteFile());

    // Without a settings file, the defaults are used.
    const ServiceAddresses withoutSettings (nullptr);
    EXPECT_EQ (withoutSettings.getServiceAddress(), defaults.getServiceAddress());
}

TEST (ServiceAddresses, theActiveSetBuildsRequestAddresses)
{
    // The trailing slash is dropped when the path is joined, so "1234/" plus "/presets/…" gives
    // one slash and not two.
    ServiceAddresses::setActive (ServiceAddresses ("http://127.0.0.1:1234/", "https://m.varnwell.example", "https://www.varnwell.example"));

    EXPECT_EQ (ServiceAddresses::serviceUrl ("/presets/get_preset/").toString (false), "http://127.0.0.1:1234/presets/get_preset/");
    EXPECT_EQ (ServiceAddresses::marketplaceUrl ("/producer/get_producer_info/").toString (false),
               "https://m.varnwell.example/producer/get_producer_info/");

    // An unacceptable address is not kept: the active service address becomes empty.
    ServiceAddresses::setActive (ServiceAddresses ("http://evil.example", "", ""));
    EXPECT_TRUE (ServiceAddresses::getActive().getServiceAddress().isEmpty());

    // The defaults are restored so that later tests see the build addresses.
    ServiceAddresses::setActive (ServiceAddresses());
}

TEST (ServiceAddresses, anAddressFromOutsideIsTakenOnlyUpToItsBoundAndInItsOneShape)
{
    const juce::String secure ("https://cdn.varnwell.example/");
    // Pads the secure prefix with 'a' up to the given total number of characters, so ofLength
    // (longest + 1) is exactly one character over the bound.
    const auto ofLength = [&secure] (int characters) { return secure + juce::String::repeatedString ("a", characters - secure.length()); };
    const auto longest = ServiceAddresses::longestAddress;

    // The bound is exact: longest characters pass and one more fails. "\xc3\xa9" counts as one
    // character per repeat, so the bound is in characters, not bytes. A query of mostFormFields
    // fields passes and one more fails; runs of empty '&' fields and control or direction-changing
    // characters are refused; so is a bare number.
    const std::pair<juce::String, bool> cases[] = {
        { ofLength (longest), true },
        { ofLength (longest + 1), false },
        { ofLength (1024 * 1024), false },
        { juce::String::repeatedString ("a", 1024 * 1024), false },
        { secure + juce::String::repeatedString ("\xc3\xa9", longest - secure.length()), true },
        { secure + juce::String::repeatedString ("?a=1&", 20000), false },
        { secure + "x?" + juce::String::repeatedString ("a=1&", ServiceAddresses::mostFormFields - 1) + "b=2", true },
        { secure + "x?" + juce::String::repeatedString ("a=1&", ServiceAddresses::mostFormFields) + "b=2", false },
        { secure + "x?" + juce::String::repeatedString ("&", 8000), false },
        { "https://cdn.varnwell.example/a\x1b[31m.wav", false },
        { juce::String ("https://cdn.varnwell.example/a") + juce::String::charToString (0x85) + "b.wav", false },
        { juce::String ("https://cdn.varnwell.example/") + juce::String::charToString (0x202e) + "vaw.exe", false },
        { juce::String ("https://cdn.varnwell.example/a") + juce::String::charToString (0x2066) + "b.wav", false },
        { "42", false },
    };

    for (const auto& [address, acceptable] : cases)
    {
        EXPECT_EQ (ServiceAddresses::isAcceptable (address), acceptable) << address.length() << " characters: " << address.substring (0, 60);
        // urlFor gives the same URL as juce::URL for an accepted address and an empty one for a
        // refused address.
        EXPECT_EQ (ServiceAddresses::urlFor (address).toString (true), acceptable ? juce::URL (address).toString (true) : juce::String()) << address.substring (0, 60);
        // None of these counts as "only insecure": each is https or is refused for some other
        // reason.
        EXPECT_FALSE (ServiceAddresses::isOnlyInsecure (address)) << address.substring (0, 60);
    }

    // Only plain http to another machine is refused for being insecure alone.
    EXPECT_TRUE (ServiceAddresses::isOnlyInsecure ("http://cdn.varnwell.example/Tool.exe"));
    EXPECT_TRUE (ServiceAddresses::isOnlyInsecure ("HTTP://10.0.0.1/Tool.exe"));
    EXPECT_FALSE (ServiceAddresses::isOnlyInsecure ("http://127.0.0.1/Tool.exe"));
    // An over-long or control-character address is refused for that reason, so it is not reported
    // as insecure alone.
    EXPECT_FALSE (ServiceAddresses::isOnlyInsecure ("http://cdn.varnwell.example/" + juce::String::repeatedString ("a", longest)));
    EXPECT_FALSE (ServiceAddresses::isOnlyInsecure ("http://cdn.varnwell.example/a\x1b.exe"));
}
