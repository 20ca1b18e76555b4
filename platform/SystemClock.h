#pragma once

#include <juce_core/juce_core.h>

/** The time since the computer started and the time of day, read through one replaceable clock
    so that tests can set them. The product uses JUCE's millisecond counter and the system's time;
    a test installs its own clock for the length of a test.

    Any thread may read the clock; installing one is meant for the start and end of a test.
*/
class SystemClock
{
public:
    virtual ~SystemClock() = default;

    /** Milliseconds since the computer started, wrapping as JUCE's counter does. */
    virtual juce::uint32 millisecondsSinceStart() const = 0;

    /** The current date and time, against which the ages of files are measured. */
    virtual juce::Time currentTime() const { return juce::Time::getCurrentTime(); }

    /** The clock in use: an installed one, else the system's. */
    static const SystemClock& current();

    /** Makes clock the current one (nullptr restores the system's); returns the previous one. */
    static const SystemClock* install (const SystemClock* clock);
};
