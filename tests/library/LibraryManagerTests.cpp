/*
 * Drives LibraryManager end to end against real files in the user folders. It covers first starts,
 * loading stored categories on the reader thread, recovering the next id, setting unreadable files
 * aside, bounded saves, races at shutdown and the web client's search replies. Each test writes
 * category files with the helpers below and constructs a manager. It then pumps the message loop
 * until isLoading() turns false and inspects either the trees or the files the manager's
 * destruction wrote. Named pipes and inotify watches hold or observe the reader at a chosen file,
 * so thread races become repeatable. The fixture wipes the user folders before and after every
 * test, so no test sees another's files.
 */
#include "core/FolderLayout.h"
#include "core/UnreadFile.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryManager.h"
#include "library/LibraryReader.h"
#include "library/LibraryTesting.h"
#include "support/DeletionDuringCallback.h"
#include "support/DesktopNotices.h"
#include "support/FileSizeLimit.h"
#include "support/LocalTestService.h"
#include "support/MemoryLimit.h"
#include "support/MessagePump.h"
#include "support/ScannedSamples.h"
#include "support/SparseFile.h"
#include "support/UserFolders.h"
#include "support/WideTree.h"
#include "web/ServiceAddresses.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using LibraryTesting::ChangeCounter;

namespace
{
    juce::ValueTree stored (const juce::String& name)
    {
        // Parses the category file the manager would use for this name and returns only its tree,
        // dropping the read status.
        return ValueTreeFile::read (LibraryManager::fileFor (name)).tree;
    }

    juce::MemoryBlock storedBytes (const juce::String& name)
    {
        juce::MemoryBlock bytes;
        // Raw bytes, so tests can show a file was left byte-for-byte untouched, which a parsed
        // tree could not prove.
        LibraryManager::fileFor (name).loadFileAsData (bytes);
        return bytes;
    }

    // The UIDs sit on the children (10000, 10001, ...). The root carries no UID, so a stored file
    // built only with this helper holds no next id of its own.
    juce::ValueTree category (const juce::String& name, const juce::String& entryType, int entries)
    {
        juce::ValueTree tree (name);

        for (int i = 0; i < entries; ++i)
            tree.appendChild (juce::ValueTree (entryType).setProperty ("UID", 10000 + i, nullptr), nullptr);

        return tree;
    }

    void storeCategory (const juce::ValueTree& tree)
    {
        // The file is chosen by the tree's type, so category ("Tracks", ...) always lands in the
        // Tracks file.
        writeBytes (LibraryManager::fileFor (tree.getType().toString()), treeBytes (tree));
    }

    /** Runs every message posted so far (the manager's registration on its web client). */
    void runPostedMessages()
    {
        // Shared ownership keeps the flag alive if pumping gives up and the posted call runs
        // later, after this frame is gone.
        auto ran = std::make_shared<std::atomic<bool>> (false);
        // Posted messages are dispatched in order, so by the time this marker runs, everything
        // posted before it has run too.
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ran->load(); }));
    }

    /** Makes a manager and waits until it has loaded. The bound only guards against a hang; a
        test stops when it runs out (ASSERT_NO_FATAL_FAILURE), as its reads of the trees would
        then race with the reader still filling them.
    */
    void loadLibrary (std::unique_ptr<LibraryManager>& manager, int boundMilliseconds = 30000)
    {
        manager = std::make_unique<LibraryManager>();
        // Called with no manager still loading, the constructor's reader would keep writing into
        // the trees while the test reads them.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isLoading(); }, boundMilliseconds)) << "still loading";
        // After loading, the manager still has queued work to run (its web client registration);
        // flushing it keeps that work from landing mid-test.
        runPostedMessages();
    }

    /** A named pipe in place of a category file: the reader blocks on it until the test lets
        it go, which stops the reader at that category deterministically.
    */
    class BlockingCategory
    {
    public:
        explicit BlockingCategory (const juce::String& name) : file (LibraryManager::fileFor (name))
        {
            file.getParentDirectory().createDirectory();
            // mkfifo fails on an existing path, so a file left from a store or an earlier run is
            // removed first.
            file.deleteFile();
            EXPECT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        }

        // Closing the write end on destruction unblocks the reader even when a test stops early,
        // so the manager's destructor can join it.
        ~BlockingCategory() { release(); }

        /** Waits until the reader has opened the pipe. */
        bool waitForReader()
        {
            // Bounded at about 1000 tries of 10 ms, roughly ten seconds, before reporting that the
            // reader never opened the pipe.
            for (int tries = 0; tries < 1000 && writer < 0; ++tries)
            {
                // A non-blocking write-only open of a FIFO fails while no process has it open for
                // reading. Success therefore means the reader is inside its open or read of this
                // category.
                writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

                if (writer < 0)
                    juce::Thread::sleep (10);
            }

            return writer >= 0;
        }

        /** Ends the pipe's contents: the reader sees an empty file. */
        void release()
        {
            // With no writer left and nothing written, the reader's read returns end of file, and
            // the category looks like an empty file. std::exchange makes a second call do nothing.
            if (writer >= 0)
                ::close (std::exchange (writer, -1));
        }

        juce::File file;

    private:
        int writer = -1;
    };

    /** Sees when a file that was opened for reading is closed again: the reader then has its
        bytes and goes on to make their tree. */
    class ReadCloseWatch
    {
    public:
        // Must be constructed before the manager starts reading, or the close event could come
        // before the watch exists and be missed.
        explicit ReadCloseWatch (const juce::File& file) : watch (inotify_init1 (IN_CLOEXEC))
        {
            // IN_CLOSE_NOWRITE fires only for descriptors opened without write access, so the
            // manager's own writes of this file do not trigger it.
            EXPECT_GE (inotify_add_watch (watch, file.getFullPathName().toRawUTF8(), IN_CLOSE_NOWRITE), 0);
        }

        ~ReadCloseWatch() { ::close (watch); }

        bool waitForClose (int boundMilliseconds = 60000)
        {
            pollfd ready { watch, POLLIN, 0 };
            // poll returns 1 once an event is queued, and 0 on time-out. The event itself is never
            // read, because one close is all a test waits for.
            return ::poll (&ready, 1, boundMilliseconds) == 1;
        }

    private:
        int watch;
    };

    // Wiping in both SetUp and TearDown keeps files from a failed test out of the next one and out
    // of the user's folders.
    class Library : public testing::Test
    {
    protected:
        void SetUp() override { wipeUserFolders(); }
        void TearDown() override { wipeUserFolders(); }
    };
}

