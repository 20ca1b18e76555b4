/*
 * Turns stored paths and item URLs into local files: doubled backslashes become single, a rooted
 * Windows path gains a drive, and a downloaded preview gives way to an existing full-quality
 * sibling.
 */
#include "library/LocalAudioFile.h"

#include "web/UrlFileMapping.h"

namespace
{
    const juce::String previewEnding { "_p.mp3" };
    const char* const fullQualityExtensions[] { ".wav", ".aif", ".aiff", ".flac", ".mp3" };

    juce::String withSingleBackslashes (const juce::String& path)
    {
        return path.replace ("\\\\", "\\");
    }
} // namespace

juce::String normalizeWindowsLocalPath (const juce::String& path)
{
    const auto text = withSingleBackslashes (path);
    // For example "/Music/a.wav" becomes "C:/Music/a.wav"; a path that does not begin with "/" is
    // left as it is.
    return text.startsWithChar ('/') ? "C:/" + text.substring (1) : text;
}

juce::String normalizeLocalPath (const juce::String& path)
{
#if JUCE_WINDOWS
    return normalizeWindowsLocalPath (path);
#else
    return withSingleBackslashes (path);
#endif
}

juce::File findLocalAudioFile (const juce::URL& url)
{
    // The same confined mapping as the image cache and the link downloads, so a preview finds
    // what they stored.
    return fullQualityAudioFile (UrlFileMapping::downloadedFileFor (url));
}

juce::File fullQualityAudioFile (const juce::File& file)
{
    if (file == juce::File() || ! file.getFullPathName().endsWith (previewEnding))
        return file;

    // The extension is already gone, so dropping two characters strips "_p": "kick_p.mp3" gives
    // the stem "kick".
    const auto stem = file.getFileNameWithoutExtension().dropLastCharacters (2);

    for (const auto* extension : fullQualityExtensions)
    {
        const auto fullQuality = file.getSiblingFile (stem + extension);

        if (fullQuality.existsAsFile())
            return fullQuality;
    }

    return file;
}
