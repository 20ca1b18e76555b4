/*
 * prepare() copies the log's path and a hidden sibling's path into fixed buffers once, then raises
 * pathsReady. writeBacktrace() and writeText() each take the busy flag through OneWriteAtATime,
 * then hand their bytes to replaceLog(), which trims them, writes them with CR LF line ends to the
 * sibling and renames that over the log. After prepare() the writers touch only static buffers,
 * the stack and system calls.
 */
#include "platform/CrashLogWriter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
    constexpr int maxFrames = 128;
    constexpr size_t maxPathBytes = 4096;
    // A symbol listing longer than this is cut at this many bytes, since readAll() stops at its
    // capacity.
    constexpr size_t maxTraceBytes = 256 * 1024;

    // Filled once by prepare(); the signal handler only reads them after seeing `pathsReady`.
    char logPath[maxPathBytes];
    char temporaryPath[maxPathBytes];
    std::once_flag preparation;
    std::atomic<bool> pathsReady { false };

    // Taken by the write that runs; guards `trace` and the temporary file.
    std::atomic<bool> busy { false };
    char trace[maxTraceBytes];

    bool copyPath (char* target, const juce::String& path)
    {
        const auto numBytes = path.getNumBytesAsUTF8();

        // The copy includes the terminating null, so a path of 4095 bytes fills the buffer
        // exactly; an empty path or a longer one is refused.
        if (numBytes == 0 || numBytes >= maxPathBytes)
            return false;

        std::memcpy (target, path.toRawUTF8(), numBytes + 1);
        return true;
    }

    bool isBlank (char c) noexcept
    {
        // Space, and tab through carriage return in ASCII: the C locale's white space, tested
        // without asking any locale.
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    bool writeAll (int fd, const char* data, size_t numBytes) noexcept
    {
        while (numBytes > 0)
        {
            const auto written = ::write (fd, data, numBytes);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            data += written;
            numBytes -= (size_t) written;
        }

        return true;
    }

    // Every "\n" not already preceded by "\r" goes out as "\r\n".
    bool writeWithCrLf (int fd, const char* text, size_t numBytes) noexcept
    {
        size_t runStart = 0;

        for (size_t i = 0; i < numBytes; ++i)
        {
            // For "a\r\nb\nc" the first line feed follows a carriage return and is passed over;
            // the second sends "a\r\nb" then "\r\n", and "c" goes out after the loop.
            if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r'))
                continue;

            if (! writeAll (fd, text + runStart, i - runStart) || ! writeAll (fd, "\r\n", 2))
                return false;

            runStart = i + 1;
        }

        return writeAll (fd, text + runStart, numBytes - runStart);
    }

    bool replaceLog (const char* text, size_t numBytes) noexcept
    {
        size_t start = 0, end = numBytes;

        while (start < end && isBlank (text[start]))
            ++start;

        while (end > start && isBlank (text[end - 1]))
            --end;

        if (start == end)
            return false;

        const auto fd = ::open (temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (fd < 0)
            return false;

        const auto written = writeWithCrLf (fd, text + start, end - start);

        // The old log stays until a complete new one replaces it.
        if (::close (fd) == 0 && written && ::rename (temporaryPath, logPath) == 0)
            return true;

        ::unlink (temporaryPath);
        return false;
    }

    size_t readAll (int fd, char* buffer, size_t capacity) noexcept
    {
        size_t total = 0;

        while (total < capacity)
        {
            const auto got = ::read (fd, buffer + total, capacity - total);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                break;

            total += (size_t) got;
        }

        return total;
    }

    struct OneWriteAtATime
    {
        // exchange() returns the flag's earlier value, so only the caller that found it clear
        // enters; a write starting while another runs, such as one from a signal mid-write, gets
        // entered false.
        OneWriteAtATime() noexcept : entered (! busy.exchange (true)) {}
        ~OneWriteAtATime()
        {
            if (entered)
                busy = false;
        }

        const bool entered;
    };
} // namespace

void CrashLogWriter::prepare (const juce::File& logFile)
{
    std::call_once (preparation, [&logFile] {
        // The first back-trace of a process loads the unwinder, which allocates: not in a crash.
        void* frames[1];
        ::backtrace (frames, 1);

        // For crash.log the sibling is .crash.log_temp in the same folder, so the final rename
        // stays within one directory.
        const auto temporary = logFile.getSiblingFile ("." + logFile.getFileName() + "_temp");

        // If either path is empty or too long, pathsReady stays false, and since call_once never
        // runs the body again, every later write returns false.
        if (copyPath (logPath, logFile.getFullPathName()) && copyPath (temporaryPath, temporary.getFullPathName()))
            pathsReady = true;
    });
}

bool CrashLogWriter::writeBacktrace() noexcept
{
    const OneWriteAtATime guard;

    if (! guard.entered || ! pathsReady)
        return false;

    void* frames[maxFrames];
    const auto numFrames = ::backtrace (frames, maxFrames);
    // backtrace_symbols_fd() writes only to a descriptor; a memory file lets its output be read
    // back into trace for trimming and line-end conversion.
    const auto fd = ::memfd_create ("crashLog", MFD_CLOEXEC);

    if (numFrames <= 0 || fd < 0)
    {
        if (fd >= 0)
            ::close (fd);

        return false;
    }

    ::backtrace_symbols_fd (frames, numFrames, fd);
    // Writing the symbols left the offset at the end; a failed seek yields zero bytes, which
    // replaceLog() refuses.
    const auto numBytes = ::lseek (fd, 0, SEEK_SET) == 0 ? readAll (fd, trace, maxTraceBytes) : 0;
    ::close (fd);

    return replaceLog (trace, numBytes);
}

bool CrashLogWriter::writeText (const char* text, size_t numBytes) noexcept
{
    const OneWriteAtATime guard;
    return guard.entered && pathsReady && replaceLog (text, numBytes);
}