TEST_F (Library, FirstStartLeavesFiveFilesAndStampsTheNextId)
{
    auto manager = std::make_unique<LibraryManager>();
    // Checked before any pumping: the settings file and the downloads folder exist as soon as the
    // constructor returns, whereas the category files come from the reader.
    EXPECT_TRUE (LibraryManager::fileFor ("Settings").existsAsFile()) << "made by the constructor";
    EXPECT_TRUE (userBaseFolder.getChildFile ("Samples/Downloads").isDirectory());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isLoading(); }));

    for (auto& name : LibraryManager::categoryNames())
    {
        EXPECT_TRUE (LibraryManager::fileFor (name).existsAsFile()) << name;
        // A first start leaves each category file present but empty. The stamped contents only
        // appear once the manager is destroyed below.
        EXPECT_EQ (LibraryManager::fileFor (name).getSize(), 0) << name;
    }

    juce::StringArray order;
    // The root's children come out in alphabetical order, and samplesTree is that same child, not
    // a copy.
    for (const auto& child : manager->libraryRoot)
        order.add (child.getType().toString());
    EXPECT_EQ (order, juce::StringArray ({ "Packs", "Presets", "Samples", "Tracks" }));
    EXPECT_EQ (manager->libraryRoot.getChildWithName ("Samples"), manager->samplesTree);

    // Destruction saves. Samples and Tracks get the next-id stamp as their root UID, while Presets
    // and Packs are written only as typed roots.
    manager.reset();

    EXPECT_EQ ((int) stored ("Samples")["UID"], 10000);
    EXPECT_EQ ((int) stored ("Tracks")["UID"], 10000);
    EXPECT_TRUE (stored ("Presets").hasType ("Presets"));
    EXPECT_TRUE (stored ("Packs").hasType ("Packs"));

    // The settings are written with an empty PathList, because a first start has no user folders
    // to remember.
    const auto settings = ValueTreeFile::read (LibraryManager::fileFor ("Settings"), "settings").tree;
    ASSERT_TRUE (settings.getChildWithName ("PathList").isValid());
    EXPECT_EQ (settings.getChildWithName ("PathList").getNumChildren(), 0);
}

TEST_F (Library, EveryFirstStartMakesAllFiveFilesWhileTheReaderRunsAlongside)
{
    // The reader and the constructor both create files in the library folder at once; neither
    // may lose its file to the other making that folder. The race is short (about one start in
    // a hundred lost a file), so many starts.
    juce::StringArray missing;

    // Stops at the first start that lost a file, so the message names it. At the rate in the
    // comment above, 200 starts almost always catch a lost file.
    for (int start = 0; start < 200 && missing.isEmpty(); ++start)
    {
        // Removing the whole folder makes every start a first start, where constructor and reader
        // both create it.
        libraryFolder.deleteRecursively();
        auto manager = std::make_unique<LibraryManager>();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isLoading(); }));

        for (auto name : { "Settings", "Samples", "Tracks", "Presets", "Packs" })
            if (! LibraryManager::fileFor (name).existsAsFile())
                missing.add (juce::String (name) + " at start " + juce::String (start));
    }

    EXPECT_TRUE (missing.isEmpty()) << missing.joinIntoString (", ");
}

TEST_F (Library, ReaderAnnouncesTheLoadedLibraryOnceAtTheEnd)
{
    // Two stored samples give the trees something to load, so the announcement is about a real
    // load.
    storeCategory (category ("Samples", "Sample", 2));

    // The reader waits at the last category until the listener is in place, so that the
    // announcement cannot go out before anyone listens.
    BlockingCategory packs ("Packs");
    auto manager = std::make_unique<LibraryManager>();

    {
        // The counter is scoped, so it stops listening before the block ends and the sample count
        // is checked.
        ChangeCounter changes (*manager);
        // Once the reader is blocked at Packs, the counter is already registered. Whatever arrives
        // during the 50 ms pump that follows is the baseline, not the end-of-load announcement.
        ASSERT_TRUE (packs.waitForReader());
        pumpMessagesFor (50);
        const auto beforeTheEnd = changes.count;

        packs.release();
        // Waits for both: the reader finished and at least one more change arrived.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isLoading() && changes.count > beforeTheEnd; }));
        // The extra pump gives any second announcement time to arrive, so the count shows that
        // exactly one was sent.
        pumpMessagesFor (50);
        EXPECT_EQ (changes.count, beforeTheEnd + 1);
    }

    EXPECT_EQ (manager->samplesTree.getNumChildren(), 2);
}

