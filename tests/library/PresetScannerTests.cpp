/*
 * Tests the preset scanner in two ways: its pure rules are checked directly, and whole jobs run
 * against the local test service and the preset folder. Jobs start through
 * processor->startContentRescan with a mode and are judged by three outcomes: the report file's
 * exact bytes, the POST requests the service recorded, and the processor's metadata and notices.
 * CheckPresetTest loads "Lead" first and waits for the processor's own lookup. Because of that
 * wait, each reply a case scripts reaches the job's request and not the load's.
 */
#include "library/ScannerTesting.h"

namespace
{
    // Builds a scanner entry of PresetFolderScan::entryType from the given properties, with an
    // optional "asset" child, so that each rule case differs from a complete entry in one respect
    // only.
    juce::ValueTree entry (std::initializer_list<std::pair<const char*, juce::var>> properties, bool withAsset)
    {
        juce::ValueTree tree (PresetFolderScan::entryType);

        for (const auto& [key, value] : properties)
            tree.setProperty (key, value, nullptr);

        if (withAsset)
            tree.appendChild (juce::ValueTree ("asset"), nullptr);

        return tree;
    }
} // namespace

// The needsRefresh cases show two matching rules. A pack compared with the exempt name is matched
// by exact case, so a lower-case variant counts as an ordinary pack. A pack or product of "sfz" is
// matched in any case.
TEST (PresetScannerRules, OnlyAnEntryThatLacksNothingIsSkippedByTheRefresh)
{
    struct Case
    {
        const char* what;
        juce::ValueTree entry;
        bool refreshed;
    };

    // A default var is void, which complete treats as "remove this key" rather than as a value.
    const juce::var missing;
    // With a null key the entry stays complete; a void value removes the key and any other value
    // overrides it.
    const auto complete = [] (const char* key, juce::var value, bool withAsset = true) {
        // The asset id 342 differs from the id 17, so the "equal to the id" case below must set 17
        // to trip that rule.
        auto tree = entry ({ { "id", 17 }, { "pack", "Keys" }, { "product_name", "VW Padmira" }, { "marvessa_asset_id", 342 } }, withAsset);

        if (key != nullptr)
        {
            if (value.isVoid())
                tree.removeProperty (key, nullptr);
            else
                tree.setProperty (key, value, nullptr);
        }

        return tree;
    };

    const Case cases[] {
        { "nothing lacking", complete (nullptr, {}), false },
        { "a pack that differs from the exempt one in its capitals", complete ("pack", "korvane tone"), false },
        { "asset id equal to the id", complete ("marvessa_asset_id", 17), true },
        { "asset id 0", complete ("marvessa_asset_id", 0), true },
        { "asset id negative", complete ("marvessa_asset_id", -4), true },
        { "asset id missing", complete ("marvessa_asset_id", missing), true },
        { "no asset child", complete (nullptr, {}, false), true },
        { "no id", complete ("id", missing), true },
        { "no pack", complete ("pack", missing), true },
        { "pack sfz", complete ("pack", "sfz"), true },
        { "pack SFZ", complete ("pack", "SFZ"), true },
        { "pack sFz", complete ("pack", "sFz"), true },
        { "the exempt pack", complete ("pack", "Korvane Tone"), true },
        { "product SFZ", complete ("product_name", "SFZ"), true },
    };

    // Each failure names its case, since all cases share one assertion.
    for (const auto& c : cases)
        EXPECT_EQ (Preset_Scanner::needsRefresh (c.entry), c.refreshed) << c.what;
}

TEST (PresetScannerRules, OnlyANameWithoutAPathNamesAFile)
{
    // Empty, all-space and dot-only names are refused, as is anything with a forward slash, a
    // backslash or a drive prefix. A name with bytes beyond ASCII is accepted.
    const std::pair<const char*, bool> cases[] {
        { "Lead", true },
        { "Warm Keys 2", true },
        { "Sch\xc3\xb6n", true },
        { "", false },
        { "   ", false },
        { ".", false },
        { "..", false },
        { "../../escape", false },
        { "a/b", false },
        { "a\\b", false },
        { "/etc/passwd", false },
        { "C:\\Windows", false },
    };

    // fromUTF8 makes the bytes of the third name be read as UTF-8 and not in the platform's narrow
    // encoding.
    for (const auto& [name, plain] : cases)
        EXPECT_EQ (Preset_Scanner::isPlainName (juce::String::fromUTF8 (name)), plain) << name;
}

