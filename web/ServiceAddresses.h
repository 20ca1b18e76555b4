#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The three base addresses of the maker's online services: the web service, the marketplace
    site and the web site.

    Each starts as its build setting and may be overridden by the settings file ("serviceAddress",
    "marketplaceAddress", "siteAddress"). Only https addresses are taken, and plain http only for
    loopback hosts (127.0.0.0/8, localhost, [::1]); a refused override keeps the build setting,
    and a refused build setting leaves the address empty, which makes the web client send nothing.

    The module's active set is read by every request on any thread and replaced by whoever owns
    the settings file (and by tests); a lock guards it.
*/
class ServiceAddresses
{
public:
    /** The build settings alone. */
    ServiceAddresses();

    /** The build settings, overridden by the settings file's entries where it has acceptable ones. */
    explicit ServiceAddresses (const juce::PropertySet* settings);

    /** Explicit addresses, each checked as above (an unacceptable one becomes empty). */
    ServiceAddresses (const juce::String& service, const juce::String& marketplace, const juce::String& site);

    const juce::String& getServiceAddress() const noexcept { return service; }
    const juce::String& getMarketplaceAddress() const noexcept { return marketplace; }
    const juce::String& getSiteAddress() const noexcept { return site; }

    /** Whether an address may be used: at most longestAddress characters and mostFormFields
        form fields, https with a host, or http with a loopback host, and no control character
        anywhere. The one rule for every request and every link; its cost never grows beyond the
        bound, whatever the text. */
    static bool isAcceptable (const juce::String& address);

    /** Whether isAcceptable refuses the address only for being plain http to a host that is not
        this machine: what a caller tells the user then is that it is not secure. */
    static bool isOnlyInsecure (const juce::String& address);

    /** The address that a text from outside (a reply's link) names, or an empty URL when
        isAcceptable refuses it. The one way such a text becomes a juce::URL: the framework's
        address code walks a text from its start for each character it looks at, so it only
        ever sees texts within the bound. */
    static juce::URL urlFor (const juce::String& address);

    /** Far above any real address (browsers take about 2000 characters), and short enough
        that the framework's address code stays quick on it. */
    static constexpr int longestAddress = 8 * 1024;

    /** Far above the fields of any real address: the framework looks for each field's end from
        the text's start (8 KiB of "&" took 70 ms). */
    static constexpr int mostFormFields = 64;

    /** The module's active addresses; the build settings until setActive is called. */
    static ServiceAddresses getActive();
    static void setActive (const ServiceAddresses& addresses);

    /** The active service address followed by path (which begins with "/"). */
    static juce::URL serviceUrl (const juce::String& path);

    /** The active marketplace address followed by path. */
    static juce::URL marketplaceUrl (const juce::String& path);

    /** What a screen tells the user who asked for an address that the rule refuses. */
    static constexpr const char* unusableAddressNotice = "The address the service gave cannot be used";

    static constexpr const char* serviceAddressKey = "serviceAddress";
    static constexpr const char* marketplaceAddressKey = "marketplaceAddress";
    static constexpr const char* siteAddressKey = "siteAddress";

private:
    static bool isWithinBound (const juce::String& address);
    static juce::String checked (const juce::String& address);
    static juce::String overridden (const juce::PropertySet* settings, const char* key, const juce::String& fallback);

    juce::String service, marketplace, site;

    JUCE_LEAK_DETECTOR (ServiceAddresses)
};
