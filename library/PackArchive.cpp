/*
 * Reads a ZIP archive's central directory once, at construction, and then serves each entry's
 * bytes on demand. Any malformed, encrypted, ZIP64 or unknown-method record makes the whole
 * archive unreadable, with nothing kept; entries whose names are not UTF-8 are left out and their
 * folders noted once. createStream opens a fresh stream per entry, and read checks the length and
 * CRC-32 of what it decompresses.
 */
#include "library/PackArchive.h"
#include "platform/SafeFileName.h"
#include "platform/Utf8Text.h"

#include <array>
#include <set>

namespace
{
    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
    constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
    constexpr juce::uint32 localHeaderSignature = 0x04034b50;
    constexpr size_t endOfDirectoryBytes = 22;
    constexpr size_t directoryEntryBytes = 46;
    constexpr size_t localHeaderBytes = 30;
    // The comment length is read as 16 bits, so a comment never exceeds this and the end record
    // starts no further than endOfDirectoryBytes plus this from the file's end.
    constexpr size_t maxCommentBytes = 0xffff;
    // A 32-bit size of all ones means the real size is held in ZIP64 form, which is refused.
    constexpr juce::uint32 zip64Size = 0xffffffff;

    juce::uint32 uint16At (const juce::uint8* p) { return (juce::uint32) juce::ByteOrder::littleEndianShort (p); }
    juce::uint32 uint32At (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }

    bool readAt (juce::FileInputStream& in, juce::int64 position, juce::MemoryBlock& bytes, size_t size)
    {
        bytes.setSize (size);
        // False on a failed seek or a short read, so callers never parse a partial buffer.
        return in.setPosition (position) && in.read (bytes.getData(), (int) size) == (int) size;
    }

    /** The folder that held a name whose bytes are not UTF-8, as far as its path can be shown:
        up to the first of its names that is no UTF-8 or no legal file name as it is. */
    juce::String folderShownFor (const juce::uint8* name, size_t size)
    {
        juce::StringArray folders;
        size_t start = 0;

        for (size_t i = 0; i < size; ++i)
        {
            if (name[i] != '/' && name[i] != '\\')
                continue;

            const auto component = Utf8Text::decode (name + start, i - start);
            start = i + 1;

            if (component.has_value() && component->isEmpty())
                continue;

            // The first undecodable or illegal component ends the shown path, and bytes after the
            // last separator, the entry's own name, are never decoded: "Drums/Kicks/<bad
            // bytes>/a.wav" shows "Drums/Kicks".
            if (! component.has_value() || SafeFileName::legalComponent (*component) != *component)
                break;

            folders.add (*component);
        }

        return folders.joinIntoString ("/");
    }
} // namespace

PackArchive::PackArchive (const juce::File& archive) : file (archive)
{
    readable = readDirectory();

    if (! readable)
    {
        entries.clear();
        foldersOfNamesNotUtf8.clear();
    }
}

