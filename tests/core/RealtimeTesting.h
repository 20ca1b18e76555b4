#pragma once

#include "support/AllocationCounter.h"

#include <functional>
#include <thread>

struct AudioThreadCounts
{
    size_t allocations = 0, locks = 0;
};

/** Runs the work on a thread of its own, as the audio thread would, and counts its heap
    allocations and blocking lock acquisitions.
*/
inline AudioThreadCounts countedOnAudioThread (const std::function<void()>& work)
{
    AudioThreadCounts counts;
    std::thread audio ([&] {
        AllocationCounter counter;
        work();
        counts = { counter.getCount(), counter.getLockCount() };
    });
    audio.join();
    return counts;
}
