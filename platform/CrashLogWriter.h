#pragma once

#include <juce_core/juce_core.h>

/** Writes the crash log from the crash handler, which on Linux runs inside a signal handler on
    the crashing thread. Nothing there may allocate or wait for a lock the crash may hold (a
    crash inside malloc would otherwise hang the program instead of ending it), so the back-trace
    is taken with backtrace(), resolved by backtrace_symbols_fd() into a memory file, and written
    with plain system calls to a hidden sibling that is then renamed over the log.

    prepare() runs on any thread before a crash; writeBacktrace() and writeText() are safe inside
    a signal handler. One write runs at a time; a second one at the same moment writes nothing.
*/
class CrashLogWriter
{
public:
    /** Remembers where the log goes and loads what back-traces need. The first call decides the
        file; later calls change nothing.
    */
    static void prepare (const juce::File& logFile);

    /** Writes the calling thread's back-trace over the log; false when nothing was written. */
    static bool writeBacktrace() noexcept;

    /** Writes text, trimmed and with CR LF line ends, over the log; text that is empty once
        trimmed leaves the log as it was. Returns whether a log was written.
    */
    static bool writeText (const char* text, size_t numBytes) noexcept;
};
