/*
 * Tests two parts of the library. The first part checks how the library's manager turns stored
 * search replies into result rows and page numbers. The second part checks how
 * PackInstaller::install unpacks a preset archive. LibraryReplies builds replies as JSON, stores
 * them in the manager's client, and uses announce() to deliver the change message. The test then
 * reads the rows and the current query's page fields. PackInstallation puts marker files into the
 * user folders, builds archives with writeZip and its raw-name and patching helpers, and checks
 * that every refused pack leaves the disk exactly as it was.
 */
#include "core/FolderLayout.h"
#include "library/LibraryTesting.h"
#include "library/PackInstaller.h"
#include "support/DiskSyncWatch.h"
#include "support/FileSizeLimit.h"
#include "support/NotUtf8Names.h"
#include "support/Fixtures.h"
#include "support/UserFolders.h"
#include "web/JsonToJuceReader.h"
#include "web/ServiceAddresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace LibraryTesting;

namespace
{
    // Runs on a library that LoadedLibraryTest has already loaded. Each test adds replies to
    // manager->api.results, then calls announce(), then reads manager->searchResults and
    // manager->api.currentQuery.
    class LibraryReplies : public LoadedLibraryTest
    {
    protected:
        // Builds a search reply with two clips titled title + "1" and title + "2", and with the
        // given pagination. The reply is parsed into a tree and stamped with the current
        // millisecond counter before it is returned.
        static ApiResult searchReply (const juce::String& query, const juce::String& title, int page, int pages)
        {
            // The page markers are replaced before "@". This way a title that happens to contain
            // "#P" or "#N" keeps that text, and only the JSON's own markers change.
            ApiResult reply (ServiceAddresses::serviceUrl (LibraryManager::searchAudioPath).withParameter ("text", query),
                             juce::String (R"({"clips": [{"title": "@1"}, {"title": "@2"}], "pagination": {"page": #P, "pages": #N}})")
                                 .replace ("#P", juce::String (page))
                                 .replace ("#N", juce::String (pages))
                                 .replace ("@", title));
            JsonToJuceReader().parse (reply.text, reply.tree);
            reply.time = juce::Time::getMillisecondCounter();
            return reply;
        }

        juce::StringArray rowTitles() const
        {
            juce::StringArray titles;

            for (const auto& row : manager->searchResults)
                titles.add (row["title"].toString());

            return titles;
        }

        /** Announces the stored replies as the client does, and waits until they are handled. */
        void announce()
        {
            // The flag is shared and captured by value. If the wait below times out, the queued
            // lambda can still run later without touching this stack frame.
            auto handled = std::make_shared<std::atomic<bool>> (false);
            manager->api.sendChangeMessage();
            // The change message is posted before this lambda. Once the flag is set, the manager
            // has therefore already handled the announced replies.
            juce::MessageManager::callAsync ([handled] { *handled = true; });
            EXPECT_TRUE (pumpMessagesUntil ([&] { return handled->load(); }));
        }
    };
}

// Two replies arrive in one message. The rows of both are kept, but only the newest reply's
// pagination becomes the current query's.
TEST_F (LibraryReplies, EachReplyIsHandledOnceAndTheNewestPageWins)
{
    manager->api.results.add (searchReply ("old", "Old", 1, 3));
    manager->api.results.add (searchReply ("new", "New", 2, 3));
    announce();

    // Newest first, as the walk goes; the page numbers are the newest reply's.
    EXPECT_EQ (rowTitles().joinIntoString (","), "New1,New2,Old1,Old2");
    // Page 2 of 3 comes from the "new" reply, which was added after the "old" reply at page 1.
    EXPECT_EQ (manager->api.currentQuery.pageIndex, 2);
    EXPECT_EQ (manager->api.currentQuery.pageCount, 3);

    // Still stored at the next message: nothing is appended again.
    announce();
    EXPECT_EQ (manager->searchResults.getNumChildren(), 4);
    // Handling a reply does not remove it from api.results. Telling old replies from new must
    // therefore rest on something other than taking them off the list.
    EXPECT_EQ (manager->api.results.size(), 2) << "search replies stay for the search screens";

    // A later reply adds its rows and its page, whatever older ones remain.
    manager->api.results.add (searchReply ("next", "Next", 3, 3));
    announce();
    EXPECT_EQ (manager->searchResults.getNumChildren(), 6);
    EXPECT_EQ (manager->api.currentQuery.pageIndex, 3);
}

TEST_F (LibraryReplies, ASearchRowKeepsNoFieldLongerThanAReplysTextMayBe)
{
    // 10 MB of a reply's text as each clip's title.
    const auto huge = juce::String::repeatedString ("long title ", 953251);
    // "long title " has 11 characters, and 11 × 953251 = 10485761, one character past 10 MiB. Each
    // huge clip gives a row whose title is dropped rather than cut.
    manager->api.results.add (searchReply ("huge", huge, 1, 1));
    manager->api.results.add (searchReply ("plain", "Plain", 1, 1));
    announce();

    ASSERT_EQ (manager->searchResults.getNumChildren(), 4);
    // The newer "Plain" reply's rows come first. The two huge clips still count as rows, but their
    // titles are empty.
    EXPECT_EQ (rowTitles().joinIntoString (","), "Plain1,Plain2,,");

    for (const auto& row : manager->searchResults)
        for (int i = 0; i < row.getNumProperties(); ++i)
            EXPECT_LE (row[row.getPropertyName (i)].toString().length(), ApiResult::maxKeptCharacters) << row.getPropertyName (i).toString();
}

