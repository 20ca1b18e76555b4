#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "library/LibraryTesting.h"
#include "support/MessagePump.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int numStored = 40, peerBoundMs = 240000;

    juce::File storedFile (int i) { return downloadsFolder.getChildFile ("stored " + juce::String (i) + ".wav"); }

    /** A second program on this library (tests/library/LibraryPeer.cpp). */
    class Peer
    {
    public:
        Peer (const juce::String& name, int firstDeleted, int numDeleted, const juce::File& goFile)
            : ready (userBaseFolder.getChildFile (name + ".ready"))
        {
            started = process.start (juce::StringArray { PADMIRA_LIBRARY_PEER, name, juce::String (firstDeleted), juce::String (numDeleted),
                                                         ready.getFullPathName(), goFile.getFullPathName() },
                                     0);
        }

        ~Peer()
        {
            if (process.isRunning())
                process.kill();
        }

        bool isReady() const { return ready.exists(); }
        bool hasStarted() const { return started; }
        bool endsWell() { return process.waitForProcessToFinish (peerBoundMs) && process.getExitCode() == 0; }

    private:
        juce::File ready;
        juce::ChildProcess process;
        bool started = false;
    };

    /** Waits with a bound, without the message loop: the work is in other processes. */
    bool becomesTrue (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) peerBoundMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    class LibraryOfTwoPrograms : public testing::Test
    {
    protected:
        void SetUp() override
        {
            wipeUserFolders();

            // The library as both programs find it: downloads of earlier runs.
            auto library = LibraryTesting::loadedLibrary();

            for (int i = 0; i < numStored; ++i)
                library->addAudioFile (LibraryTesting::writeWav (storedFile (i), 8000, 800).getFullPathName(), false);

            ASSERT_EQ (library->samplesTree.getNumChildren(), numStored);
        }

        void TearDown() override { wipeUserFolders(); }

        static juce::StringArray pathsIn (const juce::ValueTree& samples)
        {
            juce::StringArray paths;

            for (const auto& entry : samples)
                paths.add (entry["path"].toString());

            return paths;
        }
    };
}

TEST_F (LibraryOfTwoPrograms, EachSavesAtOnceAndNothingEitherAddedBoughtOrDeletedIsLost)
{
    // Each round, two programs load the library, each adds its own files, buys some and deletes
    // stored entries of its own choice, and both save at the same moment.
    for (int round = 0; round < 3; ++round)
    {
        const auto first = "First" + juce::String (round), second = "Second" + juce::String (round);
        const auto go = userBaseFolder.getChildFile ("go" + juce::String (round));
        const auto before = pathsIn (ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory).tree);

        Peer a (first, 4 * round, 2, go), b (second, 4 * round + 2, 2, go);
        ASSERT_TRUE (a.hasStarted() && b.hasStarted());
        ASSERT_TRUE (becomesTrue ([&] { return a.isReady() && b.isReady(); })) << "round " << round;
        ASSERT_TRUE (go.create());
        ASSERT_TRUE (a.endsWell()) << "round " << round;
        ASSERT_TRUE (b.endsWell()) << "round " << round;

        const auto samples = ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory).tree;
        const auto paths = pathsIn (samples);
        juce::StringArray expected (before);

        for (int i = 4 * round; i < 4 * round + 4; ++i)
            expected.removeString (storedFile (i).getFullPathName());

        for (const auto& name : { first, second })
        {
            for (int i = 0; i < 20; ++i)
                expected.add (userBaseFolder.getChildFile ("Music/" + name + "/own " + juce::String (i) + ".wav").getFullPathName());

            for (int i = 0; i < 5; ++i)
            {
                const auto path = downloadsFolder.getChildFile (name + " bought " + juce::String (i) + ".wav").getFullPathName();
                expected.add (path);
                const auto entry = samples.getChildWithProperty ("path", path);
                EXPECT_EQ ((int) entry["id"], 1000 + i) << path;
                EXPECT_EQ (entry["onlineLocation"].toString(), "http://127.0.0.1/" + name + "/" + juce::String (i) + ".wav") << path;
            }
        }

        auto sortedPaths = paths;
        sortedPaths.sort (false);
        expected.sort (false);
        EXPECT_EQ (sortedPaths.joinIntoString ("\n"), expected.joinIntoString ("\n")) << "round " << round;

        juce::StringArray ids;
        for (const auto& entry : samples)
            ids.addIfNotAlreadyThere (entry["UID"].toString());
        EXPECT_EQ (ids.size(), samples.getNumChildren()) << "round " << round << ": every entry keeps an id of its own";
    }
}
