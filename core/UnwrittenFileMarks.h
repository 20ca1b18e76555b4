#pragma once

#include <juce_core/juce_core.h>

/** The program's own files that could not be written as it ended (a full disk): each keeps its
    older version and gets an empty mark beside it, named after it with suffix. A mark needs no
    room for data, so a disk too full for the file still takes it, and the next start tells the
    user once which files those were.

    Pure functions; any thread. Notices go through the message thread, so a worker that ends or
    makes the program's objects never waits for it.
*/
struct UnwrittenFileMarks
{
    static constexpr const char* suffix = ".unsaved";

    /** Comes before the names of the files that were not written. */
    static constexpr const char* notice = "Not Saved When Last Closed: ";

    /** Marks each file; the ones that cannot be marked either are told now. */
    static void mark (const juce::Array<juce::File>& files);

    /** Tells once of the files among these that were marked, and removes their marks. */
    static void tellMarked (const juce::Array<juce::File>& files);

    static juce::File markOf (const juce::File& file);
};
