/*
 * Tests that the library manager's downloads, pack installs, folder scans, row deletions and
 * library file saves show the expected desktop notices the expected number of times, and leave the
 * expected files behind. The fixture loads a fresh library against a local test service before
 * each test and tears it all down afterwards. Work finishes asynchronously, so each test starts an
 * action and then pumps messages until a condition holds. Counts are taken from the notices
 * recorded since the mark, usually after a short extra pump so that a late duplicate would still
 * be counted.
 */
#include "core/FolderLayout.h"
#include "core/UnreadFile.h"
#include "core/UnwrittenFileMarks.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryTesting.h"
#include "library/MyScanner.h"
#include "library/PackInstaller.h"
#include "platform/ListedFileName.h"
#include "support/DesktopNotices.h"
#include "support/FileSizeLimit.h"
#include "support/HostileAudio.h"
#include "support/LocalTestService.h"
#include "support/MemoryLimit.h"
#include "support/NotUtf8Names.h"
#include "support/UserFolders.h"
#include "ui/VW_FileBrowserDialog.h"
#include "ui/support/PixelTesting.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace LibraryTesting;

namespace
{
    // The notices paint with the product's look-and-feel.
    class LibraryNotices : public StyleSheetTest
    {
    protected:
        // The library is loaded last, after the user folders are wiped, so it never sees library
        // files or downloads left by an earlier test.
        void SetUp() override
        {
            StyleSheetTest::SetUp();
            wipeUserFolders();
            service.activate();
            manager = loadedLibrary();
        }

        void TearDown() override
        {
            // The manager is destroyed before the folders are wiped because destroying it writes
            // library files, as the "Samples" test below shows. Wiping afterwards keeps those
            // files from reaching the next test.
            manager.reset();
            closeNoticesOnDesktop();
            wipeUserFolders();
        }

        // Joins by plain concatenation, so the path must begin with "/", as "/packs/pack.zip"
        // does.
        juce::URL served (const juce::String& path) const { return juce::URL (service.getAddress() + path); }

        void serveZip (const juce::String& path, const std::vector<ZipMember>& members)
        {
            // The archive is built in the temp folder and deleted once its bytes are read, so only
            // the served copy remains.
            const auto made = writeZip (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("made.zip"), members);
            juce::MemoryBlock bytes;
            made.loadFileAsData (bytes);
            made.deleteFile();
            // The string is built with an explicit size so zero bytes inside the archive are kept.
            service.serveFile (path.toStdString(), std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));
        }

        static bool showsNotice (const juce::String& text)
        {
            // Needs a whole-text match through StringArray::contains. It returns false if
            // pumpMessagesUntil gives up before the text appears.
            return pumpMessagesUntil ([&] { return noticesShownSinceMark().contains (text); });
        }

        /** How often a notice with the text was shown, as the notice layer recorded it. */
        static int timesSeen (const juce::String& text)
        {
            const auto shown = noticesShownSinceMark();
            // std::count also matches whole texts, so a notice that only contains the text is not
            // counted.
            return (int) std::count (shown.begin(), shown.end(), text);
        }


        LocalTestService service;
        std::unique_ptr<LibraryManager> manager;
    };
}

TEST_F (LibraryNotices, DownloadedPackIsInstalledAnnouncedAndDeleted)
{
    // The preset already exists with "old" so the test can show that the install overwrites it.
    const auto preset = presetsFolder.getChildFile ("VW Padmira/Pack/Lead.fx");
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText ("old");
    serveZip ("/packs/pack.zip", { { "Presets/VW Padmira/Pack/Lead.fx", "new" } });

    // A non-null result only means the download started; the later waits see it finish.
    ASSERT_NE (manager->downloadFile (served ("/packs/pack.zip"), {}), nullptr);
    ASSERT_TRUE (showsNotice ("New Presets Installed"));
    EXPECT_EQ (preset.loadFileAsString(), "new");
    // The archive is deleted once its install has succeeded.
    EXPECT_FALSE (downloadsFolder.getChildFile ("packs/pack.zip").exists());
    // The notices are joined before the search, so any notice that merely includes "Install
    // Failed" also fails the test.
    EXPECT_FALSE (noticesShownSinceMark().joinIntoString ("|").contains ("Install Failed"));
}

