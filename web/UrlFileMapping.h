#pragma once

#include <juce_core/juce_core.h>

/** Where a web address is kept on disk: the address's path (no scheme, host or form fields),
    with doubled backslashes made single and URL escapes decoded, as a relative path below a
    folder ("/" and "\" both separate folders).

    Every component goes through SafeFileName, so the file always lies inside the folder;
    juce::File() when the address has no usable path (it names a folder, or a component is
    refused). Pure function: any thread.
*/
struct UrlFileMapping
{
    static juce::File fileForUrl (const juce::URL& url, const juce::File& folder);
};
