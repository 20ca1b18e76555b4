/*
 * Checks the fixed folder constants against the temporary home the tests run in. The home must be
 * a fresh, empty directory, and the user base folder must sit under its configuration folder. Each
 * sub-folder must carry its fixed name beneath that base, and merely naming the folders must not
 * create them on disk.
 */
#include "core/FolderLayout.h"

#include <gtest/gtest.h>

namespace
{
    // Reads HOME directly, falling back to an empty path when it is unset, so every expectation
    // here is relative to that variable.
    juce::File home()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    }
}

TEST (FolderLayout, TestsRunWithAFreshTemporaryHome)
{
    EXPECT_TRUE (home().getFileName().startsWith ("padmira-home"));
    EXPECT_TRUE (home().isDirectory());
    EXPECT_EQ (home().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (FolderLayout, UserBaseFolderLiesInTheUsersConfigurationFolder)
{
    EXPECT_EQ (userBaseFolder, home().getChildFile (".config/Application Support/Varnwell Software"));
    EXPECT_EQ (commonBaseFolder.getFileName(), "Varnwell Software");
    EXPECT_EQ (commonBaseFolder.getParentDirectory().getFileName(), "Application Support");
    // The common base shares the last two path names with the user base but must be a different
    // location.
    EXPECT_NE (commonBaseFolder, userBaseFolder);
}

TEST (FolderLayout, SubFoldersHaveTheirFixedNames)
{
    // Each pair is a constant and its expected path built from userBaseFolder; media is the only
    // one nested a level deeper, inside Downloads.
    const std::vector<std::pair<juce::File, juce::File>> cases {
        { downloadsFolder, userBaseFolder.getChildFile ("Downloads") },
        { mediaFolder, userBaseFolder.getChildFile ("Downloads").getChildFile ("media") },
        { settingsFolder, userBaseFolder.getChildFile ("Settings") },
        { midiMapsFolder, userBaseFolder.getChildFile ("Midi Maps") },
        { updatesFolder, userBaseFolder.getChildFile ("Updates") },
        { libraryFolder, userBaseFolder.getChildFile ("Library") },
        { presetsFolder, userBaseFolder.getChildFile ("Presets") },
    };

    for (auto& [actual, expected] : cases)
        EXPECT_EQ (actual, expected) << actual.getFullPathName();

    // Compares the spelled-out path string as well, pinning the exact names and separators rather
    // than only File equality.
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira").getFullPathName(),
               home().getFullPathName() + "/.config/Application Support/Varnwell Software/Presets/VW Padmira");
}

TEST (FolderLayout, DefiningTheFoldersCreatesNothingOnDisk)
{
    // In the empty home none of these may exist, so constructing the constants must not touch the
    // disk.
    for (auto& folder : { userBaseFolder, downloadsFolder, mediaFolder, settingsFolder, midiMapsFolder,
                          updatesFolder, libraryFolder, presetsFolder })
        EXPECT_FALSE (folder.exists()) << folder.getFullPathName();
}
