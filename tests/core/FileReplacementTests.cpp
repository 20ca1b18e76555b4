/*
 * Checks that replacing a file either fully succeeds or leaves the previous contents untouched,
 * with no stray sibling file left behind. Each case first writes an old version and lists the
 * folder. It then applies a FileSizeLimit for the duration of one write, reads the file back and
 * compares the listing with the one taken before. The first test drives the replace functions and
 * ValueTreeFile directly; the second drives the crash record and the older-layout migration copy.
 * The fixture wipes the user folders around each test, and every loop pass wipes them again so
 * cases cannot see each other's files.
 */
#include "core/FileReplacement.h"
#include "core/FolderLayout.h"
#include "core/OlderLayoutMigration.h"
#include "library/PluginCrashRecord.h"
#include "core/ValueTreeFile.h"
#include "support/FileSizeLimit.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>

namespace
{
    class FileReplacement : public testing::Test
    {
    protected:
        // Wiping both before and after keeps files from another test, or from a failed case here,
        // out of the folder listings compared below.
        void SetUp() override { wipeUserFolders(); }
        void TearDown() override { wipeUserFolders(); }
    };

    // Returns exactly size bytes all set to value; the distinct fill bytes ('o' for old, 'n' for
    // new) let a comparison tell which version ended up on disk.
    juce::MemoryBlock filler (size_t size, char value)
    {
        juce::MemoryBlock bytes (size);
        bytes.fillWith ((juce::uint8) value);
        return bytes;
    }

    // Each child gets a path such as "/samples/7.wav", at least 14 characters long, so with 2000
    // entries the paths alone pass 16 KiB, which the value tree case needs to overrun its limit.
    juce::ValueTree bigTree (int entries)
    {
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < entries; ++i)
            tree.appendChild (juce::ValueTree ("Sample").setProperty ("path", "/samples/" + juce::String (i) + ".wav", nullptr), nullptr);

        return tree;
    }

    // Lists direct children only, files and folders, sorted by name so two listings compare equal
    // whatever order the file system returns; a leftover temporary sibling shows up as an extra
    // name.
    juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());

        names.sort (false);
        return names;
    }
}

TEST_F (FileReplacement, WriteThatFailsHalfwayLeavesTheOldFileWholeAndNoTemporaryFile)
{
    // The old file is written first, then a new version fails: the disk fills up in the middle
    // of the copy (a file size limit), or no temporary sibling can be made at all (its name
    // would be longer than a file name may be). The old file must survive both.
    const auto longName = juce::String::repeatedString ("n", 250);
    const auto old = filler (1000, 'o');
    const auto big = filler (256 * 1024, 'n');

    struct Case
    {
        const char* what;
        juce::String fileName;
        size_t sizeLimit; // 0: no limit
        std::function<bool (const juce::File&)> write;
    };

    // Each limit sits between the old file and the new data: the 1000 old bytes fit under 1500,
    // while 4000 or 256 KiB of new bytes do not, so only the replacement can hit the limit.
    const std::vector<Case> cases {
        { "bytes, disk full halfway", "Samples", 64 * 1024, [&] (const juce::File& f) { return replaceFileContents (f, big.getData(), big.getSize()); } },
        { "a few bytes, disk full halfway", "Samples", 1500, [&] (const juce::File& f) { return replaceFileContents (f, big.getData(), 4000); } },
        { "scratch bytes, disk full halfway", "Samples", 64 * 1024,
          [&] (const juce::File& f) { return replaceFileContents (f, big.getData(), big.getSize(), StagedReplacement::Readers::asUsual, StagedReplacement::Durability::scratch); } },
        { "a few scratch bytes, disk full halfway", "Samples", 1500,
          [&] (const juce::File& f) { return replaceFileContents (f, big.getData(), 4000, StagedReplacement::Readers::asUsual, StagedReplacement::Durability::scratch); } },
        { "text, disk full halfway", "crashLog", 64 * 1024, [&] (const juce::File& f) { return replaceFileText (f, big.toString()); } },
        { "value tree, disk full halfway", "Tracks", 16 * 1024, [&] (const juce::File& f) { return ValueTreeFile::write (f, bigTree (2000), ValueTreeFile::libraryCategory, ValueTreeFile::Excess::leaveOut); } },
        { "bytes, no temporary sibling", longName, 0, [&] (const juce::File& f) { return replaceFileContents (f, big.getData(), big.getSize()); } },
        { "value tree, no temporary sibling", longName, 0, [&] (const juce::File& f) { return ValueTreeFile::write (f, bigTree (10), ValueTreeFile::libraryCategory, ValueTreeFile::Excess::leaveOut); } },
    };

    for (const auto& c : cases)
    {
        // Wiped for each case as well, since the fixture only wipes once around the whole loop.
        wipeUserFolders();
        const auto file = libraryFolder.getChildFile (c.fileName);
        // The old version is written before any limit is in force, and the listing is taken
        // afterwards, so it already contains the target file.
        writeBytes (file, old);
        const auto before = filesIn (libraryFolder);

        bool written = true;
        {
            // The braces end the limit's lifetime right after the write, so the checks below read
            // the file back without a cap.
            const FileSizeLimit limit (c.sizeLimit);
            written = c.write (file);
        }

        EXPECT_FALSE (written) << c.what << ": a failed write is reported";
        juce::MemoryBlock after;
        EXPECT_TRUE (file.loadFileAsData (after)) << c.what << ": the old file is still there";
        EXPECT_TRUE (after.getSize() == old.getSize() && after == old) << c.what << ": and whole, not " << after.getSize() << " other bytes";
        EXPECT_EQ (filesIn (libraryFolder), before) << c.what << ": no temporary file is left";
    }
}

