#include "core/ProcessorLifetime.h"

#include <chrono>

ProcessorLifetime::ProcessorLifetime() : cell (std::make_shared<Cell>())
{
}

ProcessorLifetime::Use::Use (std::recursive_timed_mutex& mutex) : lock (mutex)
{
}

ProcessorLifetime::Use ProcessorLifetime::use() const
{
    Use use (cell->mutex);
    use.alive = cell->alive.load();
    return use;
}

bool ProcessorLifetime::isAlive() const
{
    return cell->alive.load();
}

bool ProcessorLifetime::end (int boundMilliseconds) const
{
    std::unique_lock<std::recursive_timed_mutex> lock (cell->mutex, std::defer_lock);
    const auto inTime = lock.try_lock_for (std::chrono::milliseconds (boundMilliseconds));
    cell->alive = false;
    return inTime;
}

void ProcessorLifetime::keep (std::shared_ptr<void> things) const
{
    const std::lock_guard<std::mutex> lock (cell->keptLock);
    cell->kept.push_back (std::move (things));
}

void ProcessorLifetime::releaseKept() const
{
    std::vector<std::shared_ptr<void>> released;

    {
        const std::lock_guard<std::mutex> lock (cell->keptLock);
        released.swap (cell->kept);
    }
}