TEST_F (LibraryNotices, HostilePackShowsInstallFailedTouchesNothingAndIsKept)
{
    const auto settings = settingsFolder.getChildFile ("settings.xml");
    settingsFolder.createDirectory();
    settings.replaceWithText ("mine");
    // One member lands in Settings, one climbs out with "../", and one is an ordinary preset.
    serveZip ("/packs/evil.zip", { { "Settings/settings.xml", "theirs" }, { "../escape.fx", "x" }, { "Presets/ok.fx", "ok" } });

    ASSERT_NE (manager->downloadFile (served ("/packs/evil.zip"), {}), nullptr);
    // The wait ends on the first failure notice; the checks that follow show the pack was refused
    // as a whole.
    ASSERT_TRUE (showsNotice ("Install Failed: it holds a file outside the presets"));
    EXPECT_EQ (settings.loadFileAsString(), "mine");
    EXPECT_FALSE (userBaseFolder.getSiblingFile ("escape.fx").exists());
    // The harmless member is not written either, so nothing from a refused pack reaches the
    // presets.
    EXPECT_FALSE (presetsFolder.getChildFile ("ok.fx").exists());
    // A refused archive stays in the downloads instead of being deleted.
    EXPECT_TRUE (downloadsFolder.getChildFile ("packs/evil.zip").existsAsFile());

    // Garbage served as a pack: the same notice, and the file stays.
    service.serveFile ("/packs/garbage.zip", "this is no archive");
    // The first pack's notices are closed before the second download starts.
    closeNoticesOnDesktop();
    ASSERT_NE (manager->downloadFile (served ("/packs/garbage.zip"), {}), nullptr);
    ASSERT_TRUE (showsNotice ("Install Failed: the archive cannot be read"));
    EXPECT_TRUE (downloadsFolder.getChildFile ("packs/garbage.zip").existsAsFile());
}

TEST_F (LibraryNotices, ADownloadedPackInstallsBesideEntriesWhoseNamesAreNotUtf8AndTellsTheirFolderOnce)
{
    // Unlike serveZip, member names here are raw byte strings, so names that are not valid UTF-8
    // can go into the archive.
    std::vector<std::pair<std::string, juce::String>> members { { "Presets/VW Padmira/Pack/Lead.fx", "lead" } };

    for (const auto& name : namesThatAreNotUtf8 (".fx"))
        members.push_back ({ "Presets/VW Padmira/Pack/" + name, "skipped" });

    const auto made = writeZipOfRawNames (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("made.zip"), members);
    juce::MemoryBlock bytes;
    made.loadFileAsData (bytes);
    made.deleteFile();
    service.serveFile ("/packs/pack.zip", std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()));

    ASSERT_NE (manager->downloadFile (served ("/packs/pack.zip"), {}), nullptr);
    ASSERT_TRUE (showsNotice ("New Presets Installed"));
    // The notice names the folder inside the archive, prefixed by the archive's file name: here
    // "pack.zip/Presets/VW Padmira/Pack".
    const auto skippedNotice = juce::String (ListedFileName::skippedNotice) + " pack.zip/Presets/VW Padmira/Pack";
    EXPECT_TRUE (showsNotice (skippedNotice)) << noticesShownSinceMark().joinIntoString ("|");
    // The extra pump gives a second copy of the notice time to appear before the count.
    pumpMessagesFor (300);
    EXPECT_EQ (timesSeen (skippedNotice), 1);
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira/Pack/Lead.fx").loadFileAsString(), "lead");
    // One entry means only Lead.fx arrived and every skipped name was left out.
    EXPECT_EQ (presetsFolder.getChildFile ("VW Padmira/Pack").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (downloadsFolder.getChildFile ("packs/pack.zip").exists());
}