TEST_F (Library, StoredLibraryLoadsIntoTheSameTreesAndIdsContinue)
{
    auto samples = category ("Samples", "Sample", 3);
    // The stored next id is deliberately different from the children's UIDs, to show it is read
    // from the root UID and not derived from the entries.
    samples.setProperty ("UID", 10042, nullptr);
    storeCategory (samples);
    storeCategory (category ("Tracks", "Track", 2));
    auto presets = juce::ValueTree ("Presets");
    presets.appendChild (juce::ValueTree ("VW Padmira").setProperty ("kind", "plug-in", nullptr), nullptr);
    storeCategory (presets);

    auto manager = std::make_unique<LibraryManager>();
    // Taken before loading. ValueTree equality compares the shared underlying object, so equality
    // after loading means the reader filled this same object.
    const auto samplesBefore = manager->samplesTree;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isLoading(); }));

    EXPECT_EQ (manager->samplesTree, samplesBefore) << "loading fills the trees, never replaces them";
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 3);
    EXPECT_EQ (manager->tracksTree.getNumChildren(), 2);
    // Plug-in presets are looked up by a child named after the plug-in, and the stored property
    // comes back unchanged.
    EXPECT_EQ (manager->getPresetsFor ("VW Padmira")["kind"], "plug-in");
    {
        // nextId is read and set under the manager's lock, the same lock the loading code holds.
        const juce::ScopedLock sl (manager->lock);
        EXPECT_EQ (manager->nextId, 10042);
        // Raising nextId by hand shows the destructor's save writes the current value, not the one
        // that was loaded.
        manager->nextId = 10050;
    }

    manager.reset();
    // The saved root UID is the changed 10050 while the three entries are kept, so the stamp and
    // the entries are saved together.
    EXPECT_EQ ((int) stored ("Samples")["UID"], 10050);
    EXPECT_EQ (stored ("Samples").getNumChildren(), 3);
}

TEST_F (Library, AStoredNextIdThatIsNoWholeNumberFromZeroUpStartsAtTheFirstId)
{
    struct Case
    {
        const char* what;
        juce::var uid;
        int nextId;
    };

    // Kept are whole numbers from 0 up to the largest int, whether stored as int, as double with
    // no fraction, or as text. A fraction, a negative, anything past int range, NaN, infinity,
    // non-numeric text, empty text and a bool all fall back to firstId.
    const Case cases[] {
        { "whole", 10042, 10042 },
        { "whole as text", "10077", 10077 },
        { "whole double", 10042.0, 10042 },
        { "fraction", 10042.5, LibraryManager::firstId },
        { "zero", 0, 0 },
        { "largest int", std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
        { "negative", -5, LibraryManager::firstId },
        { "2^31", (juce::int64) 1 << 31, LibraryManager::firstId },
        { "2^63", 9.3e18, LibraryManager::firstId },
        { "huge", 1.0e300, LibraryManager::firstId },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), LibraryManager::firstId },
        { "minus infinity", -std::numeric_limits<double>::infinity(), LibraryManager::firstId },
        { "text", "many", LibraryManager::firstId },
        { "empty", "", LibraryManager::firstId },
        { "flag", true, LibraryManager::firstId },
    };

    for (const auto& c : cases)
    {
        auto samples = category ("Samples", "Sample", 1);
        samples.setProperty ("UID", c.uid, nullptr);
        storeCategory (samples);

        // Without the next id an earlier case's save noted there.
        storeCategory (category ("Tracks", "Track", 0));

        // Each case constructs a fresh manager. Its save at destruction rewrites Samples, which
        // the next iteration overwrites with its own case.
        auto manager = std::make_unique<LibraryManager>();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isLoading(); })) << c.what;

        const juce::ScopedLock sl (manager->lock);
        EXPECT_EQ (manager->nextId, c.nextId) << c.what;
    }
}

TEST_F (Library, AfterTheLargestIdTheIdsStartAgainAtOne)
{
    auto samples = category ("Samples", "Sample", 0);
    // The next id is set to the largest int, so the first added file takes it and the second one
    // must wrap.
    samples.setProperty ("UID", std::numeric_limits<int>::max(), nullptr);
    storeCategory (samples);

    std::unique_ptr<LibraryManager> manager;
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    const auto audio = userBaseFolder.getChildFile ("Audio");
    const auto first = manager->addAudioFile (LibraryTesting::writeWav (audio.getChildFile ("a.wav"), 8000, 800).getFullPathName(), false);
    const auto second = manager->addAudioFile (LibraryTesting::writeWav (audio.getChildFile ("b.wav"), 8000, 800).getFullPathName(), false);

    // The id equal to INT_MAX is handed out as is. The next one is 1, not 0 and not a negative
    // from overflow.
    EXPECT_EQ ((int) first["UID"], std::numeric_limits<int>::max());
    EXPECT_EQ ((int) second["UID"], 1);
}

TEST_F (Library, OnlyExistingAbsoluteFoldersOfThePathListAreKept)
{
    const auto existing = userBaseFolder.getChildFile ("My Samples");
    existing.createDirectory();

    juce::ValueTree settings ("settings");
    juce::ValueTree paths ("PathList");
    // Four entries: an existing absolute folder, an absolute folder that does not exist, an empty
    // path, and a relative path. Only the first survives.
    for (auto path : { existing.getFullPathName(), juce::String ("/no/such/folder"), juce::String(), juce::String ("relative") })
        paths.appendChild (juce::ValueTree ("pathType").setProperty ("path", path, nullptr), nullptr);
    settings.appendChild (paths, nullptr);
    writeBytes (LibraryManager::fileFor ("Settings"), treeBytes (settings));

    std::unique_ptr<LibraryManager> manager;
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    ASSERT_EQ (manager->userFolders.size(), 1);
    EXPECT_EQ (manager->userFolders[0], existing);

    manager.reset();
    // The saved settings hold the filtered list, so the dropped paths are gone from disk as well
    // as from memory.
    const auto written = ValueTreeFile::read (LibraryManager::fileFor ("Settings"), "settings").tree.getChildWithName ("PathList");
    ASSERT_EQ (written.getNumChildren(), 1);
    EXPECT_TRUE (written.getChild (0).hasType ("pathType"));
    EXPECT_EQ (written.getChild (0)["path"], existing.getFullPathName());
}

