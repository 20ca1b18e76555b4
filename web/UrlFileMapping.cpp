#include "web/UrlFileMapping.h"
#include "platform/SafeFileName.h"

juce::File UrlFileMapping::fileForUrl (const juce::URL& url, const juce::File& folder)
{
    // A leading "/" (an address with "//" after its host) would be a drive root on Windows;
    // here the empty component is simply skipped and the path stays below the folder.
    const auto path = url.getSubPath (false).replace ("\\\\", "\\");
    return SafeFileName::pathInside (folder, path, SafeFileName::Encoding::urlEncoded);
}