TEST_F (LibraryNotices, APackThatTheFileSystemCannotTakeChangesNoPresetAndIsReportedOnce)
{
    const auto keep = presetsFolder.getChildFile ("VW Padmira/keep.fx");
    // Each character takes three bytes in UTF-8, so this name is 123 characters and 369 bytes
    // long.
    const auto euros = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 123);
    // 40 folder levels of 120 characters plus a slash each give 4840 characters before "x.fx".
    const auto deep = juce::String::repeatedString (juce::String::repeatedString ("d", 120) + "/", 40);

    for (const auto& entry : { "Presets/VW Padmira/" + euros, "Presets/" + deep + "x.fx" })
    {
        // keep.fx is reset to "old" on each pass, so each case shows on its own that nothing was
        // changed.
        keep.getParentDirectory().createDirectory();
        keep.replaceWithText ("old");
        // The valid keep.fx entry sits beside the over-long one, so it proves the install is all
        // or nothing.
        serveZip ("/packs/long.zip", { { "Presets/VW Padmira/keep.fx", "new" }, { entry, "x" } });
        closeNoticesOnDesktop();

        ASSERT_NE (manager->downloadFile (served ("/packs/long.zip"), {}), nullptr);
        ASSERT_TRUE (showsNotice ("Install Failed: a name in it is too long for the disk"));
        pumpMessagesFor (300);
        const auto shown = noticesShownSinceMark();
        // Any notice starting "Install Failed" counts, so a second failure text would also fail
        // this check.
        EXPECT_EQ (std::count_if (shown.begin(), shown.end(), [] (const juce::String& text) { return text.startsWith ("Install Failed"); }), 1);
        EXPECT_FALSE (noticesShownSinceMark().contains ("New Presets Installed"));
        EXPECT_EQ (keep.loadFileAsString(), "old");
        // The recursive count of two is keep.fx and its "VW Padmira" folder, so no part of the
        // deep path was created.
        EXPECT_EQ (presetsFolder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 2) << "keep.fx and its folder";
        // The loop waits for the downloader to go idle before the next pass serves the same path
        // again.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->api.downloader.isBusy(); }));
    }
}

TEST_F (LibraryNotices, EachKindOfDownloadEndsWithinItsOwnBoundAndOneThatEndsEarlySaysSoOnce)
{
    // Both trickle in over about four seconds, steadily above the stall rate. At a least rate
    // of a pack archive's cap a second, a pack must arrive within about two seconds, while a
    // clip, whose cap is the largest download's, may take several times as long.
    const auto packBytes = [this] {
        const auto made = writeZip (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("slow.zip"),
                                    { { "Presets/VW Padmira/Pack/Slow.fx", juce::String::repeatedString ("s", 40000) } });
        juce::MemoryBlock bytes;
        made.loadFileAsData (bytes);
        made.deleteFile();
        return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }();

    struct Case
    {
        const char* path;
        std::string body;
        // Whether the whole body should end up in the downloads.
        bool arrives;
    };

    const Case cases[] {
        { "/packs/slow.zip", packBytes, false },
        { "/media/slow.wav", std::string (40000, 'w'), true },
    };

    for (const auto& c : cases)
    {
        LocalTestService::Script trickle;
        trickle.failure = LocalTestService::Failure::trickle;
        trickle.body = c.body;
        trickle.contentType = "application/octet-stream";
        // Each 40000-byte body is sent as 80 chunks of 500 bytes.
        trickle.trickleChunkBytes = 500;
        service.script (c.path, trickle);
        closeNoticesOnDesktop();

        // Limits are set again on each pass. The third argument is the pack archive's cap, which
        // the comment above ties to a pack's least rate.
        manager->api.downloader.setLimits (Downloader::defaultSizeLimit, Downloader::defaultStallSeconds, (int) PackInstaller::maxArchiveBytes);
        ASSERT_NE (manager->downloadFile (served (c.path), {}), nullptr) << c.path;
        // The trickle lasts seconds, so this wait allows up to 60 seconds instead of the default.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->api.downloader.isBusy(); }, 60000)) << c.path;
        pumpMessagesFor (300);

        // substring(1) drops the leading slash, so "/packs/slow.zip" maps to "packs/slow.zip"
        // inside the downloads folder.
        const auto file = downloadsFolder.getChildFile (juce::String (c.path).substring (1));
        EXPECT_EQ (file.existsAsFile(), c.arrives) << c.path;
        // The cut-off pack tells it ended early exactly once, and the clip that arrived never
        // does.
        EXPECT_EQ (timesSeen (Downloader::endedEarlyNotice), c.arrives ? 0 : 1) << c.path;
        // A pack that ended early is neither installed nor reported as a failed install.
        EXPECT_FALSE (noticesShownSinceMark().contains ("New Presets Installed")) << c.path;
        EXPECT_FALSE (noticesShownSinceMark().joinIntoString ("|").contains ("Install Failed")) << c.path;
        EXPECT_FALSE (presetsFolder.getChildFile ("VW Padmira/Pack/Slow.fx").exists()) << c.path;
    }

    // The downloader is free again for the next download.
    service.serveFile ("/media/next.wav", "next");
    ASSERT_NE (manager->downloadFile (served ("/media/next.wav"), {}), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return downloadsFolder.getChildFile ("media/next.wav").existsAsFile(); }));
}