TEST_F (Library, ChangesInTheCategoriesAreAnnouncedButSearchResultsAreNot)
{
    storeCategory (category ("Samples", "Sample", 2));
    storeCategory (category ("Tracks", "Track", 2));
    std::unique_ptr<LibraryManager> manager;
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    // Lets the end-of-load announcement pass before the counter starts, so each case below
    // measures only its own change.
    pumpMessagesFor (50);

    ChangeCounter changes (*manager);

    // One case each for a property change, a new grandchild under a preset group, and a removed
    // child. Changes at any depth of the category trees are reported.
    const std::vector<std::pair<const char*, std::function<void()>>> cases {
        { "a sample's property", [&] { manager->samplesTree.getChild (0).setProperty ("name", "kick", nullptr); } },
        { "a preset entry under a plug-in", [&] { manager->presetsTree.getOrCreateChildWithName ("VW Padmira", nullptr).appendChild (juce::ValueTree ("Preset"), nullptr); } },
        { "a removed track", [&] { manager->tracksTree.removeChild (0, nullptr); } },
    };

    for (auto& [what, change] : cases)
    {
        const auto before = changes.count;
        change();
        // Each case waits for the count to rise above its own baseline, so a missing announcement
        // fails that case by name.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return changes.count > before; })) << what;
    }

    const auto before = changes.count;
    // searchResults belongs to the manager but is not one of the watched categories. After 100 ms
    // of pumping, the count must be unchanged.
    manager->searchResults.appendChild (juce::ValueTree ("row"), nullptr);
    pumpMessagesFor (100);
    EXPECT_EQ (changes.count, before);
}

// The last holder of the shared data, and so the library, may be released on any thread.
TEST_F (Library, ALibraryDeletedOnAnotherThreadWhileItsChangeIsDeliveredGoesOnlyAfterTheDelivery)
{
    storeCategory (category ("Samples", "Sample", 2));
    std::unique_ptr<LibraryManager> manager;
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    pumpMessagesFor (50);

    // The lambda drops the only owner of the manager. The helper runs it while the listener below
    // is inside its change callback.
    DeletionDuringCallback deletion ([&] { manager = nullptr; });
    DeletionDuringChangeMessage listener (deletion);
    manager->addChangeListener (&listener);
    manager->samplesTree.getChild (0).setProperty ("name", "kick", nullptr);

    // The three checks show in turn: the run completed, the callback really was entered, and the
    // deletion did not start until the callback returned.
    EXPECT_TRUE (deletion.finish());
    EXPECT_TRUE (deletion.callbackEntered());
    EXPECT_TRUE (deletion.deletionWaitedForCallback());
    // The property set just before the deletion reached disk, so deleting mid-delivery still runs
    // the full save.
    EXPECT_EQ (stored ("Samples").getChild (0)["name"].toString(), "kick") << "the library was saved";
}

TEST_F (Library, AnUnreadableLibraryFileIsKeptAsideAndToldOnceAndTheOthersLoad)
{
    // A fixed seed gives the same garbage bytes every run, so a failure can be reproduced.
    juce::Random random (3);
    const auto garbage = randomBytes (random, 2000);
    auto valid = treeBytes (category ("Tracks", "Track", 4));
    // Half a valid file is the first half of a well-formed tree, which makes it a truncated file
    // rather than random noise.
    const juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);

    // A category that would take more than a minute to load: each property is searched for
    // among all those set before it.
    ASSERT_TRUE (makeSparseFile (LibraryManager::fileFor ("Samples"), sixGigabytes));
    writeBytes (LibraryManager::fileFor ("Tracks"), truncated);
    storeCategory (category ("Presets", "Preset", 3));
    writeBytes (LibraryManager::fileFor ("Packs"), wideTreeBytes ("Packs", 200000));
    writeBytes (LibraryManager::fileFor ("Settings"), garbage);
    // Captured now, so the set-aside copy can be compared to exactly what was stored.
    const auto widestBytes = storedBytes ("Packs");

    std::unique_ptr<LibraryManager> manager;

    {
        // The memory cap holds only while loading, so a loader that tried to build the huge or
        // wide categories whole would hit it.
        const MemoryLimit limit (MemoryLimit::oneGigabyte);
        ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    }

    EXPECT_EQ (manager->presetsTree.getNumChildren(), 3) << "the readable category loads";

    // An unreadable category is left completely empty, with neither entries nor root properties,
    // so nothing partial from the bad file survives.
    for (const auto* tree : { &manager->samplesTree, &manager->tracksTree, &manager->packsTree })
        EXPECT_EQ (tree->getNumChildren() + tree->getNumProperties(), 0) << tree->getType().toString();

    const auto aside = [] (const juce::String& name) { return name + UnreadFile::suffix; };
    // Each bad file is renamed with UnreadFile::suffix and keeps its bytes, and the sparse one its
    // size, so nothing the user had is lost.
    EXPECT_EQ (LibraryManager::fileFor (aside ("Samples")).getSize(), sixGigabytes);
    EXPECT_TRUE (storedBytes (aside ("Tracks")) == truncated);
    EXPECT_TRUE (storedBytes (aside ("Packs")) == widestBytes);
    EXPECT_TRUE (storedBytes (aside ("Settings")) == garbage);

    // One notice per set-aside file: four here, including the garbage settings. The extra pump
    // shows that no fifth one follows.
    ASSERT_TRUE (pumpMessagesUntil ([] { return noticesShownSinceMark().size() >= 4; }));
    pumpMessagesFor (50);
    auto notices = noticesShownSinceMark();
    // Notices may arrive in any order, so they are sorted before being compared with the
    // alphabetical expectation.
    notices.sort (false);
    juce::StringArray expected;
    for (const auto* name : { "Packs", "Samples", "Settings", "Tracks" })
        expected.add (LibraryManager::unreadFileNotice + aside (name));
    EXPECT_EQ (notices.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    // What is saved from now on starts afresh and reads at the next start, which tells nothing.
    manager->tracksTree.appendChild (juce::ValueTree ("Track"), nullptr);
    manager->samplesTree.appendChild (juce::ValueTree ("Sample"), nullptr);
    manager.reset();
    markNotices();

    // The second start reads the fresh files written at the last shutdown. The set-aside files
    // keep their new names, so they are neither read nor reported again.
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    EXPECT_EQ (manager->tracksTree.getNumChildren(), 1);
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 1);
    EXPECT_EQ (manager->presetsTree.getNumChildren(), 3);
    pumpMessagesFor (50);
    EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << noticesShownSinceMark().joinIntoString (" | ");
    EXPECT_EQ (LibraryManager::fileFor (aside ("Samples")).getSize(), sixGigabytes);
}