TEST_F (FileReplacement, TheProgramsOwnWritersKeepTheOldFileWholeWhenTheDiskFillsUp)
{
    // Each writer replaces a file of the program's own that holds "old" with about 200 KiB, on
    // a disk that takes 64 KiB of a file.
    const auto bigText = juce::String::repeatedString ("x", 200 * 1024);
    const auto crashRecord = settingsFolder.getChildFile ("pluginsBeingScanned.txt");
    const auto olderLayout = userBaseFolder.getChildFile ("Older");
    const auto migrated = libraryFolder.getChildFile ("Migrated/clip.wav");
    const auto newer = olderLayout.getChildFile ("Migrated/clip.wav");

    struct Case
    {
        const char* what;
        juce::File file;
        std::function<void()> prepare, write;
    };

    const std::vector<Case> cases {
        { "the plug-in crash record", crashRecord, [] {}, [&] { EXPECT_FALSE (PluginCrashRecord::keep (crashRecord, { bigText })) << "a failed write is reported"; } },
        { "a file copied from the older layout", migrated,
          [&] {
              newer.getParentDirectory().createDirectory();
              newer.replaceWithText (bigText);
              // This runs after the loop has written "old", since that write would refresh the
              // time; an hour-old target makes the older-layout file the newer one, so the
              // migration attempts the copy that the limit then cuts short.
              migrated.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
          },
          [&] { EXPECT_EQ (OlderLayoutMigration::copyNewerFiles (olderLayout, libraryFolder), 0) << "nothing copied"; } },
    };

    for (const auto& c : cases)
    {
        wipeUserFolders();
        c.file.getParentDirectory().createDirectory();
        // "old" is written before both prepare and the limit, giving every case the same
        // three-byte baseline checked below.
        c.file.replaceWithText ("old");
        c.prepare();
        // Taken after prepare, so only files created by the write itself count as leftovers.
        const auto before = filesIn (c.file.getParentDirectory());

        {
            // 64 KiB is well under the roughly 200 KiB each writer produces, so both writes run
            // out of room partway.
            const FileSizeLimit limit (64 * 1024);
            c.write();
        }

        EXPECT_TRUE (c.file.loadFileAsString() == "old") << c.what << ": the old file is now " << c.file.getSize() << " other bytes";
        EXPECT_EQ (filesIn (c.file.getParentDirectory()), before) << c.what << ": no temporary file is left";
    }
}
