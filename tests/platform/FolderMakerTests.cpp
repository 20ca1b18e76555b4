/*
 * Tests FolderMaker::make, which makes a folder with any missing levels and reports success. In
 * each of 200 rounds, eight threads start together on one eight-level path and every call must
 * succeed. A path that meets a regular file at one of its levels must be refused, and the file
 * must be left alone. The fixture removes its base folder before and after each test.
 */
#include "platform/FolderMaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    class FolderMakerTest : public testing::Test
    {
    protected:
        void SetUp() override { base.deleteRecursively(); }
        void TearDown() override { base.deleteRecursively(); }

        const juce::File base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("padmira-folder-maker");
    };
} // namespace

TEST_F (FolderMakerTest, ThreadsMakingOneDeepFolderAtOnceAllFindItMade)
{
    constexpr int numThreads = 8, rounds = 200;

    for (int round = 0; round < rounds; ++round)
    {
        const auto folder = base.getChildFile ("round " + juce::String (round) + "/a/b/c/d/e/f/g/h");
        std::atomic<int> waiting { numThreads }, failed { 0 };
        std::vector<std::thread> makers;

        for (int i = 0; i < numThreads; ++i)
            makers.emplace_back ([&] {
                // All start at once, so that they race for the same levels.
                for (--waiting; waiting.load() > 0;)
                    std::this_thread::yield();

                if (! FolderMaker::make (folder))
                    ++failed;
            });

        for (auto& maker : makers)
            maker.join();

        ASSERT_EQ (failed.load(), 0) << "in round " << round;
        ASSERT_TRUE (folder.isDirectory());
    }
}

TEST_F (FolderMakerTest, AFolderIsNotMadeWhereAFileStandsAtOneOfItsLevels)
{
    ASSERT_TRUE (base.createDirectory());
    ASSERT_TRUE (base.getChildFile ("file").replaceWithText ("not a folder"));

    EXPECT_TRUE (FolderMaker::make (base));
    EXPECT_FALSE (FolderMaker::make (base.getChildFile ("file")));
    // A path below a file fails too, and the file itself stays a file.
    EXPECT_FALSE (FolderMaker::make (base.getChildFile ("file/below")));
    EXPECT_TRUE (base.getChildFile ("file").existsAsFile());
}