TEST_F (Library, CategoryThatCannotBeWrittenWholeKeepsItsStoredFile)
{
    storeCategory (category ("Samples", "Sample", 2));
    const auto samplesBefore = storedBytes ("Samples");

    std::unique_ptr<LibraryManager> manager;
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    // 3000 entries with paths make the Samples file far bigger than the 16 KiB limit below, while
    // the other categories stay small.
    for (int i = 0; i < 3000; ++i)
        manager->samplesTree.appendChild (juce::ValueTree ("Sample").setProperty ("path", "/samples/" + juce::String (i) + ".wav", nullptr), nullptr);

    {
        // The disk fills up while the big "Samples" file is written; the small ones still fit.
        const FileSizeLimit diskFull (16 * 1024);
        // The limit is active only during destruction, which is when the manager saves.
        manager.reset();
    }

    // A failed write leaves the previous Samples file in place instead of a cut-off one. The small
    // Tracks file is still written.
    EXPECT_EQ (storedBytes ("Samples"), samplesBefore);
    EXPECT_TRUE (stored ("Tracks").hasType ("Tracks"));
}

TEST_F (Library, ASamplesFileOfARealLibraryWrittenByThePreviousVersionLoadsAndIsSavedWhole)
{
    // 170,000 samples, about 101 MB, as the version without bounds on its files wrote them.
    constexpr int numSamples = 170000;
    {
        const auto samples = scannedSamples (numSamples);
        libraryFolder.createDirectory();
        juce::FileOutputStream out (LibraryManager::fileFor ("Samples"), 16384);
        ASSERT_TRUE (out.openedOk());
        // Written straight to the stream, with no bounds applied, the way an unbounded writer
        // would have left it.
        samples.writeToStream (out);
    }
    // 100 << 20 is 104,857,600 bytes, a check that the fixture really is over a hundred megabytes.
    ASSERT_GT (LibraryManager::fileFor ("Samples").getSize(), (juce::int64) 100 << 20);

    // Its load takes minutes under the thread sanitizer on two busy cores.
    constexpr int loadBoundMs = 150000;
    std::unique_ptr<LibraryManager> manager;
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager, loadBoundMs));
    ASSERT_EQ (manager->samplesTree.getNumChildren(), numSamples);
    // Checking the last entry shows the whole file was read, not merely as many children as
    // expected.
    EXPECT_TRUE (manager->samplesTree.getChild (numSamples - 1).isEquivalentTo (scannedSample (numSamples - 1)));

    markNotices();
    manager.reset();
    pumpMessagesFor (50);
    // No notice on save means no entries were left out: a file this size still fits the library
    // bounds whole.
    EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << noticesShownSinceMark().joinIntoString (" | ");

    // Read back with the library-category bounds the manager uses, so a file that passes here will
    // load at the next start.
    const auto again = ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory);
    ASSERT_EQ (again.status, ValueTreeFile::Status::read);
    EXPECT_EQ (again.tree.getNumChildren(), numSamples);
}