//==============================================================================
TEST_F (ScannerTest, StartingAJobEmptiesTheReportEvenWhenItDoesNothing)
{
    Preset_Scanner::reportFile().getParentDirectory().createDirectory();
    // A stale line in the report shows whether starting a job empties it.
    Preset_Scanner::reportFile().replaceWithText (":preset: left from before\r\n");

    // runJob asserts that the job started and then waits for it to end, so mode 99 must still be
    // accepted as a job.
    runJob (99);

    EXPECT_TRUE (Preset_Scanner::reportFile().existsAsFile());
    // The report is truncated to zero bytes, not deleted, even though the job itself writes
    // nothing.
    EXPECT_EQ (reportBytes(), "");
    EXPECT_TRUE (sentAtOnce().empty()) << requestList();
}

TEST_F (ScannerTest, ARefreshedPresetLeavesOneReportLineAndIsUploadedWithTheServicesRecord)
{
    addPreset ("Lead Sound");
    scanAndWait();
    // The scripted record carries an id and an author, and the upload must carry both of them
    // back.
    service.script (API_Adaptor::presetInfoPath, reply (presetRecord ("Lead Sound", "\"id\": 31, \"author\": \"Ann\"")));

    // The popup fades within seconds: it is looked for while the job runs.
    ASSERT_TRUE (processor->startContentRescan (1));
    // The popup text "REFRESH - " plus the preset name marks this preset as one the job chose to
    // refresh.
    EXPECT_TRUE (pumpMessagesUntil ([] { return noticesShownSinceMark().contains ("REFRESH - Lead Sound"); }));
    // Waits up to 60000 ms for the job to end before the report and requests are read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isContentRescanRunning(); }, 60000));

    // One line per refreshed preset: the ":preset: " tag, the name, then CRLF.
    EXPECT_EQ (reportBytes(), ":preset: Lead Sound\r\n");

    // By id when the processor's own lookup on the load has brought the id in first.
    const auto lookups = sentAtOnce (API_Adaptor::presetInfoPath);
    ASSERT_EQ (lookups.size(), 1u) << requestList();
    // Either key is accepted, because which one the job sends depends on whether the load's lookup
    // has stored the id yet.
    EXPECT_TRUE (lookups[0].field ("preset_name") == "Lead Sound" || lookups[0].field ("preset_id") == "31") << requestList();

    const auto uploaded = service.requestsTo (API_Adaptor::presetUploadPath);
    ASSERT_EQ (uploaded.size(), 1u);
    EXPECT_EQ (uploaded[0].field ("id"), "31");
    EXPECT_EQ (uploaded[0].field ("author"), "Ann");
    // The upload is multipart: the record's fields plus a "preset_file" part holding the preset
    // file's text.
    ASSERT_NE (uploaded[0].part ("preset_file"), nullptr);
    EXPECT_NE (uploaded[0].part ("preset_file")->content.find ("Lead Sound"), std::string::npos);
}

// Another preset of the same name lies elsewhere: what goes up is the file just saved.
TEST_F (ScannerTest, TheRefreshUploadsTheFileItSavedAndNoNamesake)
{
    const auto files = presetWithALooseNamesake();
    const auto looseText = files.loose.loadFileAsString();
    // The record names pack Keys and group_subdir Soft, which match the played file under
    // "Keys/Soft" and not the loose one.
    service.script (API_Adaptor::presetInfoPath, reply (presetRecord ("Init", "\"pack\": \"Keys\", \"group_subdir\": \"Soft\"")));
    processor->setScale (4095, 61);

    runJob (0);

    const auto uploaded = service.requestsTo (API_Adaptor::presetUploadPath);
    ASSERT_EQ (uploaded.size(), 1u) << requestList();
    ASSERT_NE (uploaded[0].part ("preset_file"), nullptr);
    // The uploaded bytes must equal the played file as the job left it on disk.
    EXPECT_TRUE (uploaded[0].part ("preset_file")->content == files.played.loadFileAsString().toStdString()) << "not the file saved";
    // The loose namesake is neither uploaded nor rewritten.
    EXPECT_TRUE (files.loose.loadFileAsString() == looseText);
}

TEST_F (ScannerTest, AnEntryThatLacksNothingIsNeitherLoadedNorReported)
{
    // The file's attributes and asset child make its scanned entry complete, the same as the first
    // rule case.
    writePresetFile (folder().getChildFile ("Keys").getChildFile ("Done.fx"),
                     attributes ({ { "name", "Done" }, { "id", "17" }, { "pack", "Keys" }, { "marvessa_asset_id", "342" } }),
                     "<asset id=\"342\"/>");
    scanAndWait();

    // Mode 1 walks the scanned entries, yet a complete entry costs no load, no report line and no
    // request.
    runJob (1);

    EXPECT_EQ (reportBytes(), "");
    EXPECT_TRUE (sentAtOnce().empty()) << requestList();
}

