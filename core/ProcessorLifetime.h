#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

/** Whether a processor still exists, for the editor and the parts it made for the processor,
    which a host may keep after deleting the processor. Copies share one cell.

    The processor's destructor ends the lifetime while the processor is still whole. A use on the
    message thread checks it and keeps the processor whole while it lasts: end() waits for a use
    under way, so no use that found the processor there meets it half destroyed. A use never
    waits for anything but another use's end or end() itself.

    A processor that could not tell its editor (MessageThread::Hold timed out) hands the editor
    what the editor's parts still point at (keep); the editor lets go of it (releaseKept) once
    those parts have gone.

    Threads: use() and releaseKept() on the message thread; end() and keep() on whichever thread
    deletes the processor. keptLock, held only around a swap or a push, guards what is kept.
*/
class ProcessorLifetime
{
public:
    ProcessorLifetime();

    /** A use of the processor: true while it exists, which it does until the use ends. */
    class Use
    {
    public:
        explicit operator bool() const noexcept { return alive; }

    private:
        friend class ProcessorLifetime;
        explicit Use (std::recursive_mutex& mutex);

        std::unique_lock<std::recursive_mutex> lock;
        bool alive = false;
    };

    Use use() const;
    bool isAlive() const;

    /** No use begins from now on. Waits within the bound for a use under way; a use that lasts
        longer is a message thread stuck inside the processor, which no wait of ours would free,
        so the lifetime ends anyway rather than hang the thread that deletes. Returns whether the
        wait ended in time. */
    bool end (int boundMilliseconds) const;

    /** Keeps things until releaseKept. */
    void keep (std::shared_ptr<void> things) const;
    void releaseKept() const;

private:
    struct Cell
    {
        std::recursive_mutex mutex;
        std::atomic<bool> alive { true };
        std::mutex keptLock;
        std::vector<std::shared_ptr<void>> kept;
    };

    std::shared_ptr<Cell> cell;
};
