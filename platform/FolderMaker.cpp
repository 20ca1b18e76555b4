#include "platform/FolderMaker.h"

bool FolderMaker::make (const juce::File& folder)
{
    juce::Array<juce::File> missing;

    for (auto level = folder; ! level.isDirectory(); level = level.getParentDirectory())
    {
        // At the root with nothing there: no folder can be made.
        if (level == juce::File() || level.getParentDirectory() == level)
            return false;

        missing.insert (0, level);
    }

    // Top down: each level's parent is there when it is made, so JUCE makes that level alone.
    for (const auto& level : missing)
        if (! level.createDirectory().wasOk() && ! level.isDirectory())
            return false;

    return true;
}
