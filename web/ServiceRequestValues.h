#pragma once

#include "core/MySharedData.h"

/** The values that several web requests send about the product, the system and the user.

    Pure functions of constants, the running system and the given user data; any thread (the
    user data tree itself is read only on the message thread).
*/
struct ServiceRequestValues
{
    /** "6.85": the version with the framework's default number formatting. */
    static juce::String versionText();

    /** "6.85": the version with two decimals, as the preset upload sends it. */
    static juce::String versionTextWithTwoDecimals();

    /** The running system's name followed by " (64)". */
    static juce::String systemText();

    /** The file name of the program that runs this code (the host, or the standalone program). */
    static juce::String hostText();

    /** The two-letter region ("US" when unknown), a space, and the display language ("en"). */
    static juce::String regionText();

    /** The "email" of the user data as text; empty when it has none. */
    static juce::String userEmail (const juce::ValueTree& userData);

    /** The e-mail a request built on this thread sends: the user data's on the message thread,
        which owns that tree, else the one the shared data object publishes from it. */
    static juce::String currentUserEmail (const juce::ValueTree& userData);

    /** Whether an e-mail names a signed-in user: not empty and not the logged-out placeholder. */
    static bool isEmailSet (const juce::String& email);
};
