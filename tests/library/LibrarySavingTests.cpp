#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryTesting.h"
#include "support/StoppedLockHolder.h"

namespace
{
    // Far past the second the message thread may wait for the lock, and below any longer wait
    // for a stopped program: only tells an end from a hang.
    constexpr juce::uint32 lastSaveBoundMs = 10000;

    using LibraryBesideAStoppedProgram = LibraryTesting::LoadedLibraryTest;
}

TEST_F (LibraryBesideAStoppedProgram, TheLastSaveWaitsForItABoundedTimeThenWritesWithoutTheLock)
{
    const auto path = userBaseFolder.getChildFile ("Music/own.wav").getFullPathName();
    manager->samplesTree.appendChild (juce::ValueTree ("Sample").setProperty ("path", path, nullptr), nullptr);
    manager->userFolders.add (userBaseFolder.getChildFile ("Music"));

    StoppedLockHolder holder (libraryFolder);
    ASSERT_TRUE (holder.takeAndStop());

    const auto start = juce::Time::getMillisecondCounter();
    manager.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, lastSaveBoundMs);

    const auto samples = ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory).tree;
    EXPECT_EQ (samples.getChild (0)["path"].toString(), path);
    const auto settings = ValueTreeFile::read (LibraryManager::fileFor ("Settings"), "settings").tree;
    EXPECT_EQ (settings.getChildWithName ("PathList").getChild (0)["path"].toString(), userBaseFolder.getChildFile ("Music").getFullPathName());
}
