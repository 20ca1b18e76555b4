#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <sys/resource.h>

/** Makes every mapping beyond a margin over what the process maps now fail, until destroyed:
    the process's address-space limit (RLIMIT_AS), so that a reader that allocates what a
    header claims fails at once instead of taking gigabytes. Holds for the whole process: only
    for tests whose other threads are idle meanwhile.
*/
class MemoryLimit
{
public:
    explicit MemoryLimit (size_t marginBytes)
    {
        const auto mapped = mappedBytes();
        active = mapped > 0 && getrlimit (RLIMIT_AS, &previous) == 0;

        if (! active)
            return;

        auto limited = previous;
        limited.rlim_cur = (rlim_t) (mapped + marginBytes);

        if (previous.rlim_cur != RLIM_INFINITY && limited.rlim_cur > previous.rlim_cur)
            limited.rlim_cur = previous.rlim_cur;

        setrlimit (RLIMIT_AS, &limited);
    }

    ~MemoryLimit()
    {
        if (active)
            setrlimit (RLIMIT_AS, &previous);
    }

    MemoryLimit (const MemoryLimit&) = delete;
    MemoryLimit& operator= (const MemoryLimit&) = delete;

    /** A gigabyte: far beyond what any file of these tests needs, far below what the faults take. */
    static constexpr size_t oneGigabyte = size_t (1) << 30;

private:
    // The process's whole mapped size, as the limit counts it (VmSize, in kB).
    static size_t mappedBytes()
    {
        std::ifstream status ("/proc/self/status");
        std::string key;

        while (status >> key)
        {
            if (key == "VmSize:")
            {
                size_t kilobytes = 0;
                status >> kilobytes;
                return kilobytes * 1024;
            }

            status.ignore (1 << 16, '\n');
        }

        return 0;
    }

    bool active = false;
    rlimit previous {};
};
