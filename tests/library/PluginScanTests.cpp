/*
 * Drives VST3 plug-in scans through the plug-in list window, and tests the folder search beneath
 * them, using copies of the built bundle and entries that are no plug-in. Through the
 * PluginListTest fixture, each test opens the window by its command. scan() chooses the menu item,
 * sets the folders, presses the chooser's done button, waits for the scanner to go, and returns
 * the text of the summary box. Several tests put a bundle path into the crash record (the dead
 * man's pedal file) before scanning, so that bundle is skipped and shown as a failed row. Others
 * limit file size, memory, permissions or the file system user to check what is kept and what the
 * user is told. The PluginFolderSearch tests call search directly and check its candidates and
 * notes.
 */
#include "core/UnreadFile.h"
#include "library/PluginFolderSearch.h"
#include "platform/ListedFileName.h"
#include "library/PluginListTesting.h"
#include "library/PluginCrashRecord.h"
#include "library/Vst3BundleCheck.h"
#include "support/DesktopNotices.h"
#include "support/FileSizeLimit.h"
#include "support/MemoryLimit.h"
#include "support/MessagePump.h"
#include "support/NotUtf8Names.h"
#include "support/OrdinaryFileSystemUser.h"
#include "support/SparseFile.h"

#include <sys/stat.h>

namespace
{
    /** The kinds of ".vst3" entry that are no plug-in, each made below a folder. */
    struct BrokenBundle
    {
        // The entry's file name below the "broken" folder; the scan summary is expected to name
        // it.
        const char* name;
        // Builds the entry at the given path. Its parent folder is created by the call where it
        // needs to be.
        std::function<void (const juce::File& bundle)> make;
    };

    const std::vector<BrokenBundle>& brokenBundles()
    {
        // Built once and shared by every test that uses it.
        static const std::vector<BrokenBundle> kinds {
            { "Empty.vst3", [] (const juce::File& b) { b.createDirectory(); } },
            { "PlainFile.vst3", [] (const juce::File& b) { b.replaceWithText ("not a bundle"); } },
            { "GarbageModule.vst3", [] (const juce::File& b) {
                 // The path Vst3BundleCheck expects for the bundle's module. Only the module's
                 // folder is created, and the module gets a few bytes of text that no loader can
                 // use.
                 auto module = Vst3BundleCheck::moduleFileOf (b);
                 module.getParentDirectory().createDirectory();
                 module.replaceWithText ("\x7f"
                                         "ELF but nothing more");
             } },
            { "NoFactory.vst3", [] (const juce::File& b) {
                 // A real shared library that is no plug-in.
                 auto module = Vst3BundleCheck::moduleFileOf (b);
                 module.getParentDirectory().createDirectory();
                 // Copies the system's zlib from either usual path. If neither exists, the bundle
                 // keeps only an empty module folder.
                 for (const auto* candidate : { "/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1" })
                     if (juce::File (candidate).existsAsFile())
                         juce::File (candidate).copyFileTo (module);
             } },
            { "WrongModuleName.vst3", [] (const juce::File& b) {
                 // A full copy of the built bundle under a different bundle name, so the module
                 // inside no longer carries the bundle's name.
                 builtBundle.copyDirectoryTo (b);
             } },
        };
        return kinds;
    }
} // namespace

using PluginScan = PluginListTest;