TEST_F (LibraryNotices, ADownloadThatGetsNoWholeReplySaysItFailedOnce)
{
    LocalTestService::Script notFound;
    notFound.status = 404;
    // The 404 reply carries an HTML page, so the test checks that the page is not saved as the
    // file.
    notFound.failure = LocalTestService::Failure::htmlPage;

    LocalTestService::Script awayFromLoopback;
    awayFromLoopback.status = 302;
    awayFromLoopback.body = "moved";
    awayFromLoopback.contentType = "text/plain";
    // The redirect points away from the loopback, which the "a refused redirect" case expects to
    // be refused.
    awayFromLoopback.location = "http://192.0.2.1/media/elsewhere.wav";

    service.script ("/media/missing.wav", notFound);
    service.script ("/packs/missing.zip", notFound);
    service.script ("/media/moved.wav", awayFromLoopback);

    struct Case
    {
        const char* what;
        juce::URL url;
    };

    const Case cases[] {
        { "a page of 404", served ("/media/missing.wav") },
        { "a pack's page of 404", served ("/packs/missing.zip") },
        { "a refused redirect", served ("/media/moved.wav") },
        { "no reply at all", juce::URL (LocalTestService::deadAddress() + "/media/none.wav") },
    };

    for (const auto& c : cases)
    {
        closeNoticesOnDesktop();
        ASSERT_NE (manager->downloadFile (c.url, {}), nullptr) << c.what;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->api.downloader.isBusy(); }, 60000)) << c.what;
        // The downloader can go idle before the failure notice is recorded, so this waits for the
        // notice separately.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return timesSeen (Downloader::failedNotice) > 0; })) << c.what;
        pumpMessagesFor (300);

        EXPECT_EQ (timesSeen (Downloader::failedNotice), 1) << c.what;
        EXPECT_EQ (timesSeen (Downloader::endedEarlyNotice), 0) << c.what;
        // No case may leave a file anywhere in the downloads, not even a partial one.
        EXPECT_TRUE (downloadsFolder.findChildFiles (juce::File::findFiles, true).isEmpty()) << c.what;
    }
}

TEST_F (LibraryNotices, TheArchiveInstalledIsTheOneItsReplyDownloaded)
{
    serveZip ("/packs/wanted.zip", { { "Presets/wanted.fx", "wanted" } });

    // Another archive that the downloader is pointed at before the reply is handled.
    const auto other = writeZip (downloadsFolder.getChildFile ("other.zip"), { { "Presets/other.fx", "other" } });

    // The reply waits in the client until the downloader has moved on.
    manager->api.removeChangeListener (manager.get());
    ASSERT_NE (manager->downloadFile (served ("/packs/wanted.zip"), {}), nullptr);
    // The manager is not listening, so the finished reply waits in the results until the listener
    // is restored.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->api.results.getLast().text == API_Adaptor::downloadedText; }));
    // The downloader's source is changed only after the reply is recorded and before it is
    // handled.
    manager->api.downloader.setSource (served ("/packs/other.zip"), other);
    manager->api.addChangeListener (manager.get());
    // This change message makes the manager handle the held reply.
    manager->api.sendChangeMessage();

    ASSERT_TRUE (showsNotice ("New Presets Installed"));
    EXPECT_TRUE (presetsFolder.getChildFile ("wanted.fx").existsAsFile());
    // Only the replied archive is installed, and the other is left untouched on disk.
    EXPECT_FALSE (presetsFolder.getChildFile ("other.fx").exists());
    EXPECT_TRUE (other.existsAsFile());
}

