#pragma once

#include "web/ServiceAddresses.h"

#include <vector>

/** A reply's address field that the one address rule refuses, one of each family: past the
    bound, a million characters with and without a scheme, a control and a direction character,
    and a number and an object where text is expected. Those that would otherwise be taken name a
    file on the given service, so that nothing but the rule refuses them.
*/
struct HostileAddress
{
    const char* what;
    juce::var value;

    static std::vector<HostileAddress> family (const juce::String& service)
    {
        const auto letters = [] (int n) { return juce::String::repeatedString ("a", n); };

        return {
            { "a secure address past the bound", service + "/media/" + letters (ServiceAddresses::longestAddress) + ".wav" },
            { "a million letters without a scheme", letters (1024 * 1024) },
            { "a million characters after a scheme", service + "/" + letters (1024 * 1024) },
            { "an escape character", service + "/media/a" + juce::String::charToString (0x1b) + ".wav" },
            { "a right-to-left override", service + "/media/" + juce::String::charToString (0x202e) + "vaw.a" },
            { "a number", 42 },
            { "an object", juce::var (new juce::DynamicObject()) },
        };
    }
};
