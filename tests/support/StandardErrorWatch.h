#pragma once

#include <juce_core/juce_core.h>

/** Reads what the process writes to its standard error while it lives. A plug-in module carries
    its own copy of JUCE, which reports its assertions there rather than to the test program's
    logger. Everything read is passed on to the real standard error. For the whole process: one
    watch at a time, made and read on the test's thread. It reads nothing in a ThreadSanitizer
    build (see the constructor).
*/
class StandardErrorWatch
{
public:
    StandardErrorWatch();
    ~StandardErrorWatch();

    /** What was written since the last call, also passed on to the real standard error. */
    juce::String takeText();

private:
    juce::TemporaryFile file;
    int savedError = -1;
    juce::int64 readPosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardErrorWatch)
};
