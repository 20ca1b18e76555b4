#pragma once

#include <juce_core/juce_core.h>

/** Where a web address is kept on disk: the address's path (no scheme, host or form fields),
    with doubled backslashes made single and URL escapes decoded, as a relative path below a
    folder ("/" and "\" both separate folders).

    Every component goes through SafeFileName, and no folder between the folder and the file
    may be a link, so the file always lies inside the folder; juce::File() when the address has
    no usable path (it names a folder, a component is refused, or a link stands on the way).
    Any thread.
*/
struct UrlFileMapping
{
    static juce::File fileForUrl (const juce::URL& url, const juce::File& folder);

    /** Where a download of the address is kept: the one mapping that the library's downloads,
        the link downloads, the image cache and the look-up of an item's local file share. */
    static juce::File downloadedFileFor (const juce::URL& url);
};
