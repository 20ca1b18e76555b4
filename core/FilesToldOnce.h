#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <unordered_set>

/** The files a notice has named for a fault that every save repeats, so that the user hears of
    it once, and again only after the file was once written without it. Any thread.
*/
class FilesToldOnce
{
public:
    /** Whether a fault of this file is news: true the first time it is at fault, false while it
        stays so; a file written without the fault is forgotten. */
    bool isNews (const juce::File& file, bool atFault);

private:
    std::mutex lock;
    std::unordered_set<juce::String> told;
};