TEST_F (PluginScan, GoodBundleIsListedAndEveryBrokenOneIsNamedInTheSummaryAndShownFailed)
{
    // The only entry expected to become a known plug-in type.
    const auto good = copyOfBundle ("good");

    for (const auto& kind : brokenBundles())
        kind.make (folder.getChildFile ("broken").getChildFile (kind.name));

    auto& panel = openPanel();
    const auto summary = scan (panel, juce::FileSearchPath (folder.getFullPathName()));

    // Exactly one type is known: every broken kind stays out of the list.
    EXPECT_EQ (knownFiles(), juce::StringArray (good.getFullPathName()));
    EXPECT_EQ (known().getTypes()[0].name, "VW Padmira");

    // The framework's summary text for files that failed to load.
    EXPECT_TRUE (summary.startsWith ("Note that the following files appeared to be plugin files, but failed to load correctly:\n\n")) << summary;

    auto& model = *dynamic_cast<VW_PluginListPanel::TableModel*> (panel.getTable().getModel());

    for (const auto& kind : brokenBundles())
    {
        const auto path = folder.getChildFile ("broken").getChildFile (kind.name).getFullPathName();
        EXPECT_TRUE (summary.contains (kind.name)) << kind.name;
        // The summary gives file names only, so the full path must not appear in it.
        EXPECT_FALSE (summary.contains (path)) << "named by file name only";

        // Failed files are shown after all types, so a failed row is the type count plus the
        // file's blacklist index; with one type, the third blacklisted file is row 3. An unlisted
        // file gives index −1, so the row falls below the type count and fails the next check.
        const auto row = known().getNumTypes() + known().getBlacklistedFiles().indexOf (path);
        EXPECT_GE (row, known().getNumTypes()) << kind.name << " is not shown failed";
        EXPECT_TRUE (model.isFailedFileRow (row));
        // Column 1 of a failed row shows the full path.
        EXPECT_EQ (model.getCellText (row, 1), path);
    }

    // The window is back, the program still runs, and the list file was written.
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.isOnDesktop());
    // The list file is polled for rather than read at once.
    EXPECT_TRUE (pumpMessagesUntil ([] { return MySharedData::pluginListFile().loadFileAsString().contains ("VW Padmira"); }));
}

TEST_F (PluginScan, APluginThatCrashedAnEarlierScanIsSkippedAndShownFailed)
{
    const auto crashed = copyOfBundle ("crashed");
    const auto good = copyOfBundle ("good");

    // What a scan leaves behind when the program died while describing that file.
    const auto pedal = MySharedData::pluginScanPedalFile();
    ASSERT_TRUE (pedal.getParentDirectory().createDirectory());
    // The pedal names the bundle the scan was describing when the program died.
    ASSERT_TRUE (pedal.replaceWithText (crashed.getFullPathName()));

    auto& panel = openPanel();
    // The window uses the same pedal file as the shared data.
    EXPECT_EQ (panel.getDeadMansPedalFile(), pedal);
    scan (panel, juce::FileSearchPath (folder.getFullPathName()));

    EXPECT_EQ (knownFiles(), juce::StringArray (good.getFullPathName())) << "the crashed file was loaded again";
    EXPECT_TRUE (known().getBlacklistedFiles().contains (crashed.getFullPathName()));
    // The record is still on disk after the scan, so the next start also skips the file.
    EXPECT_TRUE (pedal.loadFileAsString().contains (crashed.getFullPathName())) << "the record is kept for the next start";

    // Removing the failed row lets the next scan try the file again.
    const auto row = known().getNumTypes() + known().getBlacklistedFiles().indexOf (crashed.getFullPathName());
    // Removing the failed row also takes the file out of the record, so it is not skipped any
    // more.
    choose (panel.createMenuForRow (row), "Remove plug-in from list");
    EXPECT_FALSE (pedal.loadFileAsString().contains (crashed.getFullPathName()));

    // With the record cleared, this scan describes the file that was skipped before.
    scan (panel, juce::FileSearchPath (folder.getFullPathName()));
    EXPECT_TRUE (knownFiles().contains (crashed.getFullPathName()));
}

