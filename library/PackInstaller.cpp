#include "library/PackInstaller.h"

#include "core/FileReplacement.h"
#include "library/PackArchive.h"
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
    // Read from the archive's own bytes: an entry name that is no UTF-8 refuses the archive.
    const PackArchive zip (archive);
    const auto& entries = zip.getEntries();

    if (! zip.isReadable() || entries.empty() || (int) entries.size() > maxEntries)
        return false;

    bool everyEntryWritten = true;
    juce::int64 total = 0;

    for (const auto& entry : entries)
    {
        if (namesFolder (entry.name))
            continue;

        const auto target = SafeFileName::pathInside (baseFolder, entry.name);

        if (entry.isSymbolicLink || target == juce::File() || ! target.isAChildOf (presetFolder))
        {
            everyEntryWritten = false;
            continue;
        }

        if (entry.uncompressedSize > maxEntryBytes || total + entry.uncompressedSize > maxTotalBytes)
            return false;

        const auto in = zip.createStream (entry);
        juce::MemoryBlock data;

        if (in == nullptr || ! readCapped (*in, juce::jmin (maxEntryBytes, maxTotalBytes - total), data))
            return false;

        total += (juce::int64) data.getSize();

        if (! replaceFileContents (target, data.getData(), data.getSize()))
            return false;
    }

    return everyEntryWritten;
}