// Only search replies become rows. Replies to other paths stay in the list, and a search reply
// that is not JSON still resets the page numbers.
TEST_F (LibraryReplies, OtherRepliesAreLeftAloneAndEmptyPagesAreZero)
{
    manager->api.results.add (ApiResult (ServiceAddresses::serviceUrl (API_Adaptor::presetInfoPath), R"({"name": "x"})"));
    manager->api.results.add (ApiResult (ServiceAddresses::serviceUrl (API_Adaptor::audioInfoPath), R"({"id": 1})"));
    // This reply is never parsed, so its tree is empty. That stands for a reply with no pagination
    // at all.
    ApiResult empty (ServiceAddresses::serviceUrl (LibraryManager::searchAudioPath), "<html>");
    manager->api.results.add (empty);
    // Set to a non-zero page beforehand, so the expected 0 shows that the empty reply reset it.
    manager->api.currentQuery.pageIndex = 5;
    announce();

    EXPECT_EQ (manager->api.results.size(), 3);
    EXPECT_EQ (manager->searchResults.getNumChildren(), 0);
    // With no pagination in the newest search reply, both page fields fall to 0 rather than
    // keeping 5.
    EXPECT_EQ (manager->api.currentQuery.pageIndex, 0);
    EXPECT_EQ (manager->api.currentQuery.pageCount, 0);
}

TEST_F (LibraryReplies, PageNumbersBeyondAnIntAreTheLargestAndOtherNonNumbersCountAsMissing)
{
    struct Case
    {
        const char* what;
        const char* pagination;
        int page, pages;
    };

    // Expected conversions taken one by one. Numeric text is read as a number. Fractions are cut
    // toward zero, so 2.5 gives 2 and 3.9 gives 3. Values past either end of int are clamped to
    // INT_MAX or INT_MIN. Non-numeric text, null, and a missing field give 0. true gives 1.
    const Case cases[] {
        { "whole", R"({"page": 2, "pages": 3})", 2, 3 },
        { "as text", R"({"page": "2", "pages": " 5 "})", 2, 5 },
        { "fractions", R"({"page": 2.5, "pages": 3.9})", 2, 3 },
        { "negative", R"({"page": -3, "pages": -1})", -3, -1 },
        { "beyond an int", R"({"page": 1e30, "pages": 99999999999})", std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
        { "below an int", R"({"page": -1e300, "pages": -99999999999})", std::numeric_limits<int>::min(), std::numeric_limits<int>::min() },
        { "beyond an int as text", R"({"page": "2147483648", "pages": "1e300"})", std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
        { "text", R"({"page": "first", "pages": "many"})", 0, 0 },
        { "a flag and nothing", R"({"page": true, "pages": null})", 1, 0 },
        { "missing", R"({})", 0, 0 },
    };

    for (const auto& c : cases)
    {
        ApiResult reply (ServiceAddresses::serviceUrl (LibraryManager::searchAudioPath).withParameter ("text", c.what),
                         juce::String (R"({"clips": [{"title": "A"}], "pagination": )") + c.pagination + "}");
        JsonToJuceReader().parse (reply.text, reply.tree);
        reply.time = juce::Time::getMillisecondCounter();
        // Replies pile up across the cases. Each newly added reply is the newest, so its
        // pagination is the one expected to win.
        manager->api.results.add (reply);
        // Both fields start at 7, a value no case expects. This proves each case sets the fields
        // and does not merely leave them alone.
        manager->api.currentQuery.pageIndex = 7;
        manager->api.currentQuery.pageCount = 7;
        announce();

        EXPECT_EQ (manager->api.currentQuery.pageIndex, c.page) << c.what;
        EXPECT_EQ (manager->api.currentQuery.pageCount, c.pages) << c.what;
    }
}

namespace
{
    // Each test starts from wiped user folders. It then creates the presets, settings and library
    // folders and writes one marker file into the settings folder, one into the library folder and
    // one into the user base folder. expectUserFilesUntouched checks these three markers after an
    // install.
    class PackInstallation : public testing::Test
    {
    protected:
        void SetUp() override
        {
            wipeUserFolders();
            for (const auto& folder : { presetsFolder, settingsFolder, libraryFolder })
                folder.createDirectory();

            // Markers in the folders an archive entry might try to reach. Their contents are
            // checked by expectUserFilesUntouched.
            settingsFolder.getChildFile ("settings.xml").replaceWithText ("settings");
            libraryFolder.getChildFile ("Samples").replaceWithText ("library");
            userBaseFolder.getChildFile ("userData").replaceWithText ("user");
        }

        void TearDown() override { wipeUserFolders(); }

        static juce::File archive() { return downloadsFolder.getChildFile ("pack.zip"); }

        // Lists every dot-named file or folder below the folder, relative to it, without following
        // links. A non-empty result means an install left something hidden behind.
        static juce::StringArray hiddenFilesBelow (const juce::File& folder)
        {
            juce::StringArray hidden;

            for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
                if (file.getFileName().startsWithChar ('.'))
                    hidden.add (file.getRelativePathFrom (folder));

            return hidden;
        }

        static void expectUserFilesUntouched()
        {
            EXPECT_EQ (settingsFolder.getChildFile ("settings.xml").loadFileAsString(), "settings");
            EXPECT_EQ (libraryFolder.getChildFile ("Samples").loadFileAsString(), "library");
            EXPECT_EQ (userBaseFolder.getChildFile ("userData").loadFileAsString(), "user");
            // These are the targets that "../escape.fx" and the absolute "/tmp/padmira-escape.fx"
            // entries would reach if their paths were followed.
            EXPECT_FALSE (userBaseFolder.getSiblingFile ("escape.fx").exists());
            EXPECT_FALSE (juce::File ("/tmp/padmira-escape.fx").exists());
        }
    };
}

TEST_F (PackInstallation, PresetEntriesLandAtTheirPathsReplacingOlderCopies)
{
    const auto preset = presetsFolder.getChildFile ("VW Padmira/Pack/Lead.fx");
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText ("old");

    // Compression level 9 deflates the members. The "Presets/" member is a folder entry with no
    // content, and it is accepted alongside the presets.
    writeZip (archive(), { { "Presets/", "" }, { "Presets/VW Padmira/Pack/Lead.fx", "new" }, { "Presets/VW Padmira/Pack/Pad.fx", "pad" } }, 9);
    EXPECT_TRUE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_EQ (preset.loadFileAsString(), "new");
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira/Pack/Pad.fx").loadFileAsString(), "pad");
}

// Each refused name is paired with a good entry in one archive. The good entry must not be written
// either, so one bad entry sinks the whole pack.
TEST_F (PackInstallation, EntriesOutsideThePresetFoldersAreRefused)
{
    // Names as the archive's bytes give them (those that are not UTF-8 are skipped instead).
    for (const auto* name : { "../escape.fx", "Presets/../../escape.fx", "/tmp/padmira-escape.fx", "Settings/settings.xml",
                              "Library/Samples", "userData", "Presets/..", "Presets\\..\\..\\escape.fx", "C:\\escape.fx",
                              "Presets/VW Padmira/*.fx", "Presets/VW Padmira/?.fx", "Presets/\":/x.fx" })
    {
        // The raw-name writer puts the names into the archive byte for byte. Backslashes, drive
        // letters and wildcard characters therefore reach the installer unchanged.
        writeZipOfRawNames (archive(), { { name, "evil" }, { "Presets/VW Padmira/Good.fx", "good" } });
        EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder)) << name;
        expectUserFilesUntouched();
        EXPECT_TRUE (hiddenFilesBelow (userBaseFolder).isEmpty()) << name << ": " << hiddenFilesBelow (userBaseFolder).joinIntoString (", ");

        // A pack goes in whole or not at all.
        EXPECT_FALSE (presetsFolder.getChildFile ("VW Padmira/Good.fx").exists()) << name;
    }

    // The fuzzed archive: its one entry's name is cut inside a UTF-8 sequence, so no preset is left.
    writeBytes (archive(), fixtureBytes ("hostile/pack-entry-name-invalid-utf8.zip"));
    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    // After the refusal, no "VWPadmira" folder exists under the presets folder.
    EXPECT_FALSE (presetsFolder.getChildFile ("VWPadmira").exists());
    expectUserFilesUntouched();
}