TEST_F (PluginScan, ACrashRecordThatCannotBeKeptAfterAScanIsNamedInTheSummary)
{
    const auto crashed = copyOfBundle ("crashed");
    const auto pedal = MySharedData::pluginScanPedalFile();
    ASSERT_TRUE (pedal.getParentDirectory().createDirectory());
    ASSERT_TRUE (pedal.replaceWithText (crashed.getFullPathName()));

    auto& panel = openPanel();
    choose (panel.createOptionsMenu(), "Scan for new or updated VST3 plug-ins");
    auto* scanner = panel.getCurrentScanner();
    ASSERT_NE (scanner, nullptr);
    scanner->getFolderList().setPath (juce::FileSearchPath (folder.getFullPathName()));

    // A disk that takes an empty file but no line: the framework empties the record once it
    // has skipped the crashed file, and the line cannot be put back.
    {
        // The limit holds only inside this block, so it is lifted before the summary is read.
        const FileSizeLimit fullDisk (1);
        scanner->getFolderChooser().chooserDoneButton.triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.getCurrentScanner() == nullptr; }, 120000)) << "the scan did not end";
    }

    ASSERT_TRUE (pumpMessagesUntil ([] { return ! alertWindows().isEmpty(); }, 5000)) << "nothing told the user";
    const auto summary = messageOf (*alertWindows().getFirst());
    // The summary carries the record's own text about not being written, which names the pedal.
    EXPECT_TRUE (summary.contains (PluginCrashRecord::describeNotWritten (pedal))) << summary;
}

TEST_F (PluginScan, RemovingAFailedRowWhoseRecordCannotBeWrittenKeepsTheRowAndSaysWhy)
{
    const auto crashed = copyOfBundle ("crashed");
    const auto pedal = MySharedData::pluginScanPedalFile();
    ASSERT_TRUE (pedal.getParentDirectory().createDirectory());
    ASSERT_TRUE (pedal.replaceWithText (crashed.getFullPathName()));

    auto& panel = openPanel();
    scan (panel, juce::FileSearchPath (folder.getFullPathName()));
    ASSERT_TRUE (known().getBlacklistedFiles().contains (crashed.getFullPathName()));
    // The summary box of the first scan is closed, so the next alert found is the one about the
    // removal.
    closeAlertWindows();

    // The record's folder takes no file now (and the user may still reach the record through
    // the temporary HOME): the next scan would still skip the file, so the row stays failed
    // and the user hears why.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const auto settingsFolder = pedal.getParentDirectory().getFullPathName();
    // Worked out before the folder modes change, while the row is still listed.
    const auto row = known().getNumTypes() + known().getBlacklistedFiles().indexOf (crashed.getFullPathName());
    ::chmod (home.toRawUTF8(), 0711);
    ::chmod (settingsFolder.toRawUTF8(), 0555);
    {
        // The removal runs inside this block. The modes are restored right after it, so the
        // folders can be deleted later.
        OrdinaryFileSystemUser ordinaryUser;
        // Only writing is refused; reading the record still works.
        EXPECT_TRUE (pedal.loadFileAsString().isNotEmpty()) << "the record can be read";
        choose (panel.createMenuForRow (row), "Remove plug-in from list");
    }
    ::chmod (settingsFolder.toRawUTF8(), 0755);
    ::chmod (home.toRawUTF8(), 0700);

    // The failed removal leaves the record byte for byte as it was.
    EXPECT_EQ (pedal.loadFileAsString(), crashed.getFullPathName()) << "the record is as it was";
    EXPECT_TRUE (known().getBlacklistedFiles().contains (crashed.getFullPathName())) << "the row went, but the record still skips the file";

    ASSERT_TRUE (pumpMessagesUntil ([] { return ! alertWindows().isEmpty(); }, 5000)) << "nothing told the user";
    const auto told = messageOf (*alertWindows().getFirst());
    // The notice says the record was not written and names its path.
    EXPECT_TRUE (told.contains (PluginCrashRecord::notWrittenNotice)) << told;
    EXPECT_TRUE (told.contains (pedal.getFullPathName())) << told;
}