TEST_F (LibraryNotices, NonPackDownloadsInstallNothing)
{
    // The file has an upper-case name and a two-byte body. The test expects it to be kept as a
    // plain download with no notice.
    service.serveFile ("/packs/PACK.ZIP", "PK");
    ASSERT_NE (manager->downloadFile (served ("/packs/PACK.ZIP"), {}), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return downloadsFolder.getChildFile ("packs/PACK.ZIP").existsAsFile(); }));
    // The extra pump lets any install or failure notice appear before the list is checked for
    // emptiness.
    pumpMessagesFor (300);
    EXPECT_TRUE (noticesShownSinceMark().isEmpty());
    EXPECT_TRUE (downloadsFolder.getChildFile ("packs/PACK.ZIP").existsAsFile());
}

TEST_F (LibraryNotices, ChosenFolderIsScannedRecursivelyWithTheDownloads)
{
    const auto root = userBaseFolder.getChildFile ("Audio");

    for (const auto* sub : { "A", "B", "C" })
        writeWav (root.getChildFile (sub).getChildFile (juce::String (sub) + ".wav"), 8000, 800);

    // The downloads folder is scanned too, so four samples are expected: three from the chosen
    // folder and this one. notes.txt is not listed.
    writeWav (downloadsFolder.getChildFile ("Downloaded.wav"), 8000, 800);
    root.getChildFile ("notes.txt").replaceWithText ("not audio");

    // The folder dialog's OK: the library scans the chosen folder and deletes the dialog.
    const auto openDialog = [&] {
        auto* browser = new juce::FileBrowserComponent (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                                        root, nullptr, nullptr);
        auto* dialog = new VW_FileBrowserDialog ("Add Folder", "Choose a folder of samples", browser);
        dialog->addChangeListener (manager.get());
        // A SafePointer turns null once the manager deletes the dialog, which is how the test sees
        // the deletion.
        return juce::Component::SafePointer<VW_FileBrowserDialog> (dialog);
    };

    auto dialog = openDialog();
    dialog->sendChangeMessage();
    // The wait needs both conditions because the rows and the completion notice may arrive in
    // either order.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return manager->samplesTree.getNumChildren() == 4 && timesSeen ("Scan Complete") > 0; }));
    pumpMessagesFor (300);
    // Across the whole scan the start and end notices each appear once.
    EXPECT_EQ (timesSeen ("Scanning ..."), 1);
    EXPECT_EQ (timesSeen ("Scan Complete"), 1);
    EXPECT_EQ (dialog.getComponent(), nullptr) << "the dialog is deleted once its choice is read";

    // The same folder again adds no second folder entry and no second row.
    auto again = openDialog();
    again->sendChangeMessage();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return again.getComponent() == nullptr; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isScanning(); }));
    // Choosing the same folder again leaves one entry under "directories" and still four rows.
    EXPECT_EQ (manager->libraryRoot.getChildWithName ("directories").getNumChildren(), 1);
    EXPECT_EQ (manager->samplesTree.getNumChildren(), 4);
}

TEST_F (LibraryNotices, AScanListsEveryReadableFileAroundAudioFilesThatStateWhatTheyDoNotHoldAndTellsOfThoseOnce)
{
    const auto root = userBaseFolder.getChildFile ("Hostile");
    // Each member of the family has a name and the bytes written for it, which are compared with
    // the file afterwards.
    const auto family = HostileAudio::family();

    for (const auto& c : family)
        writeBytes (root.getChildFile (c.name), c.bytes);

    // Readable files before, among and after them in every order a walk may take.
    const juce::StringArray readable { "000 first.wav", "mmm middle.aiff", "zzz last.wav" };
    writeBytes (root.getChildFile (readable[0]), HostileAudio::wav (800));
    writeBytes (root.getChildFile (readable[1]), HostileAudio::aiff (800));
    writeBytes (root.getChildFile (readable[2]), HostileAudio::wav (800));

    {
        // The limit applies only inside these braces, so the scan runs under a one-gigabyte cap.
        const MemoryLimit limit (MemoryLimit::oneGigabyte);
        manager->addFolderAndScan (root);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isScanning(); }, 60000)) << "the scan never ended";
    }

    juce::StringArray listed;

    for (const auto& entry : manager->samplesTree)
        listed.add (juce::File (entry["path"].toString()).getFileName());

    for (const auto& name : readable)
        EXPECT_TRUE (listed.contains (name)) << name;

    ASSERT_TRUE (pumpMessagesUntil ([&] { return timesSeen ("Scan Complete") > 0; }));
    const auto shown = noticesShownSinceMark();
    const auto told = std::count_if (shown.begin(), shown.end(), [] (const juce::String& text) {
        // startsWith is used because the notice may carry more text after its fixed start.
        return text.startsWith (MyScanner::unreadableNotice);
    });
    // The hostile files are reported together in one notice, not once per file.
    EXPECT_EQ (told, 1) << shown.joinIntoString (" | ");

    for (const auto& c : family)
    {
        juce::MemoryBlock after;
        root.getChildFile (c.name).loadFileAsData (after);
        // The scan must leave every hostile file's bytes unchanged.
        EXPECT_EQ (after, c.bytes) << c.name;
    }
}

