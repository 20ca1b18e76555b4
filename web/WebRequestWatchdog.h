#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <vector>

/** Cancels web streams that have run past their deadline or whose owner wants them to stop.

    JUCE's curl streams enforce their time-out only against silence, so a server that trickles
    or stalls after its headers could hold a thread for ever, and a thread that is asked to exit
    cannot interrupt a connection attempt on its own. This thread looks at every registered
    stream every 20 ms and cancels the ones that must end; the blocked read then returns.

    Held through juce::SharedResourcePointer by each open WebRequest, so the thread exists only
    while requests do. register/unregister/setDeadline are called by the requesting threads; the
    entry lock guards the entries and is held while a stream is cancelled, so an entry's stream is
    never cancelled after it was unregistered.
*/
class WebRequestWatchdog : private juce::Thread
{
public:
    WebRequestWatchdog();
    ~WebRequestWatchdog() override;

    /** Watches a stream until unregistered. shouldAbort is polled on the watchdog thread. */
    void registerStream (juce::WebInputStream& stream, std::function<bool()> shouldAbort);
    void unregisterStream (juce::WebInputStream& stream);

    /** Sets when the stream is cancelled: a millisecond-counter value, or 0 for never. */
    void setDeadline (juce::WebInputStream& stream, juce::uint32 deadline);

private:
    struct Entry
    {
        juce::WebInputStream* stream = nullptr;
        std::function<bool()> shouldAbort;
        juce::uint32 deadline = 0;
        bool cancelled = false;
    };

    void run() override;
    void cancelOverdueStreams();

    juce::CriticalSection entryLock;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebRequestWatchdog)
};