// Entries whose names are not valid UTF-8 are skipped instead of refused. The rest of the pack
// still installs, and each folder that held a skipped entry is reported once.
TEST_F (PackInstallation, EntriesWhoseNamesAreNotUtf8AreSkippedAndTheirFoldersToldOnce)
{
    std::vector<std::pair<std::string, juce::String>> members { { "Presets/VW Padmira/Pack/Lead.fx", "lead" } };

    for (const auto& name : namesThatAreNotUtf8 (".fx"))
        members.push_back ({ "Presets/VW Padmira/Pack/" + name, "skipped" });

    // A folder of such a name, names whose look-alikes leave the presets, names cut short.
    for (const auto* name : { "Presets/VW Padmira/\x80 Old/Bass.fx", "Presets/VW Padmira/\xff\xfe.fx", "Presets/VW Padmira/Pack/a\xc3",
                              "Presets/\xc0\xae\xc0\xae/\xc0\xae\xc0\xae/escape.fx", "Presets\xc0\xaf..\xc0\xaf..\xc0\xaf" "escape.fx",
                              "Presets/VW Padmira/Pack/\xed\xa0\x80.fx", "Presets/VW Padmira/Pack/\xf4\x90\x80\x80.fx" })
        members.push_back ({ name, "skipped" });

    members.push_back ({ "Presets/VW Padmira/Pack/Pad.fx", "pad" });
    writeZipOfRawNames (archive(), members);

    juce::StringArray told;
    // The optional fourth argument collects the folders that held skipped entries. Each folder is
    // given as the archive's file name followed by the path inside the archive.
    const auto installed = PackInstaller::install (archive(), userBaseFolder, presetsFolder, &told);
    EXPECT_TRUE (installed) << installed.getErrorMessage();
    // Several skipped entries share Pack and VW Padmira, yet each folder appears only once. The
    // entries whose first folder name is itself not UTF-8 are reported at "pack.zip", the
    // archive's root.
    EXPECT_EQ (told.joinIntoString ("|"), "pack.zip/Presets/VW Padmira/Pack|pack.zip/Presets/VW Padmira|pack.zip/Presets|pack.zip");

    // Every other entry is in place, and nothing else was written anywhere.
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira/Pack/Lead.fx").loadFileAsString(), "lead");
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira/Pack/Pad.fx").loadFileAsString(), "pad");
    // The four are VW Padmira, Pack, Lead.fx and Pad.fx. The folder whose name is not UTF-8 is not
    // created at all.
    EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 4) << "two folders and two presets";
    EXPECT_TRUE (hiddenFilesBelow (userBaseFolder).isEmpty()) << hiddenFilesBelow (userBaseFolder).joinIntoString (", ");
    expectUserFilesUntouched();

    // A pack of such names alone holds no preset, and still tells where they were.
    wipeUserFolders();
    presetsFolder.createDirectory();
    writeZipOfRawNames (archive(), { { "Presets/VW Padmira/Pack/Lax 10 \x80 sale.fx", "skipped" } });
    told.clear();
    // When every entry is skipped, the install fails with this message, but the skipped entry's
    // folder is still reported.
    EXPECT_EQ (PackInstaller::install (archive(), userBaseFolder, presetsFolder, &told).getErrorMessage(), "it holds no preset");
    EXPECT_EQ (told, juce::StringArray ("pack.zip/Presets/VW Padmira/Pack"));
    EXPECT_TRUE (presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
}