bool PackArchive::readDirectory()
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    // The end record is the last thing in the file but for its comment.
    const auto fileSize = in.getTotalLength();
    const auto tailSize = (size_t) juce::jmin (fileSize, (juce::int64) (endOfDirectoryBytes + maxCommentBytes));
    juce::MemoryBlock tail;

    if (tailSize < endOfDirectoryBytes || ! readAt (in, fileSize - (juce::int64) tailSize, tail, tailSize))
        return false;

    const auto* tailBytes = static_cast<const juce::uint8*> (tail.getData());
    const juce::uint8* end = nullptr;

    // Searches backwards from the last place a whole record fits and takes the first signature
    // whose comment reaches exactly the file's end: in a 100-byte file with a 5-byte comment the
    // record starts at 73, since 73 + 22 + 5 = 100.
    for (auto i = tailSize - endOfDirectoryBytes + 1; i-- > 0;)
    {
        if (uint32At (tailBytes + i) == endOfDirectorySignature && i + endOfDirectoryBytes + uint16At (tailBytes + i + 20) == tailSize)
        {
            end = tailBytes + i;
            break;
        }
    }

    if (end == nullptr)
        return false;

    // The record's offset in the file; the directory must end at or before it.
    const auto endPosition = fileSize - (juce::int64) tailSize + (end - tailBytes);
    const auto count = uint16At (end + 10);
    const auto directorySize = (juce::int64) uint32At (end + 12);
    directoryOffset = (juce::int64) uint32At (end + 16);

    if (directoryOffset + directorySize > endPosition)
        return false;

    juce::MemoryBlock directory;

    if (! readAt (in, directoryOffset, directory, (size_t) directorySize))
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (directory.getData());
    const auto size = directory.getSize();
    size_t pos = 0;
    std::set<juce::String> foldersSeen;

    for (juce::uint32 i = 0; i < count; ++i)
    {
        if (pos + directoryEntryBytes > size || uint32At (bytes + pos) != directoryEntrySignature)
            return false;

        const auto* record = bytes + pos;
        const auto flags = uint16At (record + 8);
        const auto method = uint16At (record + 10);
        const auto nameBytes = uint16At (record + 28);
        // A record's full length is its fixed part plus its name, extra field and comment, whose
        // lengths follow the name length.
        const auto recordBytes = directoryEntryBytes + nameBytes + uint16At (record + 30) + uint16At (record + 32);

        if (pos + recordBytes > size)
            return false;

        // Encrypted (flag bit 0), an unknown method or ZIP64 sizes.
        if ((flags & 1) != 0 || (method != 0 && method != 8) || uint32At (record + 20) == zip64Size
            || uint32At (record + 24) == zip64Size)
            return false;

        // count includes entries left out for their names; moving pos first keeps the walk in step
        // when one is skipped.
        pos += recordBytes;
        const auto name = Utf8Text::decode (record + directoryEntryBytes, nameBytes);

        // No text names the entry: it is left out, and its folder told once.
        if (! name.has_value())
        {
            if (const auto folder = folderShownFor (record + directoryEntryBytes, nameBytes); foldersSeen.insert (folder).second)
                foldersOfNamesNotUtf8.add (folder);

            continue;
        }

        Entry entry;
        entry.name = *name;
        entry.isSymbolicLink = ((uint32At (record + 38) >> 28) & 0xf) == 0xa;
        entry.isDeflated = method == 8;
        entry.crc32 = uint32At (record + 16);
        entry.compressedSize = (juce::int64) uint32At (record + 20);
        entry.uncompressedSize = (juce::int64) uint32At (record + 24);
        entry.localHeaderOffset = (juce::int64) uint32At (record + 42);
        entries.push_back (std::move (entry));
    }

    return true;
}

std::unique_ptr<juce::InputStream> PackArchive::createStream (const Entry& entry) const
{
    auto in = std::make_unique<juce::FileInputStream> (file);
    juce::MemoryBlock header;

    if (! in->openedOk() || ! readAt (*in, entry.localHeaderOffset, header, localHeaderBytes))
        return nullptr;

    const auto* bytes = static_cast<const juce::uint8*> (header.getData());
    // The local header carries its own name and extra lengths, which may differ from the
    // directory's, so the data's start comes from this header.
    const auto dataOffset = entry.localHeaderOffset + (juce::int64) localHeaderBytes + uint16At (bytes + 26) + uint16At (bytes + 28);

    // The data lies before the directory, as the directory says it is long.
    if (uint32At (bytes) != localHeaderSignature || dataOffset + entry.compressedSize > directoryOffset)
        return nullptr;

    // The subregion owns the file stream and the decompressor owns the subregion, so the one
    // returned pointer frees the whole chain.
    std::unique_ptr<juce::InputStream> stream = std::make_unique<juce::SubregionStream> (in.release(), dataOffset, entry.compressedSize, true);

    if (entry.isDeflated)
        stream = std::make_unique<juce::GZIPDecompressorInputStream> (stream.release(), true, juce::GZIPDecompressorInputStream::deflateFormat);

    return stream;
}

bool PackArchive::read (const Entry& entry, juce::MemoryBlock& data) const
{
    const auto in = createStream (entry);

    if (in == nullptr)
        return false;

    juce::MemoryOutputStream out (data, false);
    // One byte more than declared is allowed, so an entry that decompresses longer shows up as a
    // count past uncompressedSize rather than being cut to fit.
    const auto copied = out.writeFromInputStream (*in, entry.uncompressedSize + 1);
    // Not appending, data is written from its start; flushing trims it to the bytes written, which
    // the size check relies on.
    out.flush();

    return copied == entry.uncompressedSize && (juce::int64) data.getSize() == entry.uncompressedSize
           && crc32 (data.getData(), data.getSize()) == entry.crc32;
}

juce::uint32 PackArchive::crc32 (const void* data, size_t size)
{
    // Built on first use; C++ initialises a function-local static only once, even across threads.
    static const auto table = [] {
        std::array<juce::uint32, 256> t {};

        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;

            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            t[n] = c;
        }

        return t;
    }();

    // One table lookup per byte; the register starts all ones and is inverted at the end, as ZIP's
    // CRC-32 defines.
    auto crc = 0xffffffffu;
    const auto* bytes = static_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);

    return crc ^ 0xffffffffu;
}
