/*
 * Records, under a lock and keyed by full path, which files' repeated faults were already
 * reported.
 */
#include "core/FilesToldOnce.h"

bool FilesToldOnce::isNews (const juce::File& file, bool atFault)
{
    const std::scoped_lock sl (lock);

    if (atFault)
        return told.insert (file.getFullPathName()).second;

    told.erase (file.getFullPathName());
    return false;
}
