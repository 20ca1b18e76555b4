#pragma once

#include <juce_core/juce_core.h>

/** Opens an address in the user's browser, or a file with the program the system gives it.
    Everything that leaves the program for the browser or the system's shell goes through the
    current launcher, so that tests can put a recorder in its place and no test ever starts a
    browser or runs a program.

    Message thread; installing a launcher is meant for the start and end of a test.
*/
class Launcher
{
public:
    virtual ~Launcher() = default;

    /** Opens a web address in the default browser; returns whether the system's opener says it
        did (an address that is not http or https is refused). Waits a few seconds at most. */
    virtual bool openInBrowser (const juce::URL& address) = 0;

    /** Opens a file as a document, without arguments; returns whether the system's opener says
        it did. Waits a few seconds at most. */
    virtual bool openDocument (const juce::File& document) = 0;

    /** The launcher in use: an installed one, else the system's. */
    static Launcher& current();

    /** Makes launcher the current one (nullptr restores the system's); returns the previous one. */
    static Launcher* install (Launcher* launcher);
};