// A path part that starts with "~" is refused wherever it appears, including "~" alone, "~~", a
// 301-character "~" name, and a leading "~/".
TEST_F (PackInstallation, EntryNamesThatBeginWithATildeAreRefusedAndNeverNameAHomeFolder)
{
    const auto longName = "~" + juce::String::repeatedString ("a", 300);

    for (const auto& name : { juce::String ("Presets/VW Padmira/~"), juce::String ("Presets/VW Padmira/~root"), juce::String ("Presets/~/x.fx"),
                              "Presets/VW Padmira/" + longName + ".fx", "Presets/" + longName + "/x.fx", juce::String ("Presets/VW Padmira/~~"),
                              juce::String ("Presets/a/~c"), juce::String ("~/Presets/x.fx") })
    {
        // The good entry comes first this time. Its absence afterwards shows the refusal does not
        // depend on the bad entry coming first.
        writeZip (archive(), { { "Presets/VW Padmira/Good.fx", "good" }, { name, "evil" } });
        EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder)) << name;
        expectUserFilesUntouched();
        EXPECT_FALSE (presetsFolder.getChildFile ("VW Padmira/Good.fx").exists()) << name;
    }

    // The fuzzed archive: "~" and 200 letters.
    writeBytes (archive(), fixtureBytes ("hostile/pack-entry-name-tilde.zip"));
    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_FALSE (presetsFolder.getChildFile ("VWPadmira").exists());
    expectUserFilesUntouched();
}

