#pragma once

#include <juce_core/juce_core.h>

/** The one rule for a file of the program's own that cannot be read (damaged, beyond its
    bounds, or refused by its reader): it is never used and never written over. It is renamed
    beside itself, under its name and suffix, so that what is saved from now on starts afresh
    while its bytes stay as they were, and the user is told once, by a notice that names the
    file it is kept as.

    Pure functions; any thread. Notices go through the message thread, so a worker that reads a
    file never waits for it.
*/
struct UnreadFile
{
    static constexpr const char* suffix = " unread";

    /** Renames the file to a free name beside it, never over another file (not even one made
        meanwhile); the file it is kept as, or juce::File() when it could not be moved: it then
        stays where it is and must not be written over. */
    static juce::File keepAside (const juce::File& file);

    /** Shows the notice, followed by the name of the file kept aside. */
    static void tell (const juce::String& notice, const juce::File& keptAs);
};
