#include "support/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A fixture that cannot isolate itself in a temporary HOME stops the program with a message,
// and wipes nothing; even a HOME inside the temporary one is not taken for it.
TEST (UserFoldersDeathTest, WipingOutsideATemporaryHomeStopsLoudlyAndDeletesNothing)
{
    ASSERT_TRUE (inTemporaryHome()) << "run through tests/support/run-test";

    const auto elsewhere = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("another-home");
    const auto kept = elsewhere.getChildFile (".config/kept.txt");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory() && kept.replaceWithText ("kept"));

    for (const auto& home : { elsewhere.getFullPathName(), juce::String ("/nonexistent/padmira-home-lookalike") })
    {
        EXPECT_DEATH (
            {
                setenv ("HOME", home.toRawUTF8(), 1);
                wipeUserFolders();
            },
            "not a temporary test home")
            << home;
    }

    EXPECT_EQ (kept.loadFileAsString(), "kept");
    elsewhere.deleteRecursively();
}