TEST_F (Library, TooLargeToSaveWholeASamplesFileKeepsWhatTheUserBoughtAndTheirOwnFilesFirst)
{
    // Every row gets the same eight text properties plus path, so rows differ in size only by the
    // optional id and online address.
    const auto row = [] (const juce::String& path, const juce::var& storeId, const juce::String& address) {
        juce::ValueTree entry ("Sample");
        entry.setProperty ("path", path, nullptr);
        for (auto key : { "title", "filename", "artist", "source", "originalFile", "name", "album", "genre" })
            entry.setProperty (key, path, nullptr);
        if (! storeId.isVoid())
            entry.setProperty ("id", storeId, nullptr);
        if (address.isNotEmpty())
            entry.setProperty ("onlineLocation", address, nullptr);
        return entry;
    };

    const auto downloaded = downloadsFolder.getChildFile ("kick.wav").getFullPathName();
    const auto ownDownload = userBaseFolder.getChildFile ("Samples/Downloads/snare.wav").getFullPathName();

    struct Case
    {
        const char* what;
        juce::ValueTree entry;
        bool keptFirst;
    };

    // Kept first: the user's own files, and any row with a nonzero store id or an online address,
    // wherever the file lives. A row in the downloads or own-samples folders with neither, or with
    // store id 0, counts as found by a scan and ranks no higher than the older scanned row.
    const Case cases[] {
        { "the user's own file", row ("/home/musician/Music/kick.wav", {}, {}), true },
        { "bought, with its store id and address", row (downloaded, 4711, "https://store.invalid/kick.wav"), true },
        { "bought, store id only", row (downloaded, "4711", {}), true },
        { "bought, address only", row (ownDownload, {}, "https://store.invalid/snare.wav"), true },
        { "found in the downloads by a scan", row (downloaded, {}, {}), false },
        { "found in the own samples by a scan", row (ownDownload, {}, {}), false },
        { "a store id of zero", row (downloaded, 0, {}), false },
    };

    // Each case after an entry of the scanned downloads, with room for one of the two.
    for (const auto& c : cases)
    {
        juce::ValueTree samples ("Samples");
        samples.appendChild (row (downloadsFolder.getChildFile ("older.wav").getFullPathName(), {}, {}), nullptr);
        samples.appendChild (c.entry.createCopy(), nullptr);
        // The second number counts nodes plus properties: 1 for the root, then 1 plus the row's
        // properties. For the user's own file that is 1 + 1 + 9 = 11, while both rows would need 1
        // + 10 + 10 = 21, so only one row fits.
        const ValueTreeFile::Bounds roomForOne { 1 << 20, 1 + 1 + samples.getChild (1).getNumProperties() };

        ASSERT_TRUE (ValueTreeFile::write (LibraryManager::fileFor ("Samples"), samples, roomForOne, ValueTreeFile::Excess::leaveOutEntries,
                                           LibraryManager::keepingPriority))
            << c.what;
        const auto kept = stored ("Samples");
        ASSERT_EQ (kept.getNumChildren(), 1) << c.what;
        // When the case ranks no higher than the older scanned row, file order decides, and the
        // older row is the one kept.
        EXPECT_EQ (kept.getChild (0).isEquivalentTo (c.entry), c.keptFirst) << c.what;
    }

    // The left-out-entries notices raised by these writes are closed so they do not linger on the
    // desktop.
    closeNoticesOnDesktop();
}

TEST_F (Library, TooLargeToSaveWholeASamplesFileKeepsWhatTheUserBoughtBeforeTheirOwnFilesWhereverTheFileHoldsIt)
{
    // A rescan makes an own file's entry again; nothing brings back a bought entry's store id
    // and address.
    const auto row = [] (const juce::String& path, int storeId) {
        juce::ValueTree entry ("Sample");
        entry.setProperty ("path", path, nullptr).setProperty ("title", path, nullptr);
        if (storeId > 0)
            entry.setProperty ("id", storeId, nullptr).setProperty ("onlineLocation", "https://store.invalid/" + juce::String (storeId), nullptr);
        return entry;
    };

    // 30 own, 10 scanned and 20 bought rows, in that order in the file, with room for all bought
    // rows and only 10 own ones.
    constexpr int numOwn = 30, numScanned = 10, numBought = 20, ownThatFit = 10;
    juce::ValueTree samples ("Samples");
    for (int i = 0; i < numOwn; ++i)
        samples.appendChild (row ("/home/musician/Music/own" + juce::String (i) + ".wav", 0), nullptr);
    for (int i = 0; i < numScanned; ++i)
        samples.appendChild (row (downloadsFolder.getChildFile ("scanned" + juce::String (i) + ".wav").getFullPathName(), 0), nullptr);
    for (int i = 0; i < numBought; ++i)
        samples.appendChild (row (downloadsFolder.getChildFile ("bought" + juce::String (i) + ".wav").getFullPathName(), 100 + i), nullptr);

    const auto entriesOf = [] (const juce::ValueTree& entry) { return 1 + entry.getNumProperties(); };
    // A bought row has path, title, id and address, so 1 + 4 = 5. An own row has path and title,
    // so 1 + 2 = 3. The room is 1 + 20 × 5 + 10 × 3 = 131.
    const ValueTreeFile::Bounds room { 1 << 20, 1 + numBought * entriesOf (samples.getChild (numOwn + numScanned)) + ownThatFit * entriesOf (samples.getChild (0)) };
    const auto file = LibraryManager::fileFor ("Samples");

    // Whole first, so that the notice of this write is news.
    ASSERT_TRUE (ValueTreeFile::write (file, juce::ValueTree ("Samples"), room, ValueTreeFile::Excess::leaveOutEntries, LibraryManager::keepingPriority));
    pumpMessagesFor (50);
    markNotices();

    // Too big for the room, so entries are left out, and the 10 scanned rows are dropped before
    // any own file.
    ASSERT_TRUE (ValueTreeFile::write (file, samples, room, ValueTreeFile::Excess::leaveOutEntries, LibraryManager::keepingPriority));

    // Every bought entry, then the own files as far as they fit, each in the file's order.
    juce::ValueTree expected ("Samples");
    // Kept rows stay in the file's order, which is why the 10 own rows come before the 20 bought
    // ones.
    for (int i = 0; i < ownThatFit; ++i)
        expected.appendChild (samples.getChild (i).createCopy(), nullptr);
    for (int i = 0; i < numBought; ++i)
        expected.appendChild (samples.getChild (numOwn + numScanned + i).createCopy(), nullptr);

    const auto kept = stored ("Samples");
    EXPECT_EQ (kept.getNumChildren(), expected.getNumChildren());
    const auto numBoughtKept = std::count_if (kept.begin(), kept.end(), [] (const juce::ValueTree& entry) { return entry.hasProperty ("id"); });
    EXPECT_EQ (numBoughtKept, numBought) << "bought entries kept";
    EXPECT_TRUE (kept.isEquivalentTo (expected));

    // 60 rows minus 30 kept gives 30 left out, the count the notice must name.
    const auto numLeftOut = samples.getNumChildren() - expected.getNumChildren();
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
    EXPECT_EQ (noticesShownSinceMark().joinIntoString (" | "), ValueTreeFile::leftOutEntriesNotice (file, numLeftOut));

    closeNoticesOnDesktop();
}

