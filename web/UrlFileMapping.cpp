#include "web/UrlFileMapping.h"
#include "platform/SafeFileName.h"

juce::File UrlFileMapping::fileForUrl (const juce::URL& url, const juce::File& folder)
{
    // Empty components (a leading "/", an address with "//" or "\\" in it) are skipped, so
    // the path stays below the folder and never names a drive root.
    return SafeFileName::pathInside (folder, url.getSubPath (false), SafeFileName::Encoding::urlEncoded);
}