TEST_F (PluginScan, ACrashRecordOutlivesTheProgramThatSkippedTheFile)
{
    const auto crashed = copyOfBundle ("crashed");
    const auto pedal = MySharedData::pluginScanPedalFile();
    ASSERT_TRUE (pedal.getParentDirectory().createDirectory());
    ASSERT_TRUE (pedal.replaceWithText (crashed.getFullPathName()));

    // The first scan skips the crashed bundle because of the record, and leaves the record in
    // place.
    scan (openPanel(), juce::FileSearchPath (folder.getFullPathName()));

    // The next start begins with an empty list, as the list file is never read back.
    for (auto* panel : panelsOnDesktop())
        delete panel;

    // A new shared data object stands for the next start of the program.
    sharedData.reset();
    sharedData = std::make_unique<SharedData>();
    // The blacklist starts empty, so only the record can cause the skip that follows.
    ASSERT_TRUE (known().getBlacklistedFiles().isEmpty());

    scan (openPanel(), juce::FileSearchPath (folder.getFullPathName()));
    // The crashed bundle is the only one in the folder, so no type at all is known afterwards.
    EXPECT_TRUE (knownFiles().isEmpty()) << "the crashed file was loaded at the next start";
    EXPECT_TRUE (known().getBlacklistedFiles().contains (crashed.getFullPathName()));
}

TEST_F (PluginScan, FolderLoopsAndBundlesThatAreNoPluginsAreSkippedWithALineAndNothingElseIsLost)
{
    const auto good = copyOfBundle ("a/b");
    // The link inside a/b leads back to a, so following it would visit a without end.
    const auto loop = folder.getChildFile ("a/b/back to a");
    ASSERT_TRUE (loop.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.getChildFile ("a").createSymbolicLink (loop, true));
    // A plain text file with the bundle extension, which the summary must name.
    ASSERT_TRUE (folder.getChildFile ("a/NotAPlugin.vst3").replaceWithText ("text"));

    auto& panel = openPanel();
    const auto summary = scan (panel, juce::FileSearchPath (folder.getFullPathName()));

    EXPECT_EQ (knownFiles(), juce::StringArray (good.getFullPathName()));
    EXPECT_TRUE (summary.contains ("NotAPlugin.vst3")) << summary;
    // The loop gets its own line, which names the link's path.
    EXPECT_TRUE (summary.contains ("loops back")) << summary;
    EXPECT_TRUE (summary.contains (loop.getFullPathName())) << summary;
}

TEST (PluginFolderSearch, SkipsUnreadableFoldersAndLoopsWithANoteAndDoesNotDescendIntoBundles)
{
    // A new folder under the temp folder, so no earlier run's entries get in the way.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plugin search", "");
    ASSERT_TRUE (root.createDirectory());

    const auto locked = root.getChildFile ("locked");
    ASSERT_TRUE (locked.getChildFile ("Hidden.vst3").createDirectory());
    // Found.vst3 holds another bundle, which must not be found because the search does not enter
    // bundles.
    ASSERT_TRUE (root.getChildFile ("open/Found.vst3/Contents/Inner.vst3").createDirectory());
    // open/loop leads back to root.
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("open/loop"), true));
    // open/Dangling.vst3 points at root/missing, which does not exist.
    ASSERT_TRUE (root.getChildFile ("missing").createSymbolicLink (root.getChildFile ("open/Dangling.vst3"), true));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);

    PluginFolderSearch::Result result;
    {
        OrdinaryFileSystemUser ordinaryUser;
        // The second folder on the path does not exist. Only two notes are expected, so it and the
        // dangling link produce none.
        result = PluginFolderSearch::search (juce::FileSearchPath (root.getFullPathName() + ";" + root.getChildFile ("nowhere").getFullPathName()), ".vst3");
    }

    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
    // Removed before the checks, which use only the strings in the result.
    root.deleteRecursively();

    // Found.vst3 is the only candidate: Hidden.vst3 lies in the locked folder, and Inner.vst3 lies
    // inside a bundle.
    EXPECT_EQ (result.candidates, juce::StringArray (root.getChildFile ("open/Found.vst3").getFullPathName()));
    ASSERT_EQ (result.notes.size(), 2) << result.notes.joinIntoString ("\n");
    EXPECT_TRUE (result.notes.joinIntoString ("\n").contains ("Skipped unreadable folder (Permission denied): " + locked.getFullPathName()));
    EXPECT_TRUE (result.notes.joinIntoString ("\n").contains (root.getChildFile ("open/loop").getFullPathName()));
}

