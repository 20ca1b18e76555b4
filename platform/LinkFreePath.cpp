/*
 * Climbs from the file toward the folder and fails at the first symbolic link.
 */
#include "platform/LinkFreePath.h"

bool LinkFreePath::holds (const juce::File& folder, const juce::File& file)
{
    // The loop stops below the folder, so the folder itself is never tested.
    for (auto f = file; f != juce::File() && f.isAChildOf (folder); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return false;

    return true;
}
