#include "core/FileReplacement.h"

bool replaceFileContents (const juce::File& file, const void* data, size_t numBytes)
{
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || (numBytes > 0 && ! out.write (data, numBytes)))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A full disk can cut the stream's last buffered write short without any error status.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool replaceFileText (const juce::File& file, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceFileContents (file, utf8, text.getNumBytesAsUTF8());
}
