#include "core/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** A stream into a new file that keeps count of what the disk took: every write of its
        buffer is repeated until all bytes are in or the system reports an error, and a failure
        is kept, so that nothing after it is taken for written. JUCE's file stream drops a short
        count when it flushes and never reports a failed close. */
    class CheckedFileStream : public juce::OutputStream
    {
    public:
        explicit CheckedFileStream (const juce::File& file)
            : fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666))
        {
            failed = fd < 0;
        }

        ~CheckedFileStream() override
        {
            if (fd >= 0)
                ::close (fd);
        }

        bool write (const void* data, size_t numBytes) override
        {
            if (failed)
                return false;

            if (buffer.getSize() + numBytes > bufferBytes && ! writeBuffer())
                return false;

            if (numBytes >= bufferBytes)
                return writeAll (data, numBytes);

            buffer.append (data, numBytes);
            position += (juce::int64) numBytes;
            return true;
        }

        void flush() override { writeBuffer(); }

        juce::int64 getPosition() override { return position; }

        // Written in order only: a seek would leave a hole that no write filled.
        bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

        /** Writes what is buffered, syncs the file to the disk and closes it; true when every
            byte written so far got there. */
        bool finish()
        {
            const auto synced = writeBuffer() && ::fsync (fd) == 0;
            const auto closed = fd >= 0 && ::close (fd) == 0;
            fd = -1;
            failed = failed || ! synced || ! closed;
            return ! failed;
        }

    private:
        bool writeBuffer()
        {
            const auto ok = failed || writeAll (buffer.getData(), buffer.getSize(), false);
            buffer.reset();
            return ok && ! failed;
        }

        bool writeAll (const void* data, size_t numBytes, bool counts = true)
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

            if (counts && ! failed)
                position += (juce::int64) numBytes;

            return ! failed;
        }

        static constexpr size_t bufferBytes = 64 * 1024;
        int fd = -1;
        bool failed = false;
        juce::int64 position = 0;
        juce::MemoryBlock buffer;
    };

    // The new name stays once the folder's entry reaches the disk; a failure to sync the folder
    // changes nothing that was written, so it is not reported.
    void syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
} // namespace

bool replaceFileWith (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    // Removes the sibling on every way out; after the rename there is nothing left to remove.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto& sibling = temporary.getFile();

    {
        CheckedFileStream out (sibling);

        if (! write (out) || ! out.finish())
            return false;
    }

    // A plain rename: JUCE's moves fall back to deleting the target and copying into it.
    if (std::rename (sibling.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return false;

    syncFolder (file.getParentDirectory());
    return true;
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
