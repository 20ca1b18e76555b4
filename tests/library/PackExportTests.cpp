/*
 * Tests the preset scanner's pack export and pack download jobs against files on a test desktop
 * and a scripted local service. PackExportTest lists packs in the processor's packs tree with
 * listPack, runs a job by number, then inspects the export folder, the archive in each pack folder
 * and the report bytes. setUpPacks first adds presets and scans, and only then replaces the packs
 * tree, so the test alone decides which packs are listed. The last two tests script the pack list
 * reply and the preset downloads, then check what was loaded, skipped and reported.
 */
#include "library/ScannerTesting.h"
#include "support/NotUtf8Names.h"

class PackExportTest : public ScannerTest
{
protected:
    /** Lists a pack with its preset names in the processor's packs tree. */
    void listPack (const juce::String& type, const juce::String& name, const juce::StringArray& presetNames, bool withPresetsChild = true)
    {
        // The tree's type only labels the pack. The "name" property names its folder and archive,
        // as "Empty Pack" and "Bare Pack" show below.
        juce::ValueTree pack (type);
        pack.setProperty ("name", name, nullptr);

        // Bare Pack passes false here, to check that a pack with no presets child exports like one
        // with an empty child.
        if (withPresetsChild)
        {
            juce::ValueTree presets ("presets");

            for (int i = 0; i < presetNames.size(); ++i)
                presets.setProperty ("p" + juce::String (i), presetNames[i], nullptr);

            pack.appendChild (presets, nullptr);
        }

        processor->packsTree.appendChild (pack, nullptr);
    }

    // Pack folders sit below this folder, and each holds its preset copies and its own archive.
    static juce::File productFolder() { return Preset_Scanner::exportFolderOnDesktop().getChildFile ("VW_Padmira"); }

    static juce::StringArray entriesOf (const juce::File& archive)
    {
        juce::ZipFile zip (archive);
        juce::StringArray names;

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.add (zip.getEntry (i)->filename);

        // false means case-sensitive, so the comparison does not depend on the order the archive
        // stored its entries.
        names.sort (false);
        return names;
    }

    /** Two presets in the pack folder "Keys", listed in the pack, and an empty pack. */
    void setUpPacks()
    {
        // Both presets go into the preset folder's "Keys" folder; the tests compare the exported
        // copies against these files.
        addPreset ("Lead", {}, "Keys");
        addPreset ("Pad", {}, "Keys");
        scanAndWait();
        // A fresh tree, so only the three packs listed next are exported.
        processor->packsTree = juce::ValueTree ("packs");
        listPack ("Keys", "Keys", { "Lead", "Pad" });
        listPack ("Empty", "Empty Pack", {});
        // Empty Pack has a presets child with no properties; Bare Pack has no child at all.
        listPack ("Bare", "Bare Pack", {}, false);
    }
};

TEST_F (PackExportTest, EachPackBecomesAFolderOfPresetCopiesWithItsArchiveInside)
{
    setUpPacks();

    runJob (4);

    const auto exportFolder = Preset_Scanner::exportFolderOnDesktop();
    EXPECT_EQ (exportFolder.getParentDirectory(), desktop());
    // The export folder lies directly on the desktop under this fixed name.
    EXPECT_EQ (exportFolder.getFileName().toStdString(), "pack_installers\xe2\x81\xa9");

    const auto errors = exportFolder.getChildFile ("errors");
    // The errors file is written even when nothing fails, and zero bytes means nothing failed.
    EXPECT_TRUE (errors.existsAsFile());
    EXPECT_EQ (errors.getSize(), 0);

    // The product folder has "_" for blanks; the pack folders keep theirs.
    const auto keys = productFolder().getChildFile ("Keys");
    // Copies keep their place below the preset folder, under Presets/<product folder>/, so
    // Keys/Lead.fx becomes Presets/VW Padmira/Keys/Lead.fx.
    const auto lead = keys.getChildFile ("Presets/VW Padmira/Keys/Lead.fx");
    ASSERT_TRUE (lead.existsAsFile());
    EXPECT_EQ (lead.loadFileAsString(), folder().getChildFile ("Keys/Lead.fx").loadFileAsString());
    EXPECT_TRUE (keys.getChildFile ("Presets/VW Padmira/Keys/Pad.fx").existsAsFile());

    const auto archive = keys.getChildFile ("Keys.zip");
    ASSERT_TRUE (archive.existsAsFile());
    // The archive holds only the copies, with paths relative to the pack folder; it does not
    // contain itself.
    EXPECT_EQ (entriesOf (archive), juce::StringArray ({ "Presets/VW Padmira/Keys/Lead.fx", "Presets/VW Padmira/Keys/Pad.fx" }));

    juce::ZipFile zip (archive);
    // Reading an entry back shows that the archive stores the content of the copy, not just its
    // name.
    std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (zip.getIndexOfFileName ("Presets/VW Padmira/Keys/Lead.fx")));
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->readEntireStreamAsString(), lead.loadFileAsString());

    // Both empty packs still get a folder and an archive, with no entries.
    for (const auto* pack : { "Empty Pack", "Bare Pack" })
    {
        const auto emptyArchive = productFolder().getChildFile (pack).getChildFile (juce::String (pack) + ".zip");
        ASSERT_TRUE (emptyArchive.existsAsFile()) << pack;
        EXPECT_TRUE (entriesOf (emptyArchive).isEmpty()) << pack;
    }

    // Nothing was reported, and the export sent no request; the request list is printed if it did.
    EXPECT_EQ (reportBytes(), "");
    EXPECT_TRUE (sentAtOnce().empty()) << requestList();
}