TEST_F (LibraryNotices, AScanSkipsAudioFilesWhoseNamesAreNotUtf8TellsTheirFolderOnceAndListsEveryOther)
{
    const auto root = userBaseFolder.getChildFile ("Unzipped");
    const auto sub = root.getChildFile ("Sub");
    writeWav (root.getChildFile ("one.wav"), 8000, 800);
    writeWav (sub.getChildFile ("two.wav"), 8000, 800);
    juce::MemoryBlock wav;
    // The copies share two.wav's bytes, so each would be readable audio if its name could be used.
    ASSERT_TRUE (sub.getChildFile ("two.wav").loadFileAsData (wav));

    for (const auto& name : namesThatAreNotUtf8 (".wav"))
        ASSERT_TRUE (writeFileNamedByBytes (sub, name, wav));

    manager->addFolderAndScan (root);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isScanning(); }, 20000)) << "the scan never ended";

    juce::StringArray listed;

    for (const auto& entry : manager->samplesTree)
        listed.add (juce::File (entry["path"].toString()).getFileName());

    // Sorting makes the comparison independent of the order the walk took.
    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ("one.wav", "two.wav"));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return timesSeen ("Scan Complete") > 0; }));
    const auto shown = noticesShownSinceMark();
    // The notice names the sub-folder by its full path, after the skipped text and a space.
    const auto told = std::count (shown.begin(), shown.end(), juce::String (ListedFileName::skippedNotice) + " " + sub.getFullPathName());
    EXPECT_EQ (told, 1) << shown.joinIntoString (" | ");
    // Seven means two.wav plus each non-UTF-8 copy written, none of them removed by the scan.
    EXPECT_EQ (sub.getNumberOfChildFiles (juce::File::findFiles), 7);
    // The folder is deleted by byte names, the same way its odd names were written.
    deleteFolderByBytes (root);
}

TEST_F (LibraryNotices, FolderLinksThatLoopAreWalkedOnceAndTheScanEnds)
{
    // One sample with links back to its own folder, and a sub-folder with a link to its parent.
    const auto root = userBaseFolder.getChildFile ("Looped");
    writeWav (root.getChildFile ("one.wav"), 8000, 800);
    writeWav (root.getChildFile ("sub/two.wav"), 8000, 800);

    // "self" and "again" both lead back to the root, and "sub/up" leads from the sub-folder to its
    // parent.
    for (const auto& [link, to] : { std::pair<const char*, juce::File> { "self", root }, { "again", root }, { "sub/up", root } })
        ASSERT_TRUE (to.createSymbolicLink (root.getChildFile (link), true)) << link;

    // A link to a folder elsewhere is followed, once.
    const auto elsewhere = userBaseFolder.getChildFile ("Elsewhere");
    writeWav (elsewhere.getChildFile ("three.wav"), 8000, 800);
    // Two links lead to the same outside folder, yet three.wav must be listed once.
    ASSERT_TRUE (elsewhere.createSymbolicLink (root.getChildFile ("out"), true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (root.getChildFile ("sub/out"), true));

    manager->addFolderAndScan (root);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager->isScanning(); }, 20000)) << "the scan never ended";

    juce::StringArray names;

    for (const auto& entry : manager->samplesTree)
        names.add (juce::File (entry["path"].toString()).getFileName());

    names.sort (false);
    // Each sample appears exactly once even though links offer many routes to it, and the scan
    // still ended.
    EXPECT_EQ (names, juce::StringArray ("one.wav", "three.wav", "two.wav"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return timesSeen ("Scan Complete") > 0; }));
}