// Each case has a good replacement for keep.fx that is met before, or in the same member as, the
// problem. The whole user base folder must look the same after the failed install as it did before
// it.
TEST_F (PackInstallation, AnInstallThatFailsChangesNoFile)
{
    const auto keep = presetsFolder.getChildFile ("VW Padmira/keep.fx");
    const auto folderInTheWay = presetsFolder.getChildFile ("VW Padmira/Folder.fx");
    // Just over the installer's per-entry cap, as 1024 more '0' characters than
    // PackInstaller::maxEntryBytes allows.
    const juce::String tooLarge = juce::String::repeatedString ("0", (int) PackInstaller::maxEntryBytes + 1024);
    const juce::String bigText = juce::String::repeatedString ("padmira ", 8192);
    const auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 (utf8)), times); };
    // 40 parts of 119 letters plus a slash make a 4800-character path below "Presets/". That is
    // longer than the 4096-byte path limit the later test keeps under.
    const auto deepFolders = juce::String::repeatedString (juce::String::repeatedString ("d", 119) + "/", 40);

    struct Case
    {
        const char* what;
        std::vector<ZipMember> members;
        int level;
        // Offsets inside each central-directory record of the ZIP format: 16 is the CRC-32, 24 the
        // uncompressed size and 38 the external attributes. patchValue is written there when
        // patchOffset is not zero.
        int patchOffset; // a field of every central-directory record, or 0
        juce::uint32 patchValue;
    };

    // The name cases count bytes, not characters. 123 three-byte characters are 369 bytes. 100
    // three-byte characters plus ".fx" are 303 bytes. 70 four-byte characters plus ".fx" are 283
    // bytes. A 90-character folder of three-byte characters is 270 bytes. Each of these is over
    // the 255-byte name limit.
    const std::vector<Case> cases {
        { "a later entry outside the presets", { { "Presets/VW Padmira/keep.fx", "new" }, { "../escape.fx", "x" } }, 0, 0, 0 },
        { "a later entry too large", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/big.fx", tooLarge } }, 9, 0, 0 },
        { "a later entry's target is a folder", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/VW Padmira/Folder.fx", "x" } }, 0, 0, 0 },
        { "a later entry below a file", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/VW Padmira/keep.fx/x.fx", "x" } }, 0, 0, 0 },
        { "a later link", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/link.fx", "/tmp/padmira-escape.fx" } }, 0, 38, 0xa1ff0000u },
        { "a stored entry longer than it says", { { "Presets/VW Padmira/keep.fx", "new, and longer" } }, 0, 24, 3 },
        { "a deflated entry longer than it says", { { "Presets/VW Padmira/keep.fx", bigText } }, 9, 24, 10 },
        { "a deflated entry shorter than it says", { { "Presets/VW Padmira/keep.fx", bigText } }, 9, 24, 70000 },
        { "a stored entry whose CRC-32 differs", { { "Presets/VW Padmira/keep.fx", "new" } }, 0, 16, 0x12345678 },
        { "a deflated entry whose CRC-32 differs", { { "Presets/VW Padmira/keep.fx", bigText } }, 9, 16, 0x12345678 },
        { "a later name of 123 three-byte characters", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/VW Padmira/" + repeated ("\xe2\x82\xac", 123), "x" } }, 0, 0, 0 },
        { "a later name of 100 ideographs and an extension", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/VW Padmira/" + repeated ("\xe4\xb8\xad", 100) + ".fx", "x" } }, 0, 0, 0 },
        { "a later name of 70 four-byte characters", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/VW Padmira/" + repeated ("\xf0\x9f\x8e\xb9", 70) + ".fx", "x" } }, 0, 0, 0 },
        { "a later folder name too long in bytes", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/VW Padmira/" + repeated ("\xe2\x82\xac", 90) + "/x.fx", "x" } }, 0, 0, 0 },
        { "a later entry 40 folders of 120 characters deep", { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/" + deepFolders + "x.fx", "x" } }, 0, 0, 0 },
    };

    // A snapshot of everything below the user base folder. Each entry is a relative path plus a
    // trailing "/" for folders, or the first 20 characters of a file. The snapshot is sorted and
    // does not follow links, so any leftover or changed file shows up as a difference.
    const auto everything = [] {
        juce::StringArray found;

        for (const auto& file : userBaseFolder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            found.add (file.getRelativePathFrom (userBaseFolder) + (file.isDirectory() ? "/" : " " + file.loadFileAsString().substring (0, 20)));

        found.sort (false);
        return found;
    };

    for (const auto& c : cases)
    {
        keep.getParentDirectory().createDirectory();
        keep.replaceWithText ("old");
        folderInTheWay.createDirectory();
        writeZip (archive(), c.members, c.level);

        // The archive is first written whole and correct, and only then has one field patched. The
        // installer thus meets an otherwise well-formed archive that disagrees with itself.
        if (c.patchOffset != 0)
            patchCentralDirectory (archive(), c.patchOffset, c.patchValue);

        // Taken after keep.fx and the folder in the way exist, so the comparison covers only what
        // the install itself does.
        const auto before = everything();
        EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder)) << c.what;
        EXPECT_EQ (keep.loadFileAsString(), "old") << c.what;
        EXPECT_EQ (everything(), before) << c.what;
        expectUserFilesUntouched();
    }

    // The same entries whole install, and leave nothing of their way behind.
    writeZip (archive(), { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/VW Padmira/Big.fx", bigText } }, 9);
    const auto before = everything();
    EXPECT_TRUE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_EQ (keep.loadFileAsString(), "new");
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira/Big.fx").loadFileAsString(), bigText);
    // The only changes expected are keep.fx's new content and the added Big.fx. Any staging file
    // left behind would make the lists differ.
    auto expected = before;
    expected.removeString ("Presets/VW Padmira/keep.fx old");
    expected.add ("Presets/VW Padmira/keep.fx new");
    expected.add ("Presets/VW Padmira/Big.fx " + bigText.substring (0, 20));
    expected.sort (false);
    EXPECT_EQ (everything(), expected);
}

// The third entry cannot be renamed into place. The keep.fx replacement and the new Fresh folder
// from the first two entries must then be rolled back.
TEST_F (PackInstallation, ARenameRefusedAfterOthersUndoesThemAll)
{
    const auto keep = presetsFolder.getChildFile ("VW Padmira/keep.fx");
    const auto lockedFolder = presetsFolder.getChildFile ("VW Padmira/Locked");
    const auto locked = lockedFolder.getChildFile ("locked.fx");
    keep.getParentDirectory().createDirectory();
    keep.replaceWithText ("old");
    lockedFolder.createDirectory();
    locked.replaceWithText ("locked");

    // An immutable file: no rename replaces it, not even the superuser's, and no second name
    // can be linked to it. Only where the file system and the user's rights allow the flag.
    const auto setImmutable = [&locked] (bool on) {
        // Sets or clears the file system's immutable flag through the Linux flag ioctls. It
        // reports false when the file cannot be opened or the flags cannot be read or written.
        const auto fd = ::open (locked.getFullPathName().toRawUTF8(), O_RDONLY);
        int flags = 0;
        // The second ioctl receives the updated flags through an assignment made inside its
        // argument, so the flags read by the first call are reused with only the immutable bit
        // changed.
        const auto done = fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0
                          && ::ioctl (fd, FS_IOC_SETFLAGS, &(flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL))) == 0;

        if (fd >= 0)
            ::close (fd);

        return done;
    };

    // Elsewhere a folder the user may not write: nothing is renamed into it.
    const auto setReadOnly = [&lockedFolder] (bool on) {
        // Success also requires that a probe file can no longer be created. This matters for a
        // superuser, whom the read-only mode alone does not stop.
        return lockedFolder.setReadOnly (on, false) && (! on || ! lockedFolder.getChildFile ("probe").create());
    };

    const auto immutable = setImmutable (true);

    // The immutable flag is preferred. The read-only folder is tried only when the flag cannot be
    // set, and the test is skipped when neither works.
    if (! immutable && ! setReadOnly (true))
    {
        setReadOnly (false);
        GTEST_SKIP() << "neither immutable files nor read-only folders here";
    }

    // Undoes whichever lock was set, so the TearDown wipe can delete the locked file and its
    // folder.
    const juce::ScopeGuard unlock { [&] { immutable ? setImmutable (false) : setReadOnly (false); } };
    // locked.fx is the last entry, so keep.fx and Fresh/new.fx are already handled by the time its
    // rename is refused.
    writeZip (archive(), { { "Presets/VW Padmira/keep.fx", "new" }, { "Presets/VW Padmira/Fresh/new.fx", "new" }, { "Presets/VW Padmira/Locked/locked.fx", "new" } });

    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_EQ (keep.loadFileAsString(), "old");
    EXPECT_EQ (locked.loadFileAsString(), "locked");
    EXPECT_FALSE (presetsFolder.getChildFile ("VW Padmira/Fresh").exists());
    // The four are VW Padmira, Locked, keep.fx and locked.fx. The Fresh folder the install would
    // have made is gone again.
    EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 4) << "the folders, keep.fx and locked.fx";
}

TEST_F (PackInstallation, NamesAndPathsUpToTheFileSystemsLimitsInstall)
{
    // 255 bytes is the longest name; a path stays below 4096 bytes.
    const auto name = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 84) + ".fx";
    // 30 parts of 99 letters plus a slash add 3000 characters of folders below the presets folder.
    const auto folders = juce::String::repeatedString (juce::String::repeatedString ("d", 99) + "/", 30);
    // 84 three-byte characters make 252 bytes, and ".fx" adds 3, giving exactly 255, the longest
    // name allowed.
    ASSERT_EQ (name.getNumBytesAsUTF8(), 255u);

    writeZip (archive(), { { "Presets/VW Padmira/" + name, "long" }, { "Presets/" + folders + "deep.fx", "deep" } });
    EXPECT_TRUE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira/" + name).loadFileAsString(), "long");
    EXPECT_EQ (presetsFolder.getChildFile (folders + "deep.fx").loadFileAsString(), "deep");
}

// Each case puts a link below the presets folder, pointing outward, sideways or in a loop. Each
// archive has one entry routed through that link. The entry must be refused, the link kept as it
// is, and nothing written at either end.
TEST_F (PackInstallation, NoEntryIsWrittenThroughALink)
{
    const auto pack = presetsFolder.getChildFile ("VW Padmira/Pack");
    const auto outside = userBaseFolder.getSiblingFile ("outside");
    const auto otherPack = presetsFolder.getChildFile ("VW Padmira/Other");

    struct Case
    {
        const char* what;
        const char* link;    // below the presets folder
        juce::File pointsTo; // a file or a folder
        const char* entry;   // below the user base folder
        // When true, a second link B pointing back to A is made, so the two links loop in turn.
        bool linkedBack = false;
    };

    // These links are made by calling createSymbolicLink on the target file, with the link's own
    // path as the argument. The "Loop" link points at itself, and "Gone" targets do not exist.
    const Case cases[] {
        { "a folder link out of the presets", "VW Padmira/Pack/Out", outside, "Presets/VW Padmira/Pack/Out/new.fx" },
        { "a folder link high up", "Linked", outside, "Presets/Linked/Pack/new.fx" },
        { "a folder link to another pack", "VW Padmira/Pack/Other", otherPack, "Presets/VW Padmira/Pack/Other/new.fx" },
        { "a link where a preset is", "VW Padmira/Pack/Lead.fx", outside.getChildFile ("kept.fx"), "Presets/VW Padmira/Pack/Lead.fx" },
        { "a link to nothing where a preset goes", "VW Padmira/Pack/Gone.fx", outside.getChildFile ("gone.fx"), "Presets/VW Padmira/Pack/Gone.fx" },
        { "a link to nothing on the way", "VW Padmira/Pack/Gone", outside.getChildFile ("gone"), "Presets/VW Padmira/Pack/Gone/new.fx" },
        { "a link that loops", "VW Padmira/Pack/Loop", pack.getChildFile ("Loop"), "Presets/VW Padmira/Pack/Loop/new.fx" },
        { "links that loop in turn", "VW Padmira/Pack/A", pack.getChildFile ("B"), "Presets/VW Padmira/Pack/A/new.fx", true },
    };

    for (const auto& c : cases)
    {
        wipeUserFolders();
        outside.deleteRecursively();
        outside.createDirectory();
        outside.getChildFile ("kept.fx").replaceWithText ("kept");
        otherPack.createDirectory();
        pack.createDirectory();
        ASSERT_TRUE (c.pointsTo.createSymbolicLink (presetsFolder.getChildFile (c.link), true)) << c.what;

        if (c.linkedBack)
        {
            // A already points to B. This makes B point to A.
            ASSERT_TRUE (pack.getChildFile ("A").createSymbolicLink (pack.getChildFile ("B"), true));
        }

        writeZip (archive(), { { "Presets/VW Padmira/Pack/Fine.fx", "fine" }, { c.entry, "new" } });
        EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder)) << c.what;

        // outside holds only kept.fx, so nothing was created through a link that leads there.
        EXPECT_EQ (outside.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1) << c.what;
        EXPECT_EQ (outside.getChildFile ("kept.fx").loadFileAsString(), "kept") << c.what;
        EXPECT_TRUE (otherPack.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << c.what;
        EXPECT_TRUE (presetsFolder.getChildFile (c.link).isSymbolicLink()) << c.what;
        EXPECT_FALSE (pack.getChildFile ("Fine.fx").exists()) << c.what << ": a pack goes in whole or not at all";
    }

    outside.deleteRecursively();
}

// Every entry in the list is refused. Some name the User folder in any mix of cases. Others pass
// through or end in a dot-named part, or are the User folder itself.
TEST_F (PackInstallation, APackNeverWritesIntoTheUsersOwnPresetsOrAHiddenPlace)
{
    const auto mine = presetsFolder.getChildFile ("VW Padmira/User/Mine.fx");

    // The archive may come from a file system that does not tell cases apart, where any of these
    // is the user's folder; a hidden place is one that no scan lists.
    for (const auto* entry : { "Presets/VW Padmira/User/Mine.fx", "Presets/VW Padmira/User/New.fx", "Presets/VW Padmira/user/Mine.fx",
                               "Presets/VW Padmira/USER/New.fx", "Presets/VW Padmira/uSeR/Sub/New.fx", "Presets/User/New.fx",
                               "Presets/VW Padmira/User", "Presets/VW Padmira/.x/New.fx", "Presets/VW Padmira/.../New.fx",
                               "Presets/VW Padmira/.New.fx", "Presets/.hidden/VW Padmira/New.fx" })
    {
        wipeUserFolders();
        mine.getParentDirectory().createDirectory();
        mine.replaceWithText ("mine");

        writeZip (archive(), { { "Presets/VW Padmira/Pack/Fine.fx", "fine" }, { entry, "theirs" } });
        EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder)) << entry;
        EXPECT_EQ (mine.loadFileAsString(), "mine") << entry;
        // The User folder holds only Mine.fx afterwards. An entry such as "User/New.fx" added
        // nothing next to it.
        EXPECT_EQ (mine.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << entry;
        EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFiles, true).size(), 1) << entry;
    }

    // A preset that merely carries the name is a pack's own.
    writeZip (archive(), { { "Presets/VW Padmira/Pack/User.fx", "pack" } });
    EXPECT_TRUE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_EQ (mine.loadFileAsString(), "mine");
}

TEST_F (PackInstallation, LinksHugeMembersAndEndlessArchivesAreRefused)
{
    // A symbolic link (the Unix file type in the external attributes).
    writeZip (archive(), { { "Presets/link.fx", "/tmp/padmira-escape.fx" } });
    // Patches the external attributes so the entry reads as a symbolic link whose target is its
    // own content.
    patchCentralDirectory (archive(), 38, 0xa1ff0000u);
    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_FALSE (presetsFolder.getChildFile ("link.fx").exists());

    // A header that claims gigabytes.
    writeZip (archive(), { { "Presets/big.fx", "small" } });
    // Only the size field claims gigabytes. The member itself holds five bytes.
    patchCentralDirectory (archive(), 24, 0xfffffff0u);
    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_FALSE (presetsFolder.getChildFile ("big.fx").exists());

    // A highly compressible member past the cap: refused by its size before a byte is written.
    const juce::String zeros = juce::String::repeatedString ("0", (int) PackInstaller::maxEntryBytes + 1024);
    writeZip (archive(), { { "Presets/bomb.fx", zeros } }, 9);
    // Deflation squeezes the oversized run of zeros into an archive under 1 MiB. The refusal must
    // therefore come from the stated size, not from the archive's size.
    EXPECT_LT (archive().getSize(), 1024 * 1024);
    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_FALSE (presetsFolder.getChildFile ("bomb.fx").exists());

    // The same member whose header claims 16 bytes never expands past the claim, and is no
    // member cut to its claim either.
    patchCentralDirectory (archive(), 24, 16u);
    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_FALSE (presetsFolder.getChildFile ("bomb.fx").exists());

    // Too many entries: nothing is written at all.
    std::vector<ZipMember> many;
    // 10000 entries of one byte each. The refusal comes from the number of entries, since each
    // entry alone is small.
    for (int i = 0; i < 10000; ++i)
        many.push_back ({ "Presets/many/" + juce::String (i) + ".fx", "x" });
    writeZip (archive(), many);
    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_FALSE (presetsFolder.getChildFile ("many").exists());

    // Not an archive, empty, truncated.
    for (const auto& bytes : { juce::MemoryBlock ("not a zip at all", 16), juce::MemoryBlock() })
    {
        writeBytes (archive(), bytes);
        EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    }

    writeZip (archive(), { { "Presets/cut.fx", juce::String::repeatedString ("abc", 1000) } });
    juce::MemoryBlock whole;
    archive().loadFileAsData (whole);
    // Keeps only the first half of a valid archive's bytes, which cuts off its central directory.
    writeBytes (archive(), juce::MemoryBlock (whole.getData(), whole.getSize() / 2));
    EXPECT_FALSE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    expectUserFilesUntouched();
}

// FileSizeLimit caps how many bytes any one file may take while it is in scope. Each case cuts the
// staged big preset short. Both old presets must survive, including small.fx, whose new copy would
// have fit.
TEST_F (PackInstallation, ADiskThatFillsUpKeepsEveryOlderPresetWhole)
{
    // The disk takes only so many bytes of any one file: the staged copy of a large preset is cut
    // short by the file system, without an error on the write that the cut ended.
    const auto big = presetsFolder.getChildFile ("VW Padmira/Pack/big2.fx");
    const auto small = presetsFolder.getChildFile ("VW Padmira/Pack/small.fx");
    // "padmira preset " has 15 characters, and 716800 / 15 rounds down to 47786 repeats, which is
    // 716790 characters, about 700 KiB. Every limit in the cases is below that.
    const juce::String bigText = juce::String::repeatedString ("padmira preset ", 700 * 1024 / 15);

    struct Case
    {
        const char* what;
        size_t sizeLimit;
        int level;
    };

    const Case cases[] {
        { "stored, cut at 476 KiB", 476 * 1024, 0 },
        { "deflated, cut at 476 KiB", 476 * 1024, 9 },
        { "stored, cut at one byte short", (size_t) bigText.length() - 1, 0 },
        { "stored, cut at 4 KiB", 4096, 0 },
    };

    for (const auto& c : cases)
    {
        wipeUserFolders();
        big.getParentDirectory().createDirectory();
        big.replaceWithText ("old big");
        small.replaceWithText ("old small");
        writeZip (archive(), { { "Presets/VW Padmira/Pack/small.fx", "new small" }, { "Presets/VW Padmira/Pack/big2.fx", bigText } }, c.level);

        bool installed = true;
        {
            // Scoped so the limit is lifted before the checks and the final install below.
            const FileSizeLimit limit (c.sizeLimit);
            installed = PackInstaller::install (archive(), userBaseFolder, presetsFolder);
        }

        EXPECT_FALSE (installed) << c.what;
        EXPECT_TRUE (big.loadFileAsString() == "old big") << c.what << ": the older preset is now " << big.getSize() << " other bytes";
        EXPECT_EQ (small.loadFileAsString(), "old small") << c.what;
        // The four are VW Padmira, Pack, big2.fx and small.fx. Any staged copy left behind would
        // raise the count.
        EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(), 4)
            << c.what << ": the two presets and their folders, nothing staged left";
    }

    // With room on the disk, the same pack installs.
    EXPECT_TRUE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));
    EXPECT_TRUE (big.loadFileAsString() == bigText);
}

