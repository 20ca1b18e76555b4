#include "core/SharedDataTesting.h"
#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "ui/DisplayWindow.h"
#include "support/StoppedLockHolder.h"

#include <atomic>
#include <optional>
#include <thread>

namespace
{
    // Far past the second the message thread may wait for the lock, and below any longer wait
    // for a stopped program: these only tell an answer from a hang.
    constexpr juce::uint32 answerBoundMs = 10000, lastSaveBoundMs = 10000;

    juce::ValueTree storedUserData() { return ValueTreeFile::read (MySharedData::userDataFile(), "userData", ValueTreeFile::smallFile).tree; }

    /** Another program's own change, saved while this one runs. */
    void saveAnotherProgramsChange()
    {
        auto user = storedUserData();
        user.getOrCreateChildWithName ("VW_Other", nullptr).setProperty ("width", 800, nullptr);
        ASSERT_TRUE (ValueTreeFile::write (MySharedData::userDataFile(), user, ValueTreeFile::smallFile, ValueTreeFile::Excess::leaveOut));
    }

    class UserDataBesideAStoppedProgram : public SharedDataTest
    {
    protected:
        void SetUp() override
        {
            SharedDataTest::SetUp();

            SharedData shared;
            ASSERT_TRUE (shared->saveUserData());
        }
    };
}

TEST_F (UserDataBesideAStoppedProgram, ASaveOnTheMessageThreadAnswersAtOnceAndReachesTheFileOnceTheLockIsFree)
{
    struct Case
    {
        const char* what;
        bool killed, fileBlocked;
    };

    // A folder where the file belongs fails the write once the lock is free, as a full disk does.
    const Case cases[] {
        { "the stopped program is killed", true, false },
        { "the stopped program goes on and lets go", false, false },
        { "the write fails once the lock is free", false, true },
    };

    for (const auto& c : cases)
    {
        SharedData shared;
        StoppedLockHolder holder (settingsFolder);
        ASSERT_TRUE (holder.takeAndStop()) << c.what;

        // A profile edit, then a second one while the first still waits for the lock.
        const auto edit = juce::String ("edited while ") + c.what;

        for (auto key : { "user_name", "userHeadline" })
        {
            shared->userData.setProperty (key, edit, nullptr);
            const auto start = juce::Time::getMillisecondCounter();
            EXPECT_TRUE (shared->saveUserData()) << c.what << ": taken, to be written once the lock is free";
            EXPECT_LT (juce::Time::getMillisecondCounter() - start, answerBoundMs) << c.what << ": " << key;
        }

        // Past two retries.
        pumpMessagesFor (2 * MySharedData::userDataSaveRetryMilliseconds + 500);
        EXPECT_NE (storedUserData()["user_name"], edit) << c.what << ": nothing is written while another program holds the lock";

        const auto file = MySharedData::userDataFile();

        if (c.fileBlocked)
        {
            ASSERT_TRUE (file.deleteFile());
            ASSERT_TRUE (file.getChildFile ("inside").create());
        }

        const auto noticesBefore = DisplayWindow::getNumShown();
        ASSERT_TRUE (c.killed ? holder.kill() : holder.continueAndRelease()) << c.what;

        if (c.fileBlocked)
        {
            // Told once, when the retry fails; the edit stays for a later save.
            EXPECT_TRUE (pumpMessagesUntil ([&] { return DisplayWindow::getNumShown() > noticesBefore; })) << c.what;
            pumpMessagesFor (2 * MySharedData::userDataSaveRetryMilliseconds + 500);
            EXPECT_EQ (DisplayWindow::getShownSince (noticesBefore).joinIntoString (" | "), MySharedData::userDataNotSavedNotice);
            EXPECT_EQ (shared->userData["userHeadline"].toString(), edit);
            ASSERT_TRUE (file.deleteRecursively());
            continue;
        }

        EXPECT_TRUE (pumpMessagesUntil ([&] { return storedUserData()["userHeadline"] == edit; })) << c.what;
        EXPECT_EQ (storedUserData()["user_name"], edit) << c.what;
    }
}

