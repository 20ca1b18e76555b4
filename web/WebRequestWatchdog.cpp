/*
 * A background thread cancels registered juce::WebInputStreams once their deadline passes or their
 * shouldAbort callback returns true. Requesting threads register, set deadlines and unregister
 * under entryLock; the watchdog thread checks every entry about every 20 ms under the same lock.
 * Each stream is cancelled at most once.
 */
#include "web/WebRequestWatchdog.h"

#include <algorithm>

WebRequestWatchdog::WebRequestWatchdog() : juce::Thread ("Web watchdog")
{
    startThread();
}

WebRequestWatchdog::~WebRequestWatchdog()
{
    // The loop waits at most 20 ms between checks, so it normally ends well within the 2000 ms
    // given.
    stopThread (2000);
}

void WebRequestWatchdog::registerStream (juce::WebInputStream& stream, std::function<bool()> shouldAbort)
{
    const juce::ScopedLock sl (entryLock);
    // A new entry has a deadline of 0, so it is cancelled only through shouldAbort until
    // setDeadline is called.
    entries.push_back ({ &stream, std::move (shouldAbort), 0, false });
}

void WebRequestWatchdog::unregisterStream (juce::WebInputStream& stream)
{
    const juce::ScopedLock sl (entryLock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.stream == &stream; }),
                   entries.end());
}

void WebRequestWatchdog::setDeadline (juce::WebInputStream& stream, juce::uint32 deadline)
{
    const juce::ScopedLock sl (entryLock);

    for (auto& e : entries)
        if (e.stream == &stream)
            e.deadline = deadline;
}

void WebRequestWatchdog::run()
{
    while (! threadShouldExit())
    {
        cancelOverdueStreams();
        wait (20);
    }
}

void WebRequestWatchdog::cancelOverdueStreams()
{
    const juce::ScopedLock sl (entryLock);
    const auto now = juce::Time::getMillisecondCounter();

    for (auto& e : entries)
    {
        if (e.cancelled)
            continue;

        // Unsigned difference, so a deadline keeps working across the counter's wrap-around.
        const auto overdue = e.deadline != 0 && static_cast<juce::int32> (now - e.deadline) >= 0;

        if (overdue || (e.shouldAbort != nullptr && e.shouldAbort()))
        {
            // Marked first, so the next pass skips this stream instead of cancelling it again.
            e.cancelled = true;
            e.stream->cancel();
        }
    }
}
