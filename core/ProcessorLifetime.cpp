#include "core/ProcessorLifetime.h"

#include <chrono>
#include <thread>

ProcessorLifetime::ProcessorLifetime() : cell (std::make_shared<Cell>())
{
}

ProcessorLifetime::Use::Use (std::recursive_mutex& mutex) : lock (mutex)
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
    // Tried rather than waited for with a time-out: a use is short, and the sanitizers follow
    // try_lock, which a timed wait on the monotonic clock bypasses.
    std::unique_lock<std::recursive_mutex> lock (cell->mutex, std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (boundMilliseconds);

    while (! lock.try_lock() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    cell->alive = false;
    return lock.owns_lock();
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
