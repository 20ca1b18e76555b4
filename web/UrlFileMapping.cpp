#include "web/UrlFileMapping.h"
#include "core/FolderLayout.h"
#include "platform/LinkFreePath.h"
#include "platform/SafeFileName.h"

juce::File UrlFileMapping::fileForUrl (const juce::URL& url, const juce::File& folder)
{
    // Empty components (a leading "/", an address with "//" or "\\" in it) are skipped, so
    // the path stays below the folder and never names a drive root.
    const auto file = SafeFileName::pathInside (folder, url.getSubPath (false), SafeFileName::Encoding::urlEncoded);

    // A link below the folder would lead a write or a delete elsewhere.
    return LinkFreePath::holds (folder, file) ? file : juce::File();
}

juce::File UrlFileMapping::downloadedFileFor (const juce::URL& url)
{
    return fileForUrl (url, downloadsFolder);
}