TEST_F (UserDataBesideAStoppedProgram, TheLastSaveWaitsForAStoppedProgramABoundedTimeThenMergesWithoutTheLock)
{
    std::optional<SharedData> shared;
    shared.emplace();
    ASSERT_NO_FATAL_FAILURE (saveAnotherProgramsChange());

    StoppedLockHolder holder (settingsFolder);
    ASSERT_TRUE (holder.takeAndStop());

    // A profile edit that waits for the lock, then changes that only the last save writes (the
    // colours, the editor's size, a sign-in or sign-out).
    (*shared)->userData.setProperty ("user_name", "edited", nullptr);
    EXPECT_TRUE ((*shared)->saveUserData());
    (*shared)->getProductSettings().setProperty ("UIcolor", "ff102030", nullptr);
    (*shared)->saveEditorSize ("VW Padmira", { 0, 0, 900, 700 });

    // The last holder goes on the message thread, as the standalone program's window and a
    // host's last plug-in go.
    const auto start = juce::Time::getMillisecondCounter();
    shared.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, lastSaveBoundMs);

    const auto user = storedUserData();
    EXPECT_EQ (user["user_name"], "edited");
    EXPECT_EQ (user.getChildWithName ("Padmira")["UIcolor"], "ff102030");
    EXPECT_EQ ((int) user.getChildWithName ("VWPadmira")["width"], 900);
    EXPECT_EQ (user.getChildWithName ("VW_Other")["width"].toString(), "800") << "the other program's change is kept";
}

TEST_F (UserDataBesideAStoppedProgram, AHostThreadThatEndsTheLastInstanceWaitsAboutASecondInAllForLocksOthersHoldAndLosesNothing)
{
    // A host releases the plug-in on a thread of its own, while another program is stopped holding
    // the saving locks of the library, the user data and the settings file.
    std::optional<SharedData> shared;
    shared.emplace();
    auto& library = (*shared)->getLibraryManager();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! library.isLoading(); }));

    const auto music = userBaseFolder.getChildFile ("Music");
    ASSERT_TRUE (music.createDirectory());
    library.userFolders.add (music);
    (*shared)->userData.setProperty ("user_name", "edited on the host's thread", nullptr);
    (*shared)->settingsFile->setValue ("fromTheHost", "kept");

    StoppedLockHolder libraryHolder (libraryFolder), userDataHolder (settingsFolder),
        settingsHolder (MySharedData::settingsFileLocation().getParentDirectory());

    for (auto* holder : { &libraryHolder, &userDataHolder, &settingsHolder })
        ASSERT_TRUE (holder->takeAndStop());

    std::atomic<bool> ended { false };
    const auto start = juce::Time::getMillisecondCounter();
    std::thread host ([&] {
        shared.reset();
        ended = true;
    });

    const auto endedInTime = pumpMessagesUntil ([&] { return ended.load(); }, 60000);
    const auto elapsed = juce::Time::getMillisecondCounter() - start;
    host.join();
    ASSERT_TRUE (endedInTime);

    // A second in all for the locks, and the saves of small files: far from a wait per lock.
    EXPECT_LT (elapsed, 5000u);

    for (auto* holder : { &libraryHolder, &userDataHolder, &settingsHolder })
        ASSERT_TRUE (holder->continueAndRelease());

    EXPECT_EQ (storedUserData()["user_name"], "edited on the host's thread");
    EXPECT_EQ (SettingsFile (MySharedData::settingsFileLocation(), -1).getValue ("fromTheHost"), "kept");
    const auto settings = ValueTreeFile::read (LibraryManager::fileFor ("Settings"), "settings").tree;
    EXPECT_EQ (settings.getChildWithName ("PathList").getChild (0)["path"].toString(), music.getFullPathName());
}