// Another preset of the same name lies elsewhere: the pack gets the file its preset plays from.
TEST_F (PackExportTest, APackExportsTheFileOfThePresetItLoadedAndNoNamesake)
{
    // Two presets are named Init. The copy is expected below Keys/Soft, beside the file that
    // plays, and no copy is expected at the top of the product folder.
    const auto files = presetWithALooseNamesake();
    processor->packsTree = juce::ValueTree ("packs");
    listPack ("Keys", "Keys", { "Init" });

    runJob (4);

    const auto keys = productFolder().getChildFile ("Keys");
    const auto copy = keys.getChildFile ("Presets/VW Padmira/Keys/Soft/Init.fx");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_TRUE (copy.loadFileAsString() == files.played.loadFileAsString());
    EXPECT_FALSE (keys.getChildFile ("Presets/VW Padmira/Init.fx").exists()) << "the namesake was exported";
    EXPECT_EQ (entriesOf (keys.getChildFile ("Keys.zip")), juce::StringArray ({ "Presets/VW Padmira/Keys/Soft/Init.fx" }));
}

TEST_F (PackExportTest, ALaterExportReplacesItsCopiesKeepsOtherFilesAndNeverArchivesAnArchive)
{
    setUpPacks();
    runJob (4);

    const auto keys = productFolder().getChildFile ("Keys");
    // A file the user placed in the pack folder must survive the next export and go into its
    // archive.
    keys.getChildFile ("notes.txt").replaceWithText ("kept");
    // A changed copy, which the next export must overwrite from the preset folder.
    keys.getChildFile ("Presets/VW Padmira/Keys/Lead.fx").replaceWithText ("stale copy");

    // "Export Current" is the same job.
    runJob (3);

    EXPECT_EQ (keys.getChildFile ("Presets/VW Padmira/Keys/Lead.fx").loadFileAsString(), folder().getChildFile ("Keys/Lead.fx").loadFileAsString());
    EXPECT_EQ (keys.getChildFile ("notes.txt").loadFileAsString(), "kept");
    // notes.txt is archived beside the copies, and Keys.zip is not an entry of itself.
    EXPECT_EQ (entriesOf (keys.getChildFile ("Keys.zip")),
               juce::StringArray ({ "Presets/VW Padmira/Keys/Lead.fx", "Presets/VW Padmira/Keys/Pad.fx", "notes.txt" }));

    // No temporary file of the archive is left behind.
    EXPECT_EQ (keys.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (PackExportTest, AnExportWithoutPacksStillArchivesTheFoldersOfEarlierExports)
{
    processor->packsTree = juce::ValueTree ("packs");
    const auto earlier = productFolder().getChildFile ("Old Pack");
    // A file inside a hidden folder is archived too, under its relative path.
    earlier.getChildFile ("a.txt").create();
    earlier.getChildFile (".hidden/b.txt").create();

    runJob (4);

    EXPECT_EQ (entriesOf (earlier.getChildFile ("Old Pack.zip")), juce::StringArray ({ ".hidden/b.txt", "a.txt" }));
}

TEST_F (PackExportTest, FilesWhoseNamesAreNotUtf8AreLeftOutOfTheArchiveAndTheirFolderReportedOnce)
{
    processor->packsTree = juce::ValueTree ("packs");
    const auto earlier = productFolder().getChildFile ("Old Pack");
    ASSERT_TRUE (earlier.getChildFile ("a.txt").create());

    for (const auto& name : namesThatAreNotUtf8 (".txt"))
        ASSERT_TRUE (writeFileNamedByBytes (earlier, name, juce::MemoryBlock ("x", 1)));

    runJob (4);

    EXPECT_EQ (entriesOf (earlier.getChildFile ("Old Pack.zip")), juce::StringArray ({ "a.txt" }));
    // One line names the folder, however many such files it holds.
    EXPECT_EQ (reportBytes(), ":skipped: " + earlier.getFullPathName() + " (file names that are not UTF-8)\r\n");
    // The folder holds names that are not UTF-8, so it is removed by its bytes.
    deleteFolderByBytes (productFolder());
}

TEST_F (PackExportTest, PackAndPresetNamesWithPathsAreSkippedAndReported)
{
    setUpPacks();
    // The presets from setUpPacks stay in place; only the packs tree is replaced, with names that
    // hold separators or parent steps.
    processor->packsTree = juce::ValueTree ("packs");
    listPack ("Up", "../Up", { "Lead" });
    listPack ("Deep", "a/b", { "Lead" });
    listPack ("Back", "a\\b", { "Lead" });
    // The bad preset name is skipped, and the pack still exports its good one.
    listPack ("Keys", "Keys", { "../../Lead", "Lead" });

    runJob (4);

    // Bad pack names come first, in list order; the bad preset name of Keys follows.
    EXPECT_EQ (reportBytes(),
               ":skipped: ../Up (not a pack name)\r\n:skipped: a/b (not a pack name)\r\n:skipped: a\\b (not a pack name)\r\n"
               ":skipped: ../../Lead (not a preset name)\r\n");

    juce::StringArray made;

    // Every file and folder under the desktop, recursively, so any copy written outside the export
    // folder would show up here.
    for (const auto& f : desktop().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        made.add (f.getRelativePathFrom (desktop()));

    made.sort (false);
    const auto exportName = Preset_Scanner::exportFolderOnDesktop().getFileName();
    juce::StringArray expected { "broken clip list.txt" };

    // The export folder, its errors file, the product folder, and only the Keys pack with its
    // single copy and its archive.
    for (const auto* below : { "", "/errors", "/VW_Padmira", "/VW_Padmira/Keys", "/VW_Padmira/Keys/Keys.zip", "/VW_Padmira/Keys/Presets",
                               "/VW_Padmira/Keys/Presets/VW Padmira", "/VW_Padmira/Keys/Presets/VW Padmira/Keys",
                               "/VW_Padmira/Keys/Presets/VW Padmira/Keys/Lead.fx" })
        expected.add (exportName + below);

    expected.sort (false);
    EXPECT_EQ (made, expected);
}

//==============================================================================
TEST_F (ScannerTest, DownloadingAllPackPresetsLoadsEveryListedPresetAndReportsWhatItCannot)
{
    // Keys lists a good name and one with parent steps, Bare has no presets key, and Pads lists a
    // preset the service will not deliver.
    service.script (Preset_Scanner::listPacksPath,
                    reply (R"({"packs": [{"name": "Keys", "presets": ["Lead", "../../escape"]}, {"name": "Bare"}, {"name": "Pads", "presets": ["Gone"]}]})"));

    // "Lead" comes as a preset the processor can load.
    juce::XmlElement lead ("Preset");
    lead.setAttribute ("product_name", MySharedData::productDisplayName);
    lead.setAttribute ("preset_name", "Lead");
    lead.setAttribute ("state", stateText (2741, 48));
    LocalTestService::Script loadable;
    // The reply body is the preset's XML text.
    loadable.body = lead.toString().toStdString();

    LocalTestService::Script missing;
    missing.status = 404;
    // A download that fails is tried again as a POST.
    service.scriptInTurn (API_Adaptor::presetDownloadPath, { loadable, missing, missing });

    runJob (2);

    const auto asked = service.requestsTo (Preset_Scanner::listPacksPath);
    // The pack list is asked for once, with the product's display name as the product field.
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].field ("product"), MySharedData::productDisplayName);

    // The loaded preset is saved as Lead.fx at the top of the preset folder.
    EXPECT_TRUE (folder().getChildFile ("Lead.fx").existsAsFile());
    EXPECT_EQ (reportBytes(), ":skipped: ../../escape (not a preset name)\r\n:skipped: Gone (not loaded)\r\n");

    // Only Lead and Gone were asked for: the bad name was skipped, and Bare lists no presets.
    EXPECT_EQ (downloadedNames(), (std::vector<std::string> { "Lead", "Gone" })) << requestList();
}

TEST_F (ScannerTest, APackListWithoutPacksEndsTheDownloadWithAReportLine)
{
    LocalTestService::Script empty;
    empty.failure = LocalTestService::Failure::emptyBody;

    // Each case is a reply, or a failure to reply, from which no list of packs can be read.
    const std::pair<const char*, LocalTestService::Script> cases[] {
        { "an empty reply", empty },
        { "no reply", failing (503) },
        { "an empty object", reply ("{}") },
        { "an HTML page", reply ("<html>down</html>") },
        { "packs that are no list", reply (R"({"packs": 3})") },
    };

    for (const auto& [what, script] : cases)
    {
        // Cleared so that each case sees only its own script and downloads.
        service.clearRecords();
        service.script (Preset_Scanner::listPacksPath, script);

        runJob (2);

        // Every case ends with the same single line and no downloads.
        EXPECT_EQ (reportBytes(), ":skipped: /presets/list_packs/ (no packs in the reply)\r\n") << what;
        EXPECT_TRUE (downloadedNames().empty()) << what;
    }
}
