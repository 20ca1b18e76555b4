#pragma once

#include <juce_core/juce_core.h>

/** Watches the calling program's disk syncs (fsync) while it lives: it notes the path of every
    file or folder synced, and can hold the syncs of paths that contain a given text until it is
    released, so that a test can look at what other threads do while a write waits for the disk.

    The program that links DiskSyncWatch.cpp gets an fsync that passes every call on to the C
    library's once the watch lets it; with no watch alive it only passes calls on. One watch at a
    time; its functions are called on the test's thread, the syncs come from any thread.
*/
class DiskSyncWatch
{
public:
    DiskSyncWatch();

    /** Releases any sync still held. */
    ~DiskSyncWatch();

    /** From now on, syncs of a path that contains this text wait until release(). */
    void hold (const juce::String& pathPart);

    /** Runs the message loop until a sync is being held, or the bound has passed; whether one is. */
    bool waitUntilHeld (int boundMilliseconds = 10000);

    /** Lets the held syncs go on, and holds no more. */
    void release();

    /** The paths synced so far, in order. */
    juce::StringArray getSyncedPaths() const;

    JUCE_DECLARE_NON_COPYABLE (DiskSyncWatch)
};