TEST_F (Library, ReaderStoppedEarlyLeavesTheCategoriesItDidNotLoadAsTheyWere)
{
    storeCategory (category ("Samples", "Sample", 2));
    storeCategory (category ("Presets", "Preset", 3));
    storeCategory (category ("Packs", "Pack", 4));
    const auto presetsBefore = storedBytes ("Presets");
    const auto packsBefore = storedBytes ("Packs");

    BlockingCategory tracks ("Tracks");
    auto manager = std::make_unique<LibraryManager>();

    ASSERT_TRUE (tracks.waitForReader());
    // The exit request comes while the reader is blocked at Tracks. Releasing the pipe lets it
    // notice the request without reading further categories.
    manager->reader->signalThreadShouldExit();
    tracks.release();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isLoading(); }));

    EXPECT_EQ (manager->samplesTree.getNumChildren(), 2);
    // Samples loaded before the stop and Presets was never reached, so its tree stays empty.
    EXPECT_EQ (manager->presetsTree.getNumChildren(), 0);
    EXPECT_FALSE (manager->reader->mayReplaceCategoryFile (2));

    manager.reset();

    // Categories the reader never loaded are not saved over with empty trees. Their stored bytes
    // survive, while the loaded Samples is saved as usual.
    EXPECT_EQ (storedBytes ("Presets"), presetsBefore);
    EXPECT_EQ (storedBytes ("Packs"), packsBefore);
    EXPECT_EQ (stored ("Samples").getNumChildren(), 2);
}

TEST_F (Library, ALibraryDeletedWhileItLoadsALargeFileStopsItsReaderThereAndLeavesTheFileAsItWas)
{
    // 170,000 samples: seconds of making entries after the bytes are read, more under sanitizers.
    constexpr int numSamples = 170000;
    storeCategory (scannedSamples (numSamples));
    const auto before = storedBytes ("Samples");

    ReadCloseWatch samplesRead (LibraryManager::fileFor ("Samples"));
    auto manager = std::make_unique<LibraryManager>();
    // A copy of the tree handle keeps the same shared object alive after the manager is gone, so
    // later growth would still show here.
    const auto samples = manager->samplesTree;

    // The close of the read-only descriptor marks the moment the reader has all the bytes and
    // starts building entries.
    ASSERT_TRUE (samplesRead.waitForClose()) << "the reader never read the file";
    manager.reset();

    // A reader that went on to the end of the file would have filled the tree (or been killed
    // by force at the time-out, a JUCE assertion).
    EXPECT_EQ (samples.getNumChildren(), 0) << "the reader did not stop within the file";
    // The file is byte-identical: a stopped load does not cause its half-built tree to be saved.
    EXPECT_EQ (storedBytes ("Samples"), before);
}

TEST_F (Library, PresetsForAPluginWaitUntilTheReaderHasFinished)
{
    auto presets = juce::ValueTree ("Presets");
    presets.appendChild (juce::ValueTree ("VW Padmira").setProperty ("kind", "stored", nullptr), nullptr);
    storeCategory (presets);

    BlockingCategory tracks ("Tracks");
    auto manager = std::make_unique<LibraryManager>();
    ASSERT_TRUE (tracks.waitForReader());

    std::atomic<bool> returned { false };
    juce::ValueTree found;
    // Asked from another thread while the reader is blocked at Tracks, getPresetsFor must wait
    // instead of answering from half-loaded trees.
    std::thread asker ([&] {
        found = manager->getPresetsFor ("VW Padmira");
        returned = true;
    });

    // 300 ms with the message loop running shows the wait does not depend on the message thread.
    pumpMessagesFor (300);
    EXPECT_FALSE (returned.load()) << "the reader is still loading";

    tracks.release();
    // Once the reader finishes, the waiting call returns the stored preset group.
    asker.join();
    EXPECT_EQ (found["kind"], "stored");
}

TEST_F (Library, FileWhereTheLibraryFolderBelongsIsReplacedByTheFolder)
{
    userBaseFolder.createDirectory();
    // A plain file sits where the library folder should be.
    libraryFolder.replaceWithText ("not a folder");

    std::unique_ptr<LibraryManager> manager;
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    manager.reset();

    ASSERT_TRUE (libraryFolder.isDirectory());
    for (auto name : { "Samples", "Tracks", "Presets", "Packs", "Settings" })
        EXPECT_TRUE (LibraryManager::fileFor (name).existsAsFile()) << name;
}

TEST_F (Library, ReaderAliveAtShutDownIsDeletedOnceByItsManager)
{
    // The threadsafe style re-runs the test binary for the child instead of forking a process that
    // already has running threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // DeletedAtShutdown::deleteAll runs while the reader is alive and blocked. A clean exit with
    // code 0 shows that the later manager reset does not delete the reader a second time.
    EXPECT_EXIT ({
        BlockingCategory tracks ("Tracks");
        auto manager = std::make_unique<LibraryManager>();
        tracks.waitForReader();

        juce::DeletedAtShutdown::deleteAll();
        tracks.release();
        manager.reset();
        std::exit (0);
    },
                 testing::ExitedWithCode (0), "");
}

namespace
{
    class LibraryWebClient : public Library
    {
    protected:
        // The scripted local service is running before any test body constructs a manager.
        LibraryWebClient() { service.activate(); }

