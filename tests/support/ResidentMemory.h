#pragma once

#include <fstream>
#include <string>

/** The process's resident size now ("VmRSS:"), or its peak ("VmHWM:") since resetPeakMemory,
    in MB; for benchmarks that report what a step costs in memory. */
inline double residentMegabytes (const char* key)
{
    std::ifstream status ("/proc/self/status");
    std::string word;

    while (status >> word)
    {
        if (word == key)
        {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }

    return 0;
}

inline void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}