TEST (PluginFolderSearch, EntriesWhoseNamesAreNotUtf8AreSkippedWithOneNoteNamingTheirFolderAndEveryOtherIsFound)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plugin search", "");
    const auto inner = root.getChildFile ("inner");
    ASSERT_TRUE (root.getChildFile ("A.vst3").createDirectory());
    ASSERT_TRUE (inner.getChildFile ("Z.vst3").createDirectory());

    // Bundles and files of such names, and a folder of such a name holding a bundle.
    for (const auto& name : namesThatAreNotUtf8 (".vst3"))
    {
        // Each name makes one folder ending in .vst3 and one plain file, both inside inner.
        ASSERT_TRUE (makeFolderNamedByBytes (inner, name));
        ASSERT_TRUE (writeFileNamedByBytes (inner, name + ".txt", juce::MemoryBlock ("x", 1)));
    }

    // A folder of such a name at the top of root, holding nothing.
    ASSERT_TRUE (makeFolderNamedByBytes (root, namesThatAreNotUtf8 ("").front()));

    auto result = PluginFolderSearch::search (juce::FileSearchPath (root.getFullPathName()), ".vst3");
    deleteFolderByBytes (root);

    // In the order of the listing, which the file system chooses.
    result.candidates.sort (false);
    result.notes.sort (false);
    EXPECT_EQ (result.candidates, juce::StringArray (root.getChildFile ("A.vst3").getFullPathName(), inner.getChildFile ("Z.vst3").getFullPathName()));
    // One note per folder, however many such entries it holds: root for its one folder, and inner
    // for all the others.
    EXPECT_EQ (result.notes, juce::StringArray (juce::String (ListedFileName::skippedNotice) + " " + root.getFullPathName(),
                                                juce::String (ListedFileName::skippedNotice) + " " + inner.getFullPathName()));
}

// The framework lists a name whose bytes are not UTF-8 by the text of a name that truly holds
// U+FFFD, and enters a folder's such twin as the folder itself: the twin is found once and
// the folder of the other noted.
TEST (PluginFolderSearch, ABundleOrFolderNamedByBytesNotUtf8BesideItsTextTwinIsNotedAndTheTwinFoundOnce)
{
    // One bundle name and one folder name, each tried in a fresh root.
    for (const auto* name : { "Lead \x80.vst3", "Pack \x80" })
    {
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plugin search", "");
        // The name whose text the framework lists in place of the byte name.
        const auto twin = root.getChildFile (juce::String::fromUTF8 (textTwinOf (name).c_str()));
        // When the twin is a folder, the bundle to find is Inside.vst3 inside it.
        const auto found = twin.hasFileExtension (".vst3") ? twin : twin.getChildFile ("Inside.vst3");
        ASSERT_TRUE (found.createDirectory());
        ASSERT_TRUE (makeFolderNamedByBytes (root, name));

        const auto result = PluginFolderSearch::search (juce::FileSearchPath (root.getFullPathName()), ".vst3");
        deleteFolderByBytes (root);

        // The twin's bundle is found exactly once, not again through the byte name.
        EXPECT_EQ (result.candidates.joinIntoString ("\n"), found.getFullPathName()) << name;
        // A single note, naming the folder that holds the byte name.
        EXPECT_EQ (result.notes.joinIntoString ("\n"), juce::String (ListedFileName::skippedNotice) + " " + root.getFullPathName()) << name;
    }
}