// Twelve presets are spread across an existing folder (Pack A) and a new folder chain (Pack
// B/Sub). DiskSyncWatch records every path that was synced. Only paths below the presets folder
// are counted.
TEST_F (PackInstallation, EachPresetReachesTheDiskOnceAndThenEveryFolderItLandedIn)
{
    // The staged copies are thrown away: only what lands in its place is made to last. Each
    // preset's bytes are synced once, then each folder that got a new name: the presets' own
    // and those that hold a folder the install made.
    constexpr int presetsPerFolder = 6;
    const auto packA = presetsFolder.getChildFile ("VW Padmira/Pack A");
    const auto sub = presetsFolder.getChildFile ("VW Padmira/Pack B/Sub");
    packA.createDirectory();
    packA.getChildFile ("p0.fx").replaceWithText ("old");

    std::vector<ZipMember> members;

    for (int i = 0; i < presetsPerFolder; ++i)
    {
        members.push_back ({ "Presets/VW Padmira/Pack A/p" + juce::String (i) + ".fx", "a" + juce::String (i) });
        members.push_back ({ "Presets/VW Padmira/Pack B/Sub/p" + juce::String (i) + ".fx", "b" + juce::String (i) });
    }

    writeZip (archive(), members);

    juce::StringArray synced;
    {
        DiskSyncWatch syncs;
        ASSERT_TRUE (PackInstaller::install (archive(), userBaseFolder, presetsFolder));

        for (const auto& path : syncs.getSyncedPaths())
            if (juce::File (path).isAChildOf (presetsFolder))
                synced.add (path);
    }

    // Pack A and Sub receive presets. Pack B holds Sub, and VW Padmira holds Pack B, both folders
    // made by the install. The presets folder itself is not listed, because VW Padmira existed
    // already.
    const juce::StringArray landingFolders { packA.getFullPathName(), sub.getFullPathName(), sub.getParentDirectory().getFullPathName(),
                                             packA.getParentDirectory().getFullPathName() };
    // Every synced path that is not a landing folder counts as a file sync. A synced staging
    // folder would therefore push fileSyncs past 12.
    int fileSyncs = 0, lastFileSync = -1, firstFolderSync = synced.size();

    for (int i = 0; i < synced.size(); ++i)
    {
        if (landingFolders.contains (synced[i]))
        {
            firstFolderSync = juce::jmin (firstFolderSync, i);
        }
        else
        {
            ++fileSyncs;
            lastFileSync = i;
        }
    }

    EXPECT_EQ (fileSyncs, 2 * presetsPerFolder) << "each preset's bytes once, no staging folder: " << synced.joinIntoString (", ");

    for (const auto& folder : landingFolders)
        EXPECT_EQ (std::count (synced.begin(), synced.end(), folder), 1) << folder << " synced once";

    // The last file sync must come before the first folder sync. Each folder's new names then
    // point at bytes that are already on the disk.
    EXPECT_LT (lastFileSync, firstFolderSync) << "the folders are synced once the presets' bytes are on the disk";

    for (int i = 0; i < presetsPerFolder; ++i)
    {
        EXPECT_EQ (packA.getChildFile ("p" + juce::String (i) + ".fx").loadFileAsString(), "a" + juce::String (i));
        EXPECT_EQ (sub.getChildFile ("p" + juce::String (i) + ".fx").loadFileAsString(), "b" + juce::String (i));
    }
}