        // A search request the test can send directly through the manager's client, with the fixed
        // query text kick.
        static juce::URL searchUrl() { return ServiceAddresses::serviceUrl (LibraryManager::searchAudioPath).withParameter ("text", "kick"); }

        LocalTestService service;
    };

    /** Stands in for the shared data object: a process-wide object held the same way, through
        juce::SharedResourcePointer, that owns a library. */
    struct SharedLibrary
    {
        LibraryManager library;
    };
}

TEST_F (LibraryWebClient, SearchReplyBecomesRowsAndEveryReplyIsAnnounced)
{
    // Three clips: one with both links, one with a download link only, one with neither.
    LocalTestService::Script search;
    search.contentType = "application/json";
    search.body = R"({"clips": [
        {"id": 1, "title": "Kick", "preview_link": "/media/kick_p.mp3", "download_link": "/media/kick.wav"},
        {"id": 2, "title": "Snare", "download_link": "/media/snare.wav"},
        {"id": 3, "title": "Hat"}],
        "pagination": {"page": 1, "pages": 4}})";
    service.script (LibraryManager::searchAudioPath, search);

    std::unique_ptr<LibraryManager> manager;
    ASSERT_NO_FATAL_FAILURE (loadLibrary (manager));
    ChangeCounter changes (*manager);

    // Sent through the manager's own client, so the reply reaches the manager's handling and
    // listeners.
    manager->api.sendRequest (searchUrl(), false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->searchResults.getNumChildren() == 3 && changes.count > 0; }));

    struct Row
    {
        int id;
        const char *title, *preview, *download, *path;
    };

    // path takes the preview link when there is one, otherwise the download link, and is absent
    // when there is neither.
    const std::vector<Row> expected {
        { 1, "Kick", "/media/kick_p.mp3", "/media/kick.wav", "/media/kick_p.mp3" },
        { 2, "Snare", nullptr, "/media/snare.wav", "/media/snare.wav" },
        { 3, "Hat", nullptr, nullptr, nullptr },
    };

    const auto text = [] (const char* s) { return s == nullptr ? juce::var() : juce::var (s); };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto row = manager->searchResults.getChild ((int) i);
        const auto& e = expected[i];
        EXPECT_TRUE (row.hasType ("audio")) << e.title;
        EXPECT_EQ ((int) row["id"], e.id) << e.title;
        EXPECT_EQ (row["title"], e.title);
        EXPECT_EQ (row["preview_link"], text (e.preview)) << e.title;
        EXPECT_EQ (row["download_link"], text (e.download)) << e.title;
        EXPECT_EQ (row["source"], "Marvessa") << e.title;
        EXPECT_EQ (row.hasProperty ("path"), e.path != nullptr) << e.title;
        EXPECT_EQ (row["path"], text (e.path)) << e.title;
        // Three properties are always present: id, title and a fixed source name. Kick has 3 + 1 +
        // 1 + 1 = 6 and Hat has 3.
        EXPECT_EQ (row.getNumProperties(), 3 + (e.preview != nullptr) + (e.download != nullptr) + (e.path != nullptr)) << e.title;
    }

    // A reply of another kind adds no rows, but the manager's listeners still hear of it; so
    // do they of any other broadcaster the manager listens to.
    manager->api.results.clear();
    pumpMessagesFor (50);
    auto before = changes.count;
    manager->api.sendRequest (ServiceAddresses::serviceUrl (API_Adaptor::presetInfoPath).withParameter ("preset_id", "12"), false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return changes.count > before; }));
    // A preset-info reply still notifies listeners, but leaves the search rows as they were.
    EXPECT_EQ (manager->searchResults.getNumChildren(), 3);

    juce::ChangeBroadcaster other;
    // The manager forwards change messages from any broadcaster it is registered with to its own
    // listeners.
    other.addChangeListener (manager.get());
    before = changes.count;
    other.sendChangeMessage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return changes.count > before; }));
    other.removeChangeListener (manager.get());
}

TEST_F (LibraryWebClient, LastHolderReleasedOnAWorkerFinishesWhileTheMessageThreadWaitsForIt)
{
    // The last release deletes the library and its web client on the worker, under the
    // holder's lock. A message thread that wants a holder meanwhile waits for that lock without
    // dispatching anything, so the release must never wait for the message thread. Here the
    // message thread waits for the worker the same way, but with a bound.
    auto first = std::make_unique<juce::SharedResourcePointer<SharedLibrary>>();
    // The first holder is created on the message thread and fully loaded, with its posted work
    // flushed.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! (*first)->library.isLoading(); }));
    runPostedMessages();

    juce::WaitableEvent workerHolds, mayRelease, released;
    std::thread worker ([&] {
        {
            // The worker takes a second holder, so the shared object now has two owners.
            juce::SharedResourcePointer<SharedLibrary> holder;
            workerHolds.signal();
            mayRelease.wait (-1);
        }

        released.signal();
    });

    ASSERT_TRUE (workerHolds.wait (10000));
    // After this reset the worker's holder is the last one, and its release will delete the
    // library on the worker.
    first.reset();
    mayRelease.signal();

    // Waits without pumping messages, as a message thread blocked on the holder's lock would. If
    // the release needs the message thread, this runs out.
    const auto finished = released.wait (30000);
    EXPECT_TRUE (finished) << "the last release waited for the message thread";

    // Lets a release that waits for the message thread finish, so the test can end.
    if (! finished)
        pumpMessagesUntil ([&] { return released.wait (0); }, 60000);

    worker.join();
    // The file exists because the library's destructor saved it on the worker thread.
    EXPECT_TRUE (LibraryManager::fileFor ("Samples").existsAsFile()) << "the library was saved on the worker";
}