//==============================================================================
class CheckPresetTest : public ScannerTest
{
protected:
    void SetUp() override
    {
        // The preset must be scanned and loaded before each case, so that the job has a current
        // preset to check.
        ScannerTest::SetUp();
        addPreset ("Lead");
        scanAndWait();
        loadProgram ("Lead");

        // The processor's own lookup after the load must not take a reply scripted for a job.
        ASSERT_TRUE (service.waitForRequests (API_Adaptor::presetInfoPath, 1));
    }

    /** The current preset's metadata as a test sets it, with an asset child that must stay. */
    void setMeta (bool withId)
    {
        // meta() returns a ValueTree handle, so these edits change the processor's metaTree in
        // place.
        auto m = meta();
        m.removeAllProperties (nullptr);
        m.removeAllChildren (nullptr);
        m.setProperty ("name", "Lead", nullptr);
        // "extra" shows whether a record replaced the whole property set: it survives only when
        // nothing was replaced.
        m.setProperty ("extra", "kept unless replaced", nullptr);

        if (withId)
            m.setProperty ("id", 5, nullptr);

        // The asset child with title "T" must survive every case, including a replacement of the
        // metadata.
        m.appendChild (juce::ValueTree ("asset").setProperty ("title", "T", nullptr), nullptr);
    }
};

TEST_F (CheckPresetTest, TheMetadataBecomesTheRecordThatMatchesOrNothingChangesAndNothingIsUploaded)
{
    struct Case
    {
        const char* what;
        bool withId;
        std::vector<LocalTestService::Script> replies;
        const char* author; // expected afterwards; nullptr: the metadata is unchanged
        // The number of preset-info POSTs the job should send: 1, or 2 when the first record names
        // another preset or product.
        size_t lookups;
    };

    // A script whose reply the service sends as unparseable garbage.
    const auto garbage = [] {
        LocalTestService::Script s;
        s.failure = LocalTestService::Failure::garbage;
        return s;
    }();

    // A record is taken only when both its name and its product match. A mismatch leads to one
    // more lookup by name, and when that one fails too, the metadata stays as it was and a skip
    // line is written.
    const Case cases[] {
        { "a matching record by id", true, { reply (presetRecord ("Lead", "\"id\": 5, \"author\": \"Ann\"")) }, "Ann", 1 },
        { "a matching record by name", false, { reply (presetRecord ("Lead", "\"author\": \"Bo\"")) }, "Bo", 1 },
        { "another preset's record, then the record by name", true, { reply (presetRecord ("Other", "\"id\": 5")), reply (presetRecord ("Lead", "\"author\": \"Cy\"")) }, "Cy", 2 },
        { "another product's record, then the record by name", true, { reply (R"({"preset": {"name": "Lead", "product_name": "Else", "id": 5}})"), reply (presetRecord ("Lead", "\"author\": \"Di\"")) }, "Di", 2 },
        { "another preset's record, then no reply", true, { reply (presetRecord ("Other", "\"id\": 5")), failing (500) }, nullptr, 2 },
        { "another preset's record, then a reply without a record", true, { reply (presetRecord ("Other", "\"id\": 5")), reply ("{}") }, nullptr, 2 },
        { "another preset's record, then garbage", true, { reply (presetRecord ("Other", "\"id\": 5")), garbage }, nullptr, 2 },
        { "no reply at all", true, { failing (500) }, nullptr, 1 },
        { "a reply without a record", false, { reply (R"({"name": "Lead"})") }, nullptr, 1 },
        { "an empty record", false, { reply (R"({"preset": {}})") }, nullptr, 1 },
    };

    for (const auto& c : cases)
    {
        // Each case starts from fresh metadata and a cleared request record, so counts and reports
        // belong to that case alone.
        setMeta (c.withId);
        service.clearRecords();
        // scriptInTurn hands the replies out in order, one per successive request to the path.
        service.scriptInTurn (API_Adaptor::presetInfoPath, c.replies);

        runJob (0);

        const auto lookups = sentAtOnce (API_Adaptor::presetInfoPath);
        ASSERT_EQ (lookups.size(), c.lookups) << c.what << requestList();
        // The first lookup carries "preset_id" exactly when the metadata had an id; otherwise the
        // name alone is sent.
        EXPECT_EQ (lookups[0].hasField ("preset_id"), c.withId) << c.what;
        EXPECT_EQ (meta().getChildWithName ("asset")["title"].toString(), "T") << c.what;
        EXPECT_EQ (meta()["name"].toString(), "Lead") << c.what;

        if (c.author != nullptr)
        {
            EXPECT_EQ (meta()["author"].toString(), c.author) << c.what;
            // A taken record replaces the properties wholesale, so "extra" is gone and exactly one
            // upload follows.
            EXPECT_FALSE (meta().hasProperty ("extra")) << c.what;
            EXPECT_EQ (uploads(), 1u) << c.what;
            EXPECT_EQ (reportBytes(), "") << c.what;
        }
        else
        {
            EXPECT_EQ (meta()["extra"].toString(), "kept unless replaced") << c.what;
            EXPECT_EQ (uploads(), 0u) << c.what;
            // A failed check writes this exact skip line and uploads nothing.
            EXPECT_EQ (reportBytes(), ":skipped: Lead (no record from the web service)\r\n") << c.what;
        }
    }
}

