/*
 * Checks base addresses and outside links against one rule, and keeps the module's active set of
 * three addresses behind a lock. Every constructor passes its addresses through checked, which
 * trims, applies isAcceptable and strips trailing slashes; settings overrides fall back to the
 * build setting when absent or refused. isAcceptable bounds length and field count first, then
 * extracts the host, then requires https or loopback http. getActive copies the set under the
 * lock, so serviceUrl and marketplaceUrl each read one consistent snapshot.
 */
#include "web/ServiceAddresses.h"
#include "core/ControlCharacter.h"

namespace
{
    // Function-local statics are built on first use, so the lock and the set exist before any
    // caller reaches them, whatever the order of static initialisation.
    juce::CriticalSection& activeLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    ServiceAddresses& activeAddresses()
    {
        static ServiceAddresses addresses;
        return addresses;
    }

    bool isLoopbackHost (const juce::String& host)
    {
        if (host.equalsIgnoreCase ("localhost") || host == "[::1]")
            return true;

        const auto parts = juce::StringArray::fromTokens (host, ".", "");

        if (parts.size() != 4 || parts[0] != "127")
            return false;

        for (const auto& part : parts)
            if (part.isEmpty() || ! part.containsOnly ("0123456789") || part.length() > 3 || part.getIntValue() > 255)
                return false;

        return true;
    }

    // How many fields "&" separates: as many as the framework would look for one by one.
    int separatedFields (const juce::String& address)
    {
        // Starts at one: "a=1&b=2" has one "&" and gives 2. isAcceptable bounds the length first,
        // so this walk is bounded.
        auto fields = 1;

        for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '&')
                ++fields;

        return fields;
    }

    // The host of "scheme://host[:port][/...]", without user information and port.
    juce::String hostOf (const juce::String& address)
    {
        const auto afterScheme = address.fromFirstOccurrenceOf ("://", false, false);
        const auto netLocation = afterScheme.upToFirstOccurrenceOf ("/", false, false)
                                     .upToFirstOccurrenceOf ("?", false, false)
                                     .upToFirstOccurrenceOf ("#", false, false);

        // User information makes the host empty, which refuses the whole address.
        if (netLocation.containsChar ('@'))
            return {};

        if (netLocation.startsWithChar ('['))
            return netLocation.upToFirstOccurrenceOf ("]", true, false);

        return netLocation.upToFirstOccurrenceOf (":", false, false);
    }
} // namespace

ServiceAddresses::ServiceAddresses() : ServiceAddresses (PADMIRA_SERVICE_ADDRESS, PADMIRA_MARKETPLACE_ADDRESS, PADMIRA_SITE_ADDRESS)
{
}

ServiceAddresses::ServiceAddresses (const juce::PropertySet* settings) : ServiceAddresses()
{
    service = overridden (settings, serviceAddressKey, service);
    marketplace = overridden (settings, marketplaceAddressKey, marketplace);
    site = overridden (settings, siteAddressKey, site);
}

ServiceAddresses::ServiceAddresses (const juce::String& serviceAddress,
                                    const juce::String& marketplaceAddress,
                                    const juce::String& siteAddress)
    : service (checked (serviceAddress)),
      marketplace (checked (marketplaceAddress)),
      site (checked (siteAddress))
{
}

bool ServiceAddresses::isWithinBound (const juce::String& address)
{
    // Counted only up to the bound: a reply's text may be megabytes.
    return address.getCharPointer().lengthUpTo ((size_t) longestAddress + 1) <= (size_t) longestAddress;
}

bool ServiceAddresses::isAcceptable (const juce::String& address)
{
    // The cheap bounds come first, so the later steps only ever see bounded text.
    if (! isWithinBound (address) || separatedFields (address) > mostFormFields)
        return false;

    const auto host = hostOf (address);

    // A control character anywhere (a line break in a reply's link) makes no address.
    if (host.isEmpty() || host.containsChar (' ') || hasControlCharacter (address))
        return false;

    if (address.startsWithIgnoreCase ("https://"))
        return true;

    return address.startsWithIgnoreCase ("http://") && isLoopbackHost (host);
}

bool ServiceAddresses::isOnlyInsecure (const juce::String& address)
{
    const juce::String plain ("http://");

    return isWithinBound (address) && address.startsWithIgnoreCase (plain) && ! isAcceptable (address)
           && isAcceptable ("https://" + address.substring (plain.length()));
}

juce::URL ServiceAddresses::urlFor (const juce::String& address)
{
    return isAcceptable (address) ? juce::URL (address) : juce::URL();
}

juce::String ServiceAddresses::checked (const juce::String& address)
{
    const auto trimmed = address.trim();

    if (! isAcceptable (trimmed))
        return {};

    // Paths begin with "/", so the base address must not end with one.
    return trimmed.trimCharactersAtEnd ("/");
}

juce::String ServiceAddresses::overridden (const juce::PropertySet* settings, const char* key, const juce::String& fallback)
{
    if (settings == nullptr || ! settings->containsKey (key))
        return fallback;

    const auto fromSettings = checked (settings->getValue (key));
    // A key that is present but refused keeps the fallback.
    return fromSettings.isNotEmpty() ? fromSettings : fallback;
}

ServiceAddresses ServiceAddresses::getActive()
{
    const juce::ScopedLock sl (activeLock());
    // The copy outlives the lock, so the caller never sees a half-replaced set.
    return activeAddresses();
}

void ServiceAddresses::setActive (const ServiceAddresses& addresses)
{
    const juce::ScopedLock sl (activeLock());
    activeAddresses() = addresses;
}

juce::URL ServiceAddresses::serviceUrl (const juce::String& path)
{
    // An empty active address leaves a URL of the path alone.
    return juce::URL (getActive().getServiceAddress() + path);
}

juce::URL ServiceAddresses::marketplaceUrl (const juce::String& path)
{
    return juce::URL (getActive().getMarketplaceAddress() + path);
}