TEST_F (PluginScan, StoredFoldersArePerFormatWrittenAtOnceAndABlankOneGivesTheDefaults)
{
    auto& settings = *shared().settingsFile;
    auto& format = *shared().formatManager.getFormat (0);
    // Each format keeps its folders under its own key; the VST3 format's key ends in _VST3.
    const auto key = juce::String ("lastPluginScanPath_VST3");

    // A value for another format, which must come through untouched.
    settings.setValue ("lastPluginScanPath_VST", "/somewhere");
    settings.setValue (key, "  ");
    // A blank value gives the format's default folders.
    EXPECT_EQ (VW_PluginListPanel::getLastSearchPath (settings, format).toString(), format.getDefaultLocationsToSearch().toString());
    // Reading a blank value also removes its key.
    EXPECT_FALSE (settings.containsKey (key));

    copyOfBundle ("good");
    auto& panel = openPanel();
    EXPECT_EQ (scan (panel, juce::FileSearchPath (folder.getFullPathName())), "") << "nothing failed, so nothing is shown";

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A new PropertiesFile reads what is on disk, so a match proves the folders were saved when
    // the scan started.
    juce::PropertiesFile onDisk (MySharedData::settingsFileLocation(), options);
    EXPECT_EQ (onDisk.getValue (key), folder.getFullPathName());
    EXPECT_EQ (onDisk.getValue ("lastPluginScanPath_VST"), "/somewhere");

    // Removing every folder removes the key; the scan finds nothing and ends silently.
    EXPECT_EQ (scan (panel, juce::FileSearchPath()), "");
    EXPECT_FALSE (settings.containsKey (key));
    // The type from the earlier scan is still known after this scan finds nothing.
    EXPECT_EQ (known().getNumTypes(), 1);
}

TEST_F (PluginScan, CancelEndsTheScanAtTheNextTick)
{
    // Three copies, so the scan still has work left when it is cancelled.
    for (int i = 0; i < 3; ++i)
        copyOfBundle ("copy " + juce::String (i));

    auto& panel = openPanel();
    choose (panel.createOptionsMenu(), "Scan for new or updated VST3 plug-ins");
    auto* scanner = panel.getCurrentScanner();
    ASSERT_NE (scanner, nullptr);
    scanner->getFolderList().setPath (juce::FileSearchPath (folder.getFullPathName()));
    // Started directly, without the chooser, so the test can reach the progress window.
    scanner->startScan();

    // The progress window is modal while the scan runs.
    ASSERT_TRUE (scanner->getProgressWindow().isCurrentlyModal (true));
    // Leaving the modal state acts as Cancel.
    scanner->getProgressWindow().exitModalState (0);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel.getCurrentScanner() == nullptr; }));
    // At most one of the three copies was described before the scan ended.
    EXPECT_LE (known().getNumTypes(), 1);
    EXPECT_TRUE (panel.isVisible());
}

TEST_F (PluginScan, ACrashRecordLargerThanAnyRecordIsKeptAsideUnreadAndTold)
{
    const auto pedal = MySharedData::pluginScanPedalFile();
    ASSERT_TRUE (pedal.getParentDirectory().createDirectory());
    // A sparse file of six gigabytes, far larger than any record.
    ASSERT_TRUE (makeSparseFile (pedal, sixGigabytes));
    // Marks where the notices start, so only notices shown from here on are checked.
    markNotices();

    {
        // Memory is capped at one gigabyte while the record is read, below the file's size.
        const MemoryLimit limit (MemoryLimit::oneGigabyte);
        // An oversized record reads as empty, so nothing is skipped.
        EXPECT_TRUE (PluginCrashRecord::read (pedal).isEmpty());
    }

    // The record is moved aside, not left in place and not deleted.
    EXPECT_FALSE (pedal.exists());
    const auto aside = pedal.getSiblingFile (pedal.getFileName() + UnreadFile::suffix);
    EXPECT_EQ (aside.getSize(), sixGigabytes) << "kept as it was";
    EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
    // A single notice, naming the file that was moved aside.
    EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (PluginCrashRecord::unreadNotice + aside.getFileName()));
    // The six-gigabyte file is deleted before the test ends.
    aside.deleteFile();
}