TEST_F (CheckPresetTest, AnAssetWithAnIdIsAllGoodWithoutARequest)
{
    setMeta (false);
    // An id already on the asset child is enough: the job copies it to marvessa_asset_id without
    // any audio-info request.
    meta().getChildWithName ("asset").setProperty ("id", 55, nullptr);
    service.script (API_Adaptor::presetInfoPath, reply (presetRecord ("Lead")));

    runJob (0);

    EXPECT_TRUE (notices().contains ("ALL GOOD : Lead"));
    EXPECT_EQ ((int) meta()["marvessa_asset_id"], 55);
    EXPECT_TRUE (sentAtOnce (API_Adaptor::audioInfoPath).empty()) << requestList();
    EXPECT_EQ (uploads(), 1u);
}

TEST_F (CheckPresetTest, AnAssetIsLookedUpByItsStoredIdAndThenByItsSampleBankTitle)
{
    struct Case
    {
        const char* what;
        int storedId;
        std::vector<LocalTestService::Script> replies;
        const char* notice;
        // -1 means the asset child ends up with no "id" at all.
        int assetId; // of the asset child afterwards
        size_t lookups;
    };

    // The stored id is tried first. When its reply has no id, the lookup falls back to a title
    // made from the sample bank name plus " Sample". An id counts only when it is an int, or text
    // holding one, so 1e300, a value past 32 bits and non-numeric text all end in "FAIL !!".
    const Case cases[] {
        { "found by its stored id", 64, { reply (R"({"id": 64, "title": "By id"})") }, nullptr, 64, 1 },
        { "stored id unknown, found by title", 64, { reply (R"({"title": "none"})"), reply (R"({"id": 77, "title": "Warm Keys Sample"})") }, "FIXED : Warm Keys", 77, 2 },
        { "no stored id, found by title", -1, { reply (R"({"id": 78})") }, "FIXED : Warm Keys", 78, 1 },
        { "no stored id, no reply", -1, { failing (500) }, "FAIL !! Warm Keys", -1, 1 },
        { "no stored id, garbage", -1, { reply ("<html>busy</html>") }, "FAIL !! Warm Keys", -1, 1 },
        { "no stored id, a huge id", -1, { reply (R"({"id": 1e300, "title": "Warm Keys Sample"})") }, "FAIL !! Warm Keys", -1, 1 },
        { "no stored id, an id beyond an int", -1, { reply (R"({"id": 4294967373, "title": "Warm Keys Sample"})") }, "FAIL !! Warm Keys", -1, 1 },
        { "no stored id, an id that is text", -1, { reply (R"({"id": "soon", "title": "Warm Keys Sample"})") }, "FAIL !! Warm Keys", -1, 1 },
        { "no stored id, an id as text", -1, { reply (R"({"id": "79", "title": "Warm Keys Sample"})") }, "FIXED : Warm Keys", 79, 1 },
    };

    for (const auto& c : cases)
    {
        setMeta (false);

        // A storedId of -1 leaves marvessa_asset_id unset, which forces the search by title.
        if (c.storedId > 0)
            meta().setProperty ("marvessa_asset_id", c.storedId, nullptr);

        processor->stateTree.setProperty ("SampleBankName", "Warm Keys", nullptr);
        service.clearRecords();
        // The scripted record repeats the stored id, so replacing the metadata keeps
        // marvessa_asset_id for the asset lookup.
        service.script (API_Adaptor::presetInfoPath, reply (presetRecord ("Lead", c.storedId > 0 ? "\"marvessa_asset_id\": " + juce::String (c.storedId) : juce::String())));
        service.scriptInTurn (API_Adaptor::audioInfoPath, c.replies);
        // Notices from earlier cases are closed, so notices() reflects this case only.
        closeNotices();

        runJob (0);

        const auto lookups = sentAtOnce (API_Adaptor::audioInfoPath);
        ASSERT_EQ (lookups.size(), c.lookups) << c.what << requestList();

        if (c.storedId > 0)
        {
            EXPECT_EQ (lookups[0].field ("id"), std::to_string (c.storedId)) << c.what;
        }

        if (c.notice != nullptr)
        {
            // The title search also sends the product's display name as "pack".
            EXPECT_EQ (lookups.back().field ("title"), "Warm Keys Sample") << c.what;
            EXPECT_EQ (lookups.back().field ("pack"), MySharedData::productDisplayName) << c.what;
            EXPECT_TRUE (notices().contains (c.notice)) << c.what << ": " << notices().joinIntoString (" | ");
        }

        EXPECT_EQ ((int) meta().getChildWithName ("asset").getProperty ("id", -1), c.assetId) << c.what;
        // When nothing was found, marvessa_asset_id keeps whatever was stored, -1 included.
        EXPECT_EQ ((int) meta().getProperty ("marvessa_asset_id", -1), c.assetId > 0 ? c.assetId : c.storedId) << c.what;
    }
}

