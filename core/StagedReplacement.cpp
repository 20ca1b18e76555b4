#include "core/StagedReplacement.h"

#include "platform/FolderMaker.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

/** A stream into a new file that keeps count of what the disk took: every write of its buffer
    is repeated until all bytes are in or the system reports an error, and a failure is kept,
    so that nothing after it is taken for written. JUCE's file stream drops a short count when
    it flushes and never reports a failed close. */
class StagedReplacement::CheckedStream : public juce::OutputStream
{
public:
    CheckedStream (const juce::File& newFile, mode_t mode)
        : fd (::open (newFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode))
    {
        failed = fd < 0;
    }

    ~CheckedStream() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool openedOk() const noexcept { return fd >= 0; }

    bool write (const void* data, size_t numBytes) override
    {
        if (failed)
            return false;

        if (buffer.getSize() + numBytes > bufferBytes && ! writeBuffer())
            return false;

        if (numBytes >= bufferBytes)
        {
            if (! writeAll (data, numBytes))
                return false;
        }
        else
        {
            buffer.append (data, numBytes);
        }

        position += (juce::int64) numBytes;
        return true;
    }

    void flush() override { writeBuffer(); }

    bool writeOut() { return writeBuffer(); }

    juce::int64 getPosition() override { return position; }

    // Written in order only: a seek would leave a hole that no write filled.
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

    /** Writes what is buffered, syncs the file to the disk when asked to, and closes it; true
        when every byte written so far got there. */
    bool finish (Durability durability)
    {
        const auto synced = writeBuffer() && (durability == Durability::scratch || ::fsync (fd) == 0);
        const auto closed = fd >= 0 && ::close (fd) == 0;
        fd = -1;
        failed = failed || ! synced || ! closed;
        return ! failed;
    }

private:
    bool writeBuffer()
    {
        if (! failed)
            writeAll (buffer.getData(), buffer.getSize());

        buffer.reset();
        return ! failed;
    }

    bool writeAll (const void* data, size_t numBytes)
    {
        auto* bytes = static_cast<const char*> (data);

        for (auto left = numBytes; left > 0 && ! failed;)
        {
            const auto written = ::write (fd, bytes, left);

            if (written < 0 && errno == EINTR)
                continue;

            // No progress is as good as a failure: a full disk may report it either way.
            failed = written <= 0;

            if (! failed)
            {
                bytes += written;
                left -= (size_t) written;
            }
        }

        return ! failed;
    }

    static constexpr size_t bufferBytes = 64 * 1024;
    int fd = -1;
    bool failed = false;
    juce::int64 position = 0;
    juce::MemoryBlock buffer;
};

StagedReplacement::StagedReplacement (const juce::File& fileToReplace, Readers readersOfTheNewFile, Durability durabilityOfTheNewFile)
    : file (fileToReplace),
      readers (readersOfTheNewFile),
      durability (durabilityOfTheNewFile)
{
}

bool StagedReplacement::syncToDisk (const juce::File& fileOrFolder)
{
    // Never waits for a writer, should a pipe stand there.
    const auto fd = ::open (fileOrFolder.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}

StagedReplacement::~StagedReplacement()
{
    stream.reset();

    if (! committed && sibling != juce::File())
        sibling.deleteFile();
}

bool StagedReplacement::open()
{
    jassert (stream == nullptr);

    if (file == juce::File() || file.isDirectory() || ! FolderMaker::make (file.getParentDirectory()))
        return false;

    // Other programs stage their own copies of a shared file beside it at the same moment: a name
    // one of them took between the look and the making is looked for again.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        sibling = file.getParentDirectory().getNonexistentChildFile ("." + file.getFileName(), ".part", false);
        stream = std::make_unique<CheckedStream> (sibling, readers == Readers::userAlone ? 0600 : 0666);

        if (stream->openedOk())
            return true;

        if (! sibling.exists())
            break;
    }

    // Not made (too long a name, no room): nothing of ours is there to remove.
    sibling = juce::File();
    return false;
}

juce::OutputStream& StagedReplacement::getStream()
{
    jassert (stream != nullptr);
    return *stream;
}

bool StagedReplacement::writeOut()
{
    return stream != nullptr && ! committed && stream->writeOut();
}

bool StagedReplacement::commit()
{
    // A plain rename: JUCE's moves fall back to deleting the target and copying into it.
    return commit ([] (const juce::File& from, const juce::File& to) {
        return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    });
}

bool StagedReplacement::commit (const PutInPlace& putInPlace)
{
    if (stream == nullptr || sibling == juce::File() || ! stream->finish (durability))
        return false;

    if (! putInPlace (sibling, file))
        return false;

    committed = true;

    // The new name stays once the folder's entry reaches the disk; a failure to sync the folder
    // changes nothing that was written, so it is not reported.
    if (durability == Durability::lasting)
        syncToDisk (file.getParentDirectory());

    return true;
}
