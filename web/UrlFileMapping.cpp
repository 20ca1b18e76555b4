#include "web/UrlFileMapping.h"
#include "core/FolderLayout.h"
#include "platform/SafeFileName.h"

juce::File UrlFileMapping::fileForUrl (const juce::URL& url, const juce::File& folder)
{
    // Empty components (a leading "/", an address with "//" or "\\" in it) are skipped, so
    // the path stays below the folder and never names a drive root.
    const auto file = SafeFileName::pathInside (folder, url.getSubPath (false), SafeFileName::Encoding::urlEncoded);

    // A link below the folder would lead a write or a delete elsewhere.
    for (auto f = file; f != juce::File() && f.isAChildOf (folder); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return {};

    return file;
}

juce::File UrlFileMapping::downloadedFileFor (const juce::URL& url)
{
    return fileForUrl (url, downloadsFolder);
}
