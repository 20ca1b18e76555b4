#include "support/Snapshots.h"

#include <gtest/gtest.h>

juce::Image writeSnapshot (const juce::Image& image, const juce::String& fileName)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PADMIRA_SNAPSHOT_FOLDER", {});
    const auto folder = path.isNotEmpty() ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    const auto file = folder.getChildFile (fileName);

    if (! folder.createDirectory() || ! file.deleteFile())
    {
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return {};
    }

    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        {
            ADD_FAILURE() << "cannot write " << file.getFullPathName();
            return {};
        }
    }

    const auto readBack = juce::ImageFileFormat::loadFrom (file);

    if (! readBack.isValid())
        ADD_FAILURE() << "cannot read back " << file.getFullPathName();

    return readBack;
}
