#pragma once

#include <juce_core/juce_core.h>

/** The entries of a ZIP archive, read from the archive's own bytes before anything of it is
    trusted. JUCE's ZipFile turns each entry's name into text without checking its bytes, and
    every text function then reads past a name that is no UTF-8; so the pack installer reads the
    central directory here, and an entry whose name is no UTF-8 (Utf8Text) is left out: only the
    folder in the archive that held it is kept, to be told.

    Stored and deflated entries only; an archive with encrypted entries or ZIP64 sizes is
    refused. JUCE's ZipFile keeps no CRC-32 and cuts a deflated entry at its stated size, so
    read checks both itself. Reads the file; any thread, one at a time.
*/
class PackArchive
{
public:
    struct Entry
    {
        juce::String name;
        bool isSymbolicLink = false;
        bool isDeflated = false;
        juce::uint32 crc32 = 0;
        juce::int64 compressedSize = 0;
        juce::int64 uncompressedSize = 0;
        juce::int64 localHeaderOffset = 0;
    };

    explicit PackArchive (const juce::File& archive);

    /** True when the central directory was read whole and every entry is one this reader takes. */
    bool isReadable() const noexcept { return readable; }

    /** The entries in the directory's order; empty when the archive is not readable. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The folders in the archive that held entries whose names are not UTF-8, each once, in the
        directory's order: a folder is named as far as its path is UTF-8 and each of its names a
        legal file name ("" for the archive's top). Empty when the archive is not readable. */
    const juce::StringArray& getFoldersOfNamesNotUtf8() const noexcept { return foldersOfNamesNotUtf8; }

    /** The entry's bytes as they come out of the archive, or none when its header is broken. The
        stream ends with the entry's stored data, whatever its sizes say. */
    std::unique_ptr<juce::InputStream> createStream (const Entry& entry) const;

    /** The entry's bytes when they are exactly as long as the directory says and their CRC-32 is
        the one it gives; false otherwise. Never reads more than one byte past the stated size. */
    bool read (const Entry& entry, juce::MemoryBlock& data) const;

    /** The CRC-32 of ZIP archives (the polynomial 0xedb88320, reflected). */
    static juce::uint32 crc32 (const void* data, size_t size);

private:
    bool readDirectory();

    const juce::File file;
    juce::int64 directoryOffset = 0;
    std::vector<Entry> entries;
    juce::StringArray foldersOfNamesNotUtf8;
    bool readable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackArchive)
};
