/*
 * Replaces the C library's fsync for the whole program with one that notes each synced path, may
 * block a matching sync, and then passes the call on to the next fsync the dynamic linker finds.
 * All state lives in one function-local WatchState under its mutex, and the watch object holds
 * none of it. The watch's methods and every thread's fsync meet only there: a held sync waits on
 * the condition variable until release() clears holding.
 */
#include "support/DiskSyncWatch.h"

#include "support/MessagePump.h"

#include <condition_variable>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace
{
    // The watch's state, under mutex: syncs come from any thread.
    struct WatchState
    {
        std::mutex mutex;
        std::condition_variable released;
        bool watching = false, holding = false;
        int heldNow = 0;
        juce::String pathPart;
        juce::StringArray synced;
    };

    WatchState& state()
    {
        static WatchState s;
        return s;
    }

    juce::String pathOf (int fd)
    {
        char path[4096];
        // The path comes from the descriptor's /proc/self/fd link, which readlink does not end
        // with a NUL, hence the explicit length; a failure gives an empty path.
        const auto length = ::readlink (("/proc/self/fd/" + std::to_string (fd)).c_str(), path, sizeof (path));
        return length > 0 ? juce::String::fromUTF8 (path, (int) length) : juce::String();
    }
} // namespace

extern "C" int fsync (int fd)
{
    using Fsync = int (*) (int);
    // RTLD_NEXT finds the fsync that this definition hides; it is looked up once, on the first
    // call.
    static const auto next = reinterpret_cast<Fsync> (dlsym (RTLD_NEXT, "fsync"));

    auto& s = state();
    std::unique_lock<std::mutex> lock (s.mutex);

    if (s.watching)
    {
        const auto path = pathOf (fd);
        s.synced.add (path);

        if (s.holding && path.contains (s.pathPart))
        {
            ++s.heldNow;
            // heldNow counts the syncs waiting here so that waitUntilHeld can see one; the wait
            // releases the mutex while it blocks.
            s.released.wait (lock, [&s] { return ! s.holding; });
            --s.heldNow;
        }
    }

    // The lock is dropped before the real fsync, so a slow disk does not stall other threads'
    // syncs or the watch's methods.
    lock.unlock();
    return next (fd);
}

DiskSyncWatch::DiskSyncWatch()
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.mutex);
    jassert (! s.watching);
    s.watching = true;
    s.synced.clear();
}

DiskSyncWatch::~DiskSyncWatch()
{
    release();
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.mutex);
    s.watching = false;
}

void DiskSyncWatch::hold (const juce::String& pathPart)
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.mutex);
    s.holding = true;
    s.pathPart = pathPart;
}

bool DiskSyncWatch::waitUntilHeld (int boundMilliseconds)
{
    auto& s = state();
    return pumpMessagesUntil ([&s] {
        const std::lock_guard<std::mutex> lock (s.mutex);
        return s.heldNow > 0;
    },
                              boundMilliseconds);
}

void DiskSyncWatch::release()
{
    auto& s = state();
    {
        const std::lock_guard<std::mutex> lock (s.mutex);
        s.holding = false;
    }
    s.released.notify_all();
}

juce::StringArray DiskSyncWatch::getSyncedPaths() const
{
    auto& s = state();
    const std::lock_guard<std::mutex> lock (s.mutex);
    return s.synced;
}