TEST_F (LibraryNotices, LibraryDestroyedDuringAScanStopsIt)
{
    for (int i = 0; i < 200; ++i)
        writeWav (userBaseFolder.getChildFile ("Many").getChildFile (juce::String (i) + ".wav"), 8000, 80);

    // 200 files make the scan long enough to still be running when the manager is destroyed.
    manager->addFolderAndScan (userBaseFolder.getChildFile ("Many"));
    // The wait's result is not checked; it only makes the reset likely to land mid-scan.
    pumpMessagesUntil ([&] { return manager->samplesTree.getNumChildren() > 10; });
    manager.reset();
    // There are no expectations: the test passes if destroying the manager during the scan and
    // pumping afterwards does not crash.
    pumpMessagesFor (100);
}

TEST_F (LibraryNotices, DeletingARowDeletesOnlyTheProgramsOwnFilesAndTellsWhenItRefuses)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto thesis = home.getChildFile ("Documents/thesis.txt");
    const auto userData = settingsFolder.getChildFile ("user");
    const auto libraryFile = libraryFolder.getChildFile ("Samples");
    const auto linkedFolder = home.getChildFile ("Music");
    const auto linked = linkedFolder.getChildFile ("mine.wav");

    // A link inside the downloads that leads to the user's own folder.
    writeWav (linked, 8000, 800);
    downloadsFolder.createDirectory();
    // Both links sit inside the downloads but lead to the user's own Music folder and file.
    ASSERT_TRUE (linkedFolder.createSymbolicLink (downloadsFolder.getChildFile ("music"), true));
    ASSERT_TRUE (linked.createSymbolicLink (downloadsFolder.getChildFile ("mine.wav"), true));

    struct Case
    {
        juce::String path;
        juce::File file; // what the path leads to, which stays
    };

    const std::vector<Case> refused {
        { "~/Documents/thesis.txt", thesis },
        { thesis.getFullPathName(), thesis },
        { downloadsFolder.getFullPathName() + "/../Settings/user", userData },
        { downloadsFolder.getFullPathName() + "/./../Library/Samples", libraryFile },
        { userData.getFullPathName(), userData },
        { libraryFile.getFullPathName(), libraryFile },
        { downloadsFolder.getFullPathName() + "/music/mine.wav", linked },
        { downloadsFolder.getFullPathName() + "/mine.wav", linked },
        { presetsFolder.getFullPathName() + "/../Settings/user", userData },
    };

    for (const auto& c : refused)
    {
        // Files are recreated on every pass so a case that wrongly deleted one cannot hide from
        // the later cases.
        thesis.getParentDirectory().createDirectory();
        thesis.replaceWithText ("years of work");
        userData.getParentDirectory().createDirectory();
        userData.replaceWithText ("user");
        libraryFile.replaceWithText ("library");
        closeNoticesOnDesktop();

        auto row = juce::ValueTree ("Pack").setProperty ("path", c.path, nullptr);
        manager->packsTree.appendChild (row, nullptr);
        manager->deleteItem (row);

        EXPECT_TRUE (c.file.existsAsFile()) << c.path;
        // A refused delete leaves the row in the tree, so the test removes it itself at the end of
        // the pass.
        EXPECT_TRUE (row.getParent().isValid()) << c.path << ": the row stays with the file it names";
        EXPECT_TRUE (showsNotice (LibraryManager::notDeletedNotice)) << c.path;
        pumpMessagesFor (100);
        // The refusal is told once per attempt.
        EXPECT_EQ (timesSeen (LibraryManager::notDeletedNotice), 1) << c.path;
        manager->packsTree.removeChild (row, nullptr);
    }

    EXPECT_EQ (thesis.loadFileAsString(), "years of work");

    // The program's own files go, with their rows and without a word.
    const std::vector<juce::File> own { writeWav (downloadsFolder.getChildFile ("clips/clip.wav"), 8000, 800),
                                        writeWav (userBaseFolder.getChildFile ("Samples/Downloads/s.wav"), 8000, 800),
                                        presetsFolder.getChildFile ("VW Padmira/Pack/Lead.fx") };
    own.back().getParentDirectory().createDirectory();
    own.back().replaceWithText ("preset");
    closeNoticesOnDesktop();

    for (const auto& file : own)
    {
        auto row = juce::ValueTree ("Sample").setProperty ("path", file.getFullPathName(), nullptr);
        manager->samplesTree.appendChild (row, nullptr);
        manager->deleteItem (row);
        // The deletion happens before deleteItem returns, since the check follows it with no pump.
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
        EXPECT_FALSE (row.getParent().isValid()) << file.getFullPathName();
    }

    pumpMessagesFor (100);
    // Deleting the program's own files shows no notice at all.
    EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << noticesShownSinceMark().joinIntoString (" | ");
}

