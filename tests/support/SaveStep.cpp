/*
 * Stops the process that links it at one chosen step of a file save. It does this by defining
 * open, open64, fsync, renameat2 and rename itself: each notes its step with reached, then passes
 * the call on to the next definition dlsym finds. stopAt records the file name, the step and the
 * path of the stopped file, all under the mutex. arm then turns the check on, so stopAt must come
 * before arm.
 */
#include "support/SaveStep.h"

#include <atomic>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace
{
    // Shared by every wrapper. armed is read without the lock, so calls made before arm return at
    // once; done lets only the first matching call stop.
    struct Stop
    {
        std::mutex mutex;
        std::atomic<bool> armed { false };
        bool done = false;
        std::string fileName, step, stoppedFile;
    };

    Stop& stop()
    {
        // A function-local static is built on first use, so a wrapper called during another
        // object's static initialisation still finds it.
        static Stop s;
        return s;
    }

    std::string nameOf (const char* path)
    {
        const std::string p (path != nullptr ? path : "");
        const auto slash = p.rfind ('/');
        return slash == std::string::npos ? p : p.substr (slash + 1);
    }

    std::string pathOf (int fd)
    {
        char path[4096];
        // readlink writes no terminating null, so the length builds the string. On failure it
        // returns -1, which gives an empty name that matches no file.
        const auto length = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, sizeof (path));
        return length > 0 ? std::string (path, (size_t) length) : std::string();
    }

    /** The staged copy of a file is a hidden sibling: ".<name>.part", or with a number. */
    bool isStagedCopyOf (const std::string& name, const std::string& fileName)
    {
        // For fileName "a.xml", the name ".a.xml.part" has 11 characters, more than 6, starts with
        // '.', holds "a.xml" from index 1 and ends in ".part", so it counts.
        return name.size() > fileName.size() + 1 && name[0] == '.' && name.compare (1, fileName.size(), fileName) == 0
               && name.size() >= 5 && name.compare (name.size() - 5, 5, ".part") == 0;
    }

    template <typename Function>
    Function next (const char* name)
    {
        // RTLD_NEXT skips this object, so the call reaches the C library's definition rather than
        // these wrappers.
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }

    /** Stops here when this is the step, for this file, once. */
    void reached (const char* step, const std::string& name, bool staged)
    {
        auto& s = stop();

        if (! s.armed.load())
            return;

        {
            const std::lock_guard<std::mutex> lock (s.mutex);

            // A staged step matches the hidden sibling copy; every other step matches the exact
            // name.
            if (s.done || s.step != step || ! (staged ? isStagedCopyOf (name, s.fileName) : name == s.fileName))
                return;

            s.done = true;
        }

        // Written whole before the stop: the test reads the process id from it.
        const auto temporary = s.stoppedFile + ".part";

        if (auto* out = ::fopen (temporary.c_str(), "w"))
        {
            ::fprintf (out, "%d", (int) ::getpid());
            ::fclose (out);
            // The next definition of rename is called here, so moving the stopped file into place
            // does not pass through this file's rename wrapper.
            next<int (*) (const char*, const char*)> ("rename") (temporary.c_str(), s.stoppedFile.c_str());
        }

        ::raise (SIGSTOP);
    }

    /** The mode, which follows the flags only when the call makes a file. */
    mode_t modeOf (int flags, va_list args)
    {
        // The open convention passes a mode only with O_CREAT or O_TMPFILE; it is read as an int
        // because variadic arguments are promoted.
        return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t) va_arg (args, int) : 0;
    }

    int openWith (const char* symbol, const char* path, int flags, mode_t mode)
    {
        using Open = int (*) (const char*, int, ...);
        static const auto nextOpen = next<Open> ("open"), nextOpen64 = next<Open> ("open64");

        // Only read-only opens count as the "reading" step.
        if ((flags & O_ACCMODE) == O_RDONLY)
            reached ("reading", nameOf (path), false);

        return (std::string (symbol) == "open64" ? nextOpen64 : nextOpen) (path, flags, mode);
    }
} // namespace

extern "C" int open (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    return openWith ("open", path, flags, mode);
}

extern "C" int open64 (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const auto mode = modeOf (flags, args);
    va_end (args);
    return openWith ("open64", path, flags, mode);
}

extern "C" int fsync (int fd)
{
    static const auto nextFsync = next<int (*) (int)> ("fsync");
    // fsync gets only a descriptor, so the name comes from its path under /proc.
    reached ("staged", nameOf (pathOf (fd).c_str()), true);
    return nextFsync (fd);
}

extern "C" int renameat2 (int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static const auto nextRename = next<int (*) (int, const char*, int, const char*, unsigned int)> ("renameat2");
    reached ("placing", nameOf (to), false);
    const auto result = nextRename (fromFolder, from, toFolder, to, flags);

    // "placed" is reached only after a rename that succeeded.
    if (result == 0)
        reached ("placed", nameOf (to), false);

    return result;
}

// A plain rename puts a copy in place where the file system cannot swap.
extern "C" int rename (const char* from, const char* to)
{
    static const auto nextRename = next<int (*) (const char*, const char*)> ("rename");
    reached ("placing", nameOf (to), false);
    const auto result = nextRename (from, to);

    if (result == 0)
        reached ("placed", nameOf (to), false);

    return result;
}

void SaveStep::stopAt (const juce::String& fileName, const juce::String& step, const juce::File& stoppedFile)
{
    auto& s = stop();
    const std::lock_guard<std::mutex> lock (s.mutex);
    s.fileName = fileName.toStdString();
    s.step = step.toStdString();
    s.stoppedFile = stoppedFile.getFullPathName().toStdString();
}

void SaveStep::arm()
{
    stop().armed = true;
}
