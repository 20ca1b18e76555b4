#pragma once

#include <juce_core/juce_core.h>

/** Asks the framework's global string pool whether it holds a text, without entering it: making
    an identifier to ask would enter every text asked about, and an entry nothing holds stays
    until the pool collects, which removes entries one by one from one sorted array under the
    lock that every thread's identifiers take.

    Any thread: it takes the pool's own lock.
*/
struct StringPoolLookup
{
    /** The pool's entry for the UTF-8 text (which holds it while the result lives), or an empty
        string when the pool holds none. */
    static juce::String find (const char* utf8);
};