//==============================================================================
TEST_F (ScannerTest, APresetThatCannotBeLoadedIsSkippedAndNothingElseIsUploadedInItsPlace)
{
    addPreset ("Lead");
    scanAndWait();
    loadProgram ("Lead");
    service.script (API_Adaptor::presetInfoPath, reply (presetRecord ("Lead")));
    // Any download fails with 404, so a preset with no file on disk cannot be loaded.
    service.script (API_Adaptor::presetDownloadPath, failing (404));

    // Only entries that cannot be loaded: the current preset's own entry is not among them.
    processor->presetsTree.removeAllChildren (nullptr);

    // "Ghost" passes isPlainName, is tried and fails to download. The other three names are
    // refused before any download or file access.
    for (const auto* name : { "Ghost", "../../escape", "a/b", "" })
        processor->presetsTree.appendChild (juce::ValueTree (PresetFolderScan::entryType).setProperty ("name", name, nullptr), nullptr);

    const auto before = filesBelowHome();
    runJob (1);

    EXPECT_EQ (uploads(), 0u);
    // Only a name that was tried gets a ":preset: " line; the refused names get only their skip
    // lines, in entry order.
    EXPECT_EQ (reportBytes(),
               ":preset: Ghost\r\n:skipped: Ghost (not loaded)\r\n"
               ":skipped: ../../escape (not a preset name)\r\n:skipped: a/b (not a preset name)\r\n:skipped:  (not a preset name)\r\n");

    EXPECT_EQ (downloadedNames(), std::vector<std::string> { "Ghost" }) << requestList();

    auto after = filesBelowHome();
    // Apart from the report, the job must create or remove no file anywhere below home.
    after.removeString (Preset_Scanner::reportFile().getFullPathName());
    EXPECT_EQ (after, before);
}

TEST_F (ScannerTest, OnlyOneJobRunsAtATimeAndTheProcessorStopsItBeforeGoing)
{
    addPreset ("Lead");
    scanAndWait();
    loadProgram ("Lead");

    auto slow = reply (presetRecord ("Lead"));
    // The 1500 ms delay keeps the first job running while a second start is tried.
    slow.delayMs = 1500;
    service.script (API_Adaptor::presetInfoPath, slow);

    ASSERT_TRUE (processor->startContentRescan (0));
    // The job's preset-info POST proves it is already running.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! sentAtOnce (API_Adaptor::presetInfoPath).empty(); }));
    // An appended line shows whether the refused second start emptied the report.
    Preset_Scanner::reportFile().appendText ("kept\r\n");

    // A second job would empty the report and work on the same current preset.
    EXPECT_FALSE (processor->startContentRescan (1));
    EXPECT_TRUE (pumpMessagesUntil ([] { return noticesShownSinceMark().contains ("The content rescan is still running"); }));
    EXPECT_TRUE (processor->isContentRescanRunning());
    EXPECT_EQ (reportBytes(), "kept\r\n");

    // Deleted on the message thread, which the job is about to hand its change to.
    processor = nullptr;
    EXPECT_EQ (uploads(), 0u);
}
