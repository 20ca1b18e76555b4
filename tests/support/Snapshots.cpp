#include "support/Snapshots.h"

#include <gtest/gtest.h>

juce::Image writeSnapshot (const juce::Image& image, const juce::String& fileName)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PADMIRA_SNAPSHOT_FOLDER", {});
    const auto folder = path.isNotEmpty() ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    const auto file = folder.getChildFile (fileName);

    // Written beside the file and renamed over it: a run of the same program elsewhere (a
    // developer's beside the suite's) never reads a picture that is half written.
    juce::TemporaryFile temporary (file);
    auto written = folder.createDirectory().wasOk();

    if (written)
    {
        juce::FileOutputStream out (temporary.getFile());
        written = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    if (! written || ! temporary.overwriteTargetFileWithTemporary())
    {
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return {};
    }

    const auto readBack = juce::ImageFileFormat::loadFrom (file);

    if (! readBack.isValid())
        ADD_FAILURE() << "cannot read back " << file.getFullPathName();

    return readBack;
}
