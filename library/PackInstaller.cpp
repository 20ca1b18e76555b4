#include "library/PackInstaller.h"

#include "core/FileReplacement.h"
#include "platform/SafeFileName.h"

namespace
{
    bool namesFolder (const juce::String& entryName)
    {
        return entryName.endsWithChar ('/') || entryName.endsWithChar ('\\');
    }

    /** Reads an entry up to the cap; false when it is longer or cannot be read. The header's
        size is not trusted: the stream is read, at most one byte past the cap. */
    bool readCapped (juce::InputStream& in, juce::int64 cap, juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream out (data, false);
        const auto copied = out.writeFromInputStream (in, cap + 1);
        out.flush();
        return copied <= cap && ! (copied < 0);
    }
} // namespace

bool PackInstaller::install (const juce::File& archive, const juce::File& baseFolder, const juce::File& presetFolder)
{
    juce::ZipFile zip (archive);
    const auto entries = zip.getNumEntries();

    if (entries == 0 || entries > maxEntries)
        return false;

    bool everyEntryWritten = true;
    juce::int64 total = 0;

    for (int i = 0; i < entries; ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr)
            return false;

        if (namesFolder (entry->filename))
            continue;

        const auto target = SafeFileName::pathInside (baseFolder, entry->filename);

        if (entry->isSymbolicLink || target == juce::File() || ! target.isAChildOf (presetFolder))
        {
            everyEntryWritten = false;
            continue;
        }

        if (entry->uncompressedSize > maxEntryBytes || total + entry->uncompressedSize > maxTotalBytes)
            return false;

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        juce::MemoryBlock data;

        if (in == nullptr || ! readCapped (*in, juce::jmin (maxEntryBytes, maxTotalBytes - total), data))
            return false;

        total += (juce::int64) data.getSize();

        if (! replaceFileContents (target, data.getData(), data.getSize()))
            return false;
    }

    return everyEntryWritten;
}