// Each case has presets that cannot all keep their names. A name may be cut or cleaned into
// another, used twice, or hold control characters, or the pack may hold only folders. The whole
// pack must be refused with a message, and only keep.fx and its folder may remain.
TEST_F (PackInstallation, APackWhosePresetsCannotAllKeepTheirOwnNamesIsRefusedWhole)
{
    const auto keep = presetsFolder.getChildFile ("VW Padmira/keep.fx");
    // 140 letters plus "a.fx" make 145 characters. The accepted name below is 125 letters plus
    // ".fx", which is 128.
    const auto longStem = juce::String::repeatedString ("L", 140);

    struct Case
    {
        const char* what;
        std::vector<ZipMember> members;
    };

    // "Presets//VW Padmira" and "Presets/VW Padmira" lead to the same file. A duplicate after
    // normalising is still a duplicate.
    const std::vector<Case> cases {
        { "two long names cut to one", { { "Presets/VW Padmira/" + longStem + "a.fx", "a" }, { "Presets/VW Padmira/" + longStem + "b.fx", "b" } } },
        { "one long name cut", { { "Presets/VW Padmira/" + longStem + "a.fx", "a" } } },
        { "two names cleaned to one", { { "Presets/VW Padmira/a:b.fx", "1" }, { "Presets/VW Padmira/ab.fx", "2" } } },
        { "the same name twice", { { "Presets/VW Padmira/Twice.fx", "1" }, { "Presets/VW Padmira/Twice.fx", "2" } } },
        { "the same path spelt two ways", { { "Presets/VW Padmira/Twice.fx", "1" }, { "Presets//VW Padmira/Twice.fx", "2" } } },
        { "folders only", { { "Presets/", "" }, { "Presets/VW Padmira/", "" }, { "Presets/VW Padmira/Pack/", "" } } },
        { "a newline in a name", { { "Presets/VW Padmira/Good.fx", "good" }, { "Presets/VW Padmira/Bad\nName.fx", "x" } } },
        { "a tab in a folder name", { { "Presets/VW Padmira/Good.fx", "good" }, { "Presets/VW\tPadmira/x.fx", "x" } } },
        { "a carriage return", { { "Presets/VW Padmira/Good.fx", "good" }, { "Presets/VW Padmira/Bad\rName.fx", "x" } } },
        { "an escape character", { { "Presets/VW Padmira/Good.fx", "good" }, { "Presets/VW Padmira/\x1b[31mRed.fx", "x" } } },
        { "a delete character", { { "Presets/VW Padmira/Good.fx", "good" }, { "Presets/VW Padmira/Bad\x7f.fx", "x" } } },
    };

    for (const auto& c : cases)
    {
        wipeUserFolders();
        keep.getParentDirectory().createDirectory();
        keep.replaceWithText ("old");
        writeZip (archive(), c.members);

        const auto result = PackInstaller::install (archive(), userBaseFolder, presetsFolder);
        EXPECT_FALSE (result) << c.what;
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty()) << c.what << ": a refused pack says why";
        EXPECT_EQ (keep.loadFileAsString(), "old") << c.what;
        EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(), 2)
            << c.what << ": keep.fx and its folder";
    }

    // Names up to the length a file name keeps, and with characters that stay as they are.
    const auto longest = juce::String::repeatedString ("L", 125) + ".fx";
    // These names must install unchanged. One is 128 characters long. The other holds non-ASCII
    // UTF-8 bytes, an ampersand, a space and parentheses.
    writeZip (archive(), { { "Presets/VW Padmira/" + longest, "long" }, { juce::String (juce::CharPointer_UTF8 ("Presets/VW Padmira/Caf\xc3\xa9 & Bar (2).fx")), "cafe" } });
    const auto result = PackInstaller::install (archive(), userBaseFolder, presetsFolder);
    EXPECT_TRUE (result) << result.getErrorMessage();
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira/" + longest).loadFileAsString(), "long");
    EXPECT_EQ (presetsFolder.getChildFile (juce::String (juce::CharPointer_UTF8 ("VW Padmira/Caf\xc3\xa9 & Bar (2).fx"))).loadFileAsString(), "cafe");
}