TEST_F (LibraryNotices, LibraryFilesThatCannotBeWrittenAtTheEndAreToldOnceAtTheNextStart)
{
    for (int i = 0; i < 3000; ++i)
        manager->samplesTree.appendChild (juce::ValueTree ("Sample").setProperty ("path", "/samples/" + juce::String (i) + ".wav", nullptr), nullptr);

    {
        // The disk fills up while the big "Samples" file is written; the small ones still fit.
        const FileSizeLimit diskFull (16 * 1024);
        // The reset happens inside the scope, so the save on destruction runs while the limit
        // holds.
        manager.reset();
    }

    // The failed write did not replace the earlier "Samples" file, which still holds no rows.
    EXPECT_EQ (ValueTreeFile::read (LibraryManager::fileFor ("Samples")).tree.getNumChildren(), 0) << "the older file stays";

    // Marking before the reload counts only the notices from this start.
    markNotices();
    manager = loadedLibrary();
    const auto notice = juce::String (UnwrittenFileMarks::notice) + "Samples";
    EXPECT_TRUE (showsNotice (notice)) << noticesShownSinceMark().joinIntoString ("\n");
    pumpMessagesFor (100);
    // The unwritten-file notice is the only notice of this start, and it is shown once.
    EXPECT_EQ (noticesShownSinceMark().joinIntoString ("\n"), notice);

    // Written this time: the start after it has nothing to tell.
    manager.reset();
    // This reset runs without a size limit, so the write succeeds and the start after it tells
    // nothing.
    markNotices();
    manager = loadedLibrary();
    pumpMessagesFor (100);
    EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << noticesShownSinceMark().joinIntoString ("\n");
}

TEST_F (LibraryNotices, PresetsWithManyAttributeNamesAreStillListedAfterARestart)
{
    // 73 presets of 250 attribute names each, every one a name of its own: more names than a
    // library file may hold.
    auto presets = manager->presetsTree.getOrCreateChildWithName ("VW Padmira", nullptr);

    // 73 presets with 250 names each give 18250 distinct attribute names.
    for (int p = 0; p < 73; ++p)
    {
        juce::ValueTree entry ("Preset");
        entry.setProperty ("name", "Preset " + juce::String (p), nullptr);

        for (int a = 0; a < 250; ++a)
            entry.setProperty ("tag" + juce::String (p) + "_" + juce::String (a), a, nullptr);

        presets.appendChild (entry, nullptr);
    }

    // The mark comes before the reset, so notices from both the save and the load are counted.
    markNotices();
    manager.reset();
    manager = loadedLibrary();

    const auto listed = manager->presetsTree.getChildWithName ("VW Padmira");
    EXPECT_EQ (listed.getNumChildren(), 73);
    // The last preset is there by name, so none was dropped from the end.
    EXPECT_EQ (listed.getChild (72)["name"].toString(), "Preset 72");
    // The pattern matches any file whose name contains the unread suffix anywhere.
    EXPECT_EQ (libraryFolder.findChildFiles (juce::File::findFiles, false, "*" + juce::String (UnreadFile::suffix) + "*").size(), 0)
        << "no file kept aside as unread";

    const auto notice = juce::String (ValueTreeFile::leftOutNotice) + "Presets";
    EXPECT_TRUE (showsNotice (notice)) << noticesShownSinceMark().joinIntoString ("\n");
    pumpMessagesFor (100);
    // The left-out notice for "Presets" is the only notice and appears once, even though every
    // preset was listed again.
    EXPECT_EQ (noticesShownSinceMark().joinIntoString ("\n"), notice) << "told once";
}
