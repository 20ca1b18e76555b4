#include "core/FileReplacement.h"

#include "core/StagedReplacement.h"

bool replaceFileWith (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    StagedReplacement replacement (file);
    return replacement.open() && write (replacement.getStream()) && replacement.commit();
}

bool replaceFileContents (const juce::File& file, const void* data, size_t numBytes)
{
    return replaceFileWith (file, [data, numBytes] (juce::OutputStream& out) { return numBytes == 0 || out.write (data, numBytes); });
}

bool replaceFileText (const juce::File& file, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceFileContents (file, utf8, text.getNumBytesAsUTF8());
}

bool replaceFileWithCopyOf (const juce::File& file, const juce::File& source)
{
    juce::FileInputStream in (source);
    const auto size = source.getSize();

    return in.openedOk() && replaceFileWith (file, [&] (juce::OutputStream& out) { return out.writeFromInputStream (in, -1) == size; });
}
