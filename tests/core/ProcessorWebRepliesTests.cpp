/*
 * Tests how the processor takes the replies its web client gathers. A reply either goes straight
 * into the client's result list through inject or is served by the local test service.
 * handleApiReplies, or the message loop, then passes each reply to the shared user data, the
 * current preset's metadata tree, the packs tree or the downloader. The WebReplyTest helpers store
 * a reply as the client would: its address, its parsed JSON tree, an arrival time from the test
 * clock and the account session it was asked in. Account replies must be injected after signIn,
 * because injectAccountReply reads the session current at that moment.
 */
#include "core/PresetTesting.h"
#include "core/ValueTreeFile.h"
#include "support/OneShotChangeListener.h"
#include "web/JsonToJuceReader.h"

namespace
{
    // Builds addresses on the web service the fixture made active, so injected replies carry the
    // same addresses the processor's own requests would.
    juce::URL serviceUrl (const char* path) { return ServiceAddresses::serviceUrl (path); }

    // Builds a script for the local service that answers a request with this body and content
    // type. JSON is the default; the download tests pass an octet-stream type.
    LocalTestService::Script replyWith (const juce::String& body, const char* contentType = "application/json")
    {
        LocalTestService::Script script;
        script.body = body.toStdString();
        script.contentType = contentType;
        return script;
    }

    // Builds the text of a minimal preset file: an XML declaration, then one Preset element whose
    // attributes hold the name, product version and state. The download tests serve it as a file
    // body.
    juce::String presetFileText (const juce::String& name, const juce::String& version, const juce::String& state)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Preset name=\"" + name + "\" product_version=\"" + version
               + "\" state=\"" + state + "\"/>\r\n";
    }
}

/** The processor's web client with replies put into its list by hand or sent by the local service. */
class WebReplyTest : public PresetTest
{
protected:
    /** Stores a reply as the web client would, arrived `age` milliseconds ago. */
    void inject (const juce::URL& url, const juce::String& json, juce::uint32 age = 0, juce::uint32 session = 0)
    {
        // The reply keeps its address and raw text, and its tree is filled by a separate parse.
        // Text that is not JSON is still stored, as the first test relies on.
        ApiResult reply (url, json);
        JsonToJuceReader().parse (json, reply.tree);
        // Backdates the arrival time by age milliseconds against the test clock. The purge test
        // passes 6000 to make nine replies old.
        reply.time = clock.millisecondsSinceStart() - age;
        // Plain inject stores session 0. Account replies pass the session that is current when
        // they are injected.
        reply.session = session;
        // The reply is added straight to the client's list with no request behind it, and
        // handleApiReplies finds it there as it would one the worker stored.
        processor->webClient->results.add (reply);
    }

    /** Signs an account in as a login leaves it: its e-mail and id, in a sign-in of its own. */
    void signIn (const juce::String& email)
    {
        auto& shared = processor->getSharedData();
        // Clearing first leaves the new e-mail and the id 7 as the only account fields.
        // setProperty returns the tree, which lets the two calls chain.
        shared.clearAccountFields();
        shared.userData.setProperty (MySharedData::emailKey, email, nullptr).setProperty (MySharedData::idKey, 7, nullptr);
    }

    /** Stores an account reply as the processor's refresh gets it: asked for the e-mail in this sign-in. */
    void injectAccountReply (const juce::URL& address, const juce::String& email, const juce::String& json, juce::uint32 age = 0)
    {
        // The address gets the user_email parameter an account request carries, and the reply is
        // stamped with the current account session.
        inject (address.withParameter ("user_email", email), json, age, processor->getSharedData().getAccountSession());
    }

    // Counts the replies still waiting in the client's list. Every test expects 0 once
    // handleApiReplies has run.
    int storedReplies() const { return processor->webClient->results.size(); }

    // ValueTree handles share their data, so reads through this handle see every change the
    // processor makes.
    juce::ValueTree userData() { return processor->getSharedData().userData; }
};

//==============================================================================
TEST_F (WebReplyTest, RepliesAreTakenByTheirAddressNewestFirstAndAllConsumed)
{
    // The account address with no parameters; injectAccountReply adds user_email each time it is
    // used.
    const auto account = serviceUrl (API_Adaptor::userInfoPath);
    signIn ("a@test.example");

    // Two replies to the same address and e-mail. The test expects the later-stored one (Newer,
    // userId 42) to be handled and the Older one removed with it.
    injectAccountReply (account, "a@test.example", R"({"email": "a@test.example", "name": "Older"})");
    injectAccountReply (account, "a@test.example", R"({"email": "a@test.example", "name": "Newer", "userId": 42})");
    // This reply was asked for another e-mail, so its name must not reach the user data, which
    // still reads Newer afterwards.
    injectAccountReply (account, "b@test.example", R"({"name": "No e-mail"})");
    // A reply on the marketplace customer address fills marketplaceUserData rather than userData;
    // its balance of 12 is checked below.
    injectAccountReply (ServiceAddresses::marketplaceUrl ("/customer/get_info/"), "a@test.example", R"({"email": "a@test.example", "balance": 12})");
    // An address with no handler and a body that is not JSON. Neither may hold up the others, and
    // both must be gone afterwards.
    inject (serviceUrl ("/some/other/"), R"({"email": "x@test.example"})");
    inject (serviceUrl (API_Adaptor::userInfoPath), "not json at all");

    // One call handles every stored reply, so the checks follow it directly with no pumping of
    // messages.
    processor->handleApiReplies();

    // Two replies to one request: the newer is handled, and the older goes with it.
    EXPECT_EQ (userData()["name"].toString(), "Newer");
    EXPECT_EQ ((int) userData()["userId"], 42);
    EXPECT_EQ (userData()["email"].toString(), "a@test.example");
    EXPECT_EQ ((int) processor->getSharedData().marketplaceUserData["balance"], 12);
    EXPECT_EQ (storedReplies(), 0);
}

TEST_F (WebReplyTest, OnlyTheAccountsOwnFieldsOfAReplyAreKeptAndSignOutLeavesNoneOfThem)
{
    // A field of one million characters, placed in the account reply and in its nested marketplace
    // object, to show that unknown fields are dropped rather than stored.
    const auto padding = std::string (1000000, 'p');
    signIn ("a@test.example");
    // The reply mixes account fields (email, userId, name, headline, url) with a padding field,
    // two lists (presets, pagination) and a nested object holding its own e-mail and balance plus
    // a password, padding and a presets list.
    injectAccountReply (serviceUrl (API_Adaptor::userInfoPath), "a@test.example",
                        R"({"email": "a@test.example", "userId": 42, "name": "Ana", "headline": "Keys", "url": "https://ana.example", "padding": ")" + padding
                            + R"(", "presets": [{"id": 1, "name": "Lead"}], "pagination": {"page": 1, "pages": 3},)"
                            + R"( "Marvessa": {"email": "a@test.example", "balance": 7, "password": "x", "padding": ")" + padding
                            + R"(", "presets": [{"id": 2}]}})");
    processor->handleApiReplies();

    // The marketplace account keeps its own fields too, and nothing else it came with.
    const auto marketplace = userData().getChildWithName (MySharedData::marketplaceChildType);
    // The nested object becomes a child of the user data with the marketplace child type. The test
    // stops here if that child is missing, because every check below reads from it.
    ASSERT_TRUE (marketplace.isValid());
    EXPECT_EQ ((int) marketplace["balance"], 7);
    EXPECT_EQ (marketplace["email"].toString(), "a@test.example");

    for (const auto* key : { "password", "padding" })
        EXPECT_FALSE (marketplace.hasProperty (key)) << key;

    // The nested presets list is not kept as a child either.
    EXPECT_EQ (marketplace.getNumChildren(), 0);

    auto& shared = processor->getSharedData();
    EXPECT_EQ (userData()["name"].toString(), "Ana");
    EXPECT_EQ ((int) userData()["userId"], 42);
    EXPECT_EQ (userData()["headline"].toString(), "Keys");
    EXPECT_FALSE (userData().hasProperty ("padding"));
    EXPECT_FALSE (userData().getChildWithName ("presets").isValid());
    EXPECT_FALSE (userData().getChildWithName ("pagination").isValid());

    // Signed out, in memory and in the file: no field and no list of the account's replies.
    shared.signOut();
    // Saves the signed-out user data so the file on disk can be checked as well as the tree in
    // memory.
    ASSERT_TRUE (shared.saveUserData());
    // Reads the saved file back as a tree; an invalid tree would mean the file could not be read.
    const auto stored = ValueTreeFile::read (MySharedData::userDataFile()).tree;
    ASSERT_TRUE (stored.isValid());

    // The same checks run on the tree in memory and on the tree read back from the file.
    for (const auto& tree : { userData(), stored })
    {
        for (const auto* key : { "email", "userId", "name", "headline", "url", "padding" })
            EXPECT_FALSE (tree.hasProperty (key)) << key;

        for (const auto* list : { "presets", "pagination" })
            EXPECT_FALSE (tree.getChildWithName (list).isValid()) << list;
    }
}

TEST_F (WebReplyTest, AnUnmatchedReplyNeverHoldsUpTheRepliesBehindIt)
{
    // Makes Current the name of the current preset; each case below sets the metadata again.
    processor->metaTree = meta ({ { "name", "Current" } });

    // Each case is a preset-information reply the processor cannot apply, paired with the current
    // preset metadata it meets.
    struct Case
    {
        const char* what;
        const char* reply;
        juce::ValueTree metadata;
    };

    // The cases cover a record for another preset, a reply with no preset record, metadata without
    // a name, an invalid metadata tree, and an empty body.
    const Case cases[] {
        { "a preset neither current nor listed", R"({"preset": {"name": "Stranger", "id": 3}})", meta ({ { "name", "Current" } }) },
        { "a reply without a record", R"({"name": "Current"})", meta ({ { "name", "Current" } }) },
        { "no current preset name", R"({"preset": {"name": "Current"}})", meta ({}) },
        { "no current preset at all", R"({"preset": {"name": "Current"}})", juce::ValueTree() },
        { "an empty reply", "", meta ({ { "name", "Current" } }) },
    };

    for (const auto& c : cases)
    {
        // Each case starts from empty user data and a fresh sign-in, so the name Handled can only
        // come from this case's account reply.
        processor->getSharedData().clearUserData();
        signIn ("a@test.example");
        processor->metaTree = c.metadata;

        // Stored before the preset reply. Replies are taken newest first, so this one waits behind
        // the unmatched reply and shows that reply did not hold it up.
        injectAccountReply (serviceUrl (API_Adaptor::userInfoPath), "a@test.example", R"({"email": "a@test.example", "name": "Handled"})");
        inject (serviceUrl (API_Adaptor::presetInfoPath).withParameter ("preset_id", "3"), c.reply);

        processor->handleApiReplies();

        EXPECT_EQ (userData()["name"].toString(), "Handled") << c.what;
        EXPECT_EQ (storedReplies(), 0) << c.what;
    }
}

TEST_F (WebReplyTest, OldRepliesArePurgedOnceTenAreWaiting)
{
    signIn ("a@test.example");

    // Nine replies to distinct addresses, each 6000 ms old. Together with the fresh one below, ten
    // replies are waiting.
    for (int i = 0; i < 9; ++i)
        injectAccountReply (serviceUrl (API_Adaptor::userInfoPath).withParameter ("n", juce::String (i)), "a@test.example",
                            R"({"email": "a@test.example", "name": "Stale"})", 6000);

    // The one fresh reply. The test expects its name to remain, so none of the nine old replies
    // may be applied over it.
    injectAccountReply (serviceUrl (API_Adaptor::userInfoPath).withParameter ("n", "fresh"), "a@test.example", R"({"email": "a@test.example", "name": "Fresh"})");
    processor->handleApiReplies();

    EXPECT_EQ (userData()["name"].toString(), "Fresh");
    EXPECT_EQ (storedReplies(), 0);
}

TEST_F (WebReplyTest, PackInformation)
{
    struct Case
    {
        const char* reply;
        const char* pack; // nullptr: no pack is touched
        // The id expected on the pack; -1 where the reply has no numeric id.
        int id;
        // The number of children expected under the pack. A presets list gives one child whatever
        // its length, as the first case's two presets show.
        int children;
    };

    // A pack is touched only when the reply has a non-empty name. A missing or non-numeric id
    // leaves the pack's id at -1, and an HTML body touches nothing.
    const Case cases[] {
        { R"({"id": 3, "name": "Keys", "price": 0, "presets": [{"name": "Lead"}, {"name": "Pad"}]})", "Keys", 3, 1 },
        { R"({"name": "Drums"})", "Drums", -1, 0 },
        { R"({"id": "x", "name": "Bass"})", "Bass", -1, 0 },
        { R"({"id": 4})", nullptr, 0, 0 },
        { R"({"id": 4, "name": ""})", nullptr, 0, 0 },
        { "<html>error</html>", nullptr, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // A fresh packs tree for each case, so each child count comes from one reply only.
        processor->packsTree = juce::ValueTree ("packs");
        inject (serviceUrl ("/presets/get_pack/"), c.reply);
        processor->handleApiReplies();

        // Cases without a pack name expect the packs tree to stay empty, and the loop moves on.
        if (c.pack == nullptr)
        {
            EXPECT_EQ (processor->packsTree.getNumChildren(), 0) << c.reply;
            continue;
        }

        const auto pack = processor->packsTree.getChildWithName (c.pack);
        ASSERT_TRUE (pack.isValid()) << c.reply;
        EXPECT_EQ ((int) pack["id"], c.id) << c.reply;
        EXPECT_EQ (pack.getNumChildren(), c.children) << c.reply;
    }

    // The same through the local service: a request a screen sends on the processor's client.
    processor->packsTree = juce::ValueTree ("packs");
    // Sends a real request through the client to the local service, with pack_id 8 and pack_name
    // Strings as address parameters.
    processor->webClient->sendRequest (serviceUrl ("/presets/get_pack/").withParameter ("pack_id", "8").withParameter ("pack_name", "Strings"), false);
    // The reply arrives on the message thread, so messages are pumped until the pack named in the
    // request appears; its id must then be the 8 that was asked for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->packsTree.getChildWithName ("Strings").isValid(); }));
    EXPECT_EQ ((int) processor->packsTree.getChildWithName ("Strings")["id"], 8);
}

TEST_F (WebReplyTest, ANewerVersionOfTheCurrentPresetIsDownloaded)
{
    struct Case
    {
        const char* record;
        bool downloads;
    };

    // The current version is 6.85. A version of 6.9, as a number or as text, is newer and
    // downloads; 6.85, 6.5 and a missing version do not. The lower-case name bass does not match
    // Bass, so no download is asked for.
    const Case cases[] {
        { R"({"preset": {"name": "Bass", "product_version": 6.9}})", true },
        { R"({"preset": {"name": "Bass", "product_version": "6.9"}})", true },
        { R"({"preset": {"name": "Bass", "product_version": 6.85}})", false },
        { R"({"preset": {"name": "Bass", "product_version": 6.5}})", false },
        { R"({"preset": {"name": "Bass"}})", false },
        { R"({"preset": {"name": "Bass", "product_version": "10.0"}})", false }, // text against text: "1" < "6"
        { R"({"preset": {"name": "bass", "product_version": 7}})", false },
    };

    // Nothing arrives from these downloads: the test looks only at what is asked for.
    LocalTestService::Script failing;
    // Every download request gets a 404, so no case changes the preset, and each case can only be
    // judged by what was requested.
    failing.status = 404;
    service.script ("/presets/download_preset/", failing);

    for (const auto& c : cases)
    {
        // Forgets earlier requests so that each case counts only its own.
        service.clearRecords();
        // A record is merged into the current metadata, so the name and version are set back to
        // Bass and 6.85 for each case.
        processor->metaTree = meta ({ { "name", "Bass" }, { "product_version", "6.85" } });
        inject (serviceUrl (API_Adaptor::presetInfoPath).withParameter ("preset_name", "Bass"), c.record);
        processor->handleApiReplies();

        if (c.downloads)
        {
            // Exactly one download request is awaited, and it must name Bass as preset_name.
            ASSERT_TRUE (service.waitForRequests ("/presets/download_preset/", 1)) << c.record;
            EXPECT_EQ (service.requestsTo ("/presets/download_preset/").front().field ("preset_name"), "Bass");
        }
        else
        {
            // No request can be awaited here, so messages are pumped for 100 ms to give a download
            // time to be asked for before the test checks that none was.
            pumpMessagesFor (100);
            EXPECT_TRUE (service.requestsTo ("/presets/download_preset/").empty()) << c.record;
        }

        // The downloader takes the next case's download once this one's end is announced.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! processor->webClient->downloader.isBusy(); })) << c.record;
    }

    // The record of the current preset is merged in, as the web service's word.
    processor->metaTree = meta ({ { "name", "Bass" }, { "product_version", "6.85" }, { "price", 3 } });
    // This address carries no preset_name parameter, yet the record is merged because its name
    // matches the current preset.
    inject (serviceUrl (API_Adaptor::presetInfoPath), R"({"preset": {"name": "Bass", "id": 12, "owned": 1, "price": 3}})");
    processor->handleApiReplies();
    EXPECT_EQ ((int) processor->metaTree["id"], 12);
    // With owned set to 1 in the record, getPriceState reads 1.
    EXPECT_EQ (processor->getPriceState(), 1);
}

TEST_F (WebReplyTest, ARecordsFieldLongerThanAPresetHoldsIsNeitherKeptNorSaved)
{
    // 10 MB of a reply's text in fields of a preset's record and of its asset's.
    const auto huge = juce::String::repeatedString ("padding ", 1310720);
    // Wraps the long text in quotes so it can be spliced into the JSON as a string value.
    const auto hugeJson = "\"" + huge + "\"";

    // The current metadata already holds short tags and comments, and the long values in the reply
    // must not replace them.
    processor->metaTree = meta ({ { "name", "Bass" }, { "tags", "warm" }, { "comments", "mine" } });
    inject (serviceUrl (API_Adaptor::presetInfoPath).withParameter ("preset_name", "Bass"),
            "{\"preset\": {\"name\": \"Bass\", \"tags\": " + hugeJson + ", \"comments\": " + hugeJson + ", \"padding\": " + hugeJson
                + ", \"price\": 3}}");
    processor->handleApiReplies();

    EXPECT_EQ (processor->metaTree["tags"].toString(), "warm");
    EXPECT_EQ (processor->metaTree["comments"].toString(), "mine");
    EXPECT_FALSE (processor->metaTree.hasProperty ("padding"));
    EXPECT_EQ ((int) processor->metaTree["price"], 3) << "the record's other fields are taken";

    // Matched by title and length, the asset is saved with the preset at once.
    processor->metaTree = meta ({ { "name", "ByTitle" }, { "title", "Loop" }, { "length", 4.5 } });
    inject (serviceUrl (API_Adaptor::audioInfoPath).withParameter ("title", "Loop"),
            "{\"id\": 9, \"title\": \"Loop\", \"length\": 4.5, \"artist\": " + hugeJson + "}");
    processor->handleApiReplies();

    const auto asset = processor->metaTree.getChildWithName ("asset");
    EXPECT_EQ ((int) asset["id"], 9);
    EXPECT_FALSE (asset.hasProperty ("artist"));

    const auto file = folder().getChildFile ("ByTitle.fx");
    ASSERT_TRUE (file.existsAsFile());
    // 100000 bytes is far below the size of the 10 MB artist field, so the file cannot contain
    // that field.
    EXPECT_LT (file.getSize(), 100000) << "the saved preset holds no copy of the reply's long text";
}

TEST_F (WebReplyTest, APresetDownloadThatCannotStartBecauseAnotherRunsSaysSo)
{
    // A download of 2000 bytes delayed by 2000 ms keeps the downloader busy while the preset
    // record is handled.
    LocalTestService::Script slow;
    slow.delayMs = 2000;
    slow.body = std::string (2000, 'a');
    service.script ("/files/running.wav", slow);
    const auto running = juce::URL (service.getAddress() + "/files/running.wav");
    // A true result shows that this first download started.
    ASSERT_TRUE (processor->webClient->downloadLink (running));

    // A newer version of the current preset would be downloaded in the background.
    processor->metaTree = meta ({ { "name", "Bass" }, { "product_version", "6.85" } });
    // 6.9 is newer than 6.85, so this record asks for a download while the other one is still
    // running.
    inject (serviceUrl (API_Adaptor::presetInfoPath), R"({"preset": {"name": "Bass", "product_version": 6.9}})");
    processor->handleApiReplies();

    // The preset download cannot start, and the test expects the not-started notice in its place.
    EXPECT_TRUE (pumpMessagesUntil ([] { return notices().contains (Downloader::notStartedNotice); }));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! processor->webClient->downloader.isBusy(); }));
    // Once the downloader is idle, the finished source is still the first download, so the preset
    // download did not replace it.
    EXPECT_EQ (processor->webClient->downloader.getDownloadedSource().toString (false), running.toString (false));
    EXPECT_TRUE (service.requestsTo ("/presets/download_preset/").empty());
    // Exactly one notice is expected; if the count differs, the joined notices are printed.
    EXPECT_EQ (notices().size(), 1) << notices().joinIntoString (" | ");
}

TEST_F (WebReplyTest, AudioInformationMatchedByIdOrByTitleAndLength)
{
    // Matched by the asset id: the asset is taken, the preset file is not written.
    processor->metaTree = meta ({ { "name", "ById" }, { "marvessa_asset_id", 7 } });
    // Matched by the asset id stored in the metadata, 7, against the reply's id 7.
    inject (serviceUrl (API_Adaptor::audioInfoPath).withParameter ("id", "7"), R"({"id": 7, "title": "Loop", "owned": 1})");
    processor->handleApiReplies();

    EXPECT_EQ (processor->metaTree.getChildWithName ("asset")["title"].toString(), "Loop");
    // owned set to 1 in the reply sets the preset's own owned property, not only the asset's.
    EXPECT_TRUE ((bool) processor->metaTree["owned"]);
    // A match by id changes the metadata only; no preset file is written.
    EXPECT_FALSE (folder().getChildFile ("ById.fx").exists());

    // Matched by title and length: taken and saved with the preset.
    processor->metaTree = meta ({ { "name", "ByTitle" }, { "title", "Loop" }, { "length", 4.5 } });
    inject (serviceUrl (API_Adaptor::audioInfoPath).withParameter ("title", "Loop"), R"({"id": 9, "title": "Loop", "length": 4.5})");
    processor->handleApiReplies();

    // A title-and-length match also stores the reply's id as the preset's asset id.
    EXPECT_EQ ((int) processor->metaTree["marvessa_asset_id"], 9);
    const auto saved = PresetFile::read (folder().getChildFile ("ByTitle.fx"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("asset")->getIntAttribute ("id"), 9);

    // Neither: nothing changes.
    struct Case
    {
        juce::ValueTree metadata;
        const char* reply;
    };

    // A has a stored id of 5 that differs from 9. B's length of 3 differs from 4.5. C has an empty
    // title. In D, a differing stored id wins over a matching title and length. E has an empty
    // body.
    const Case others[] {
        { meta ({ { "name", "A" }, { "marvessa_asset_id", 5 } }), R"({"id": 9, "title": "Loop", "length": 4.5})" },
        { meta ({ { "name", "B" }, { "title", "Loop" }, { "length", 3 } }), R"({"id": 9, "title": "Loop", "length": 4.5})" },
        { meta ({ { "name", "C" }, { "title", "" } }), R"({"id": 9, "title": ""})" },
        { meta ({ { "name", "D" }, { "marvessa_asset_id", 5 }, { "title", "Loop" }, { "length", 4.5 } }), R"({"id": 9, "title": "Loop", "length": 4.5})" },
        { meta ({ { "name", "E" } }), "" },
    };

    for (const auto& c : others)
    {
        // The tree is copied because ValueTree handles share data; the original must stay
        // unchanged so it can be compared against afterwards.
        processor->metaTree = c.metadata.createCopy();
        inject (serviceUrl (API_Adaptor::audioInfoPath), c.reply);
        processor->handleApiReplies();
        EXPECT_TRUE (processor->metaTree.isEquivalentTo (c.metadata)) << processor->metaTree.toXmlString();
    }

    // B's title matched but its length did not, so no file was written for it.
    EXPECT_FALSE (folder().getChildFile ("B.fx").exists());
}

//==============================================================================
TEST_F (WebReplyTest, ADownloadOfTheCurrentPresetReloadsItAndItsLibraryEntrySurvives)
{
    // Two loadable presets with different states are written and scanned into the library, and
    // then Bass is loaded.
    writeLoadablePreset (folder().getChildFile ("Bass.fx"), 1453, 50);
    writeLoadablePreset (folder().getChildFile ("Keys.fx"), 2741, 48);
    scanAndWait();
    loadProgram ("Bass");

    // The served Bass file carries a different state (1193), so a reload shows up in scaleMask.
    service.script ("/presets/download_preset/", replyWith (presetFileText ("Bass", "6.85", stateText (1193, 40)), "application/octet-stream"));
    processor->downloadPreset ("Bass", false);

    // Waits until the new state is in place and loading has ended; runPostedMessages then runs
    // what the load posted before the library is read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->scaleMask.load() == 1193 && ! processor->isLoading(); }));
    runPostedMessages();

    const auto entries = libraryPresets();
    // Counts entries named Bass and entries with no name. The download must replace the library
    // entry, not add a second entry or a nameless one.
    int named = 0, nameless = 0;

    for (const auto& entry : entries)
    {
        named += entry["name"].toString() == "Bass" ? 1 : 0;
        nameless += entry.hasProperty ("name") ? 0 : 1;
    }

    EXPECT_EQ (named, 1);
    EXPECT_EQ (nameless, 0);

    const auto bass = entries.getChildWithProperty ("name", "Bass");
    EXPECT_EQ (bass["path"].toString(), folder().getChildFile ("Bass.fx").getFullPathName());
    // ValueTree == compares identity, not content, so this checks that the current metadata is the
    // library entry's own tree.
    EXPECT_TRUE (processor->metaTree == bass) << "the reloaded preset's metadata is its library entry again";
    EXPECT_EQ (processor->getCurrentPresetName(), "Bass");

    // A download of another preset only registers it.
    service.script ("/presets/download_preset/", replyWith (presetFileText ("Strings", "6.85", stateText (2741, 48)), "application/octet-stream"));
    // Strings is not the current preset; it should only be registered among the program names.
    processor->downloadPreset ("Strings", false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getProgramNames().contains ("Strings"); }));
    // A further 100 ms of messages gives any late reload time to appear before the state and name
    // are checked.
    pumpMessagesFor (100);
    EXPECT_EQ (processor->scaleMask.load(), 1193);
    EXPECT_EQ (processor->getCurrentPresetName(), "Bass");
}

TEST_F (WebReplyTest, ADownloadedPresetIsRegisteredWhenTheNextDownloadHasStartedMeanwhile)
{
    LocalTestService::Script slow;
    slow.delayMs = 2000;
    slow.body = std::string (2000, 'a');
    // The slow next.wav download is started by the follower as soon as the preset download ends.
    service.script ("/files/next.wav", slow);
    service.script ("/presets/download_preset/", replyWith (presetFileText ("Strings", "6.85", stateText (2741, 48)), "application/octet-stream"));

    // Heard before the processor's web client: it starts the next download at the end.
    OneShotChangeListener follower;

    const auto next = juce::URL (service.getAddress() + "/files/next.wav");
    // When the preset download finishes, the follower starts next.wav at once, so the downloader
    // is already busy with another download when the finished preset is handled.
    follower.action = [&] { EXPECT_TRUE (processor->webClient->downloadLink (next)); };
    processor->webClient->downloader.addChangeListener (&follower);

    processor->downloadPreset ("Strings", false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->getProgramNames().contains ("Strings"); }))
        << "the downloaded preset was taken for the next download";

    // Removed before the wait so it starts nothing more; the 10000 ms limit covers next.wav's 2000
    // ms delay.
    processor->webClient->downloader.removeChangeListener (&follower);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! processor->webClient->downloader.isBusy(); }, 10000));
}

TEST_F (WebReplyTest, AFailedDownloadOfTheCurrentPresetIsNotAskedForAgainAndAgain)
{
    writeLoadablePreset (folder().getChildFile ("Bass.fx"), 1453, 50);
    writeLoadablePreset (folder().getChildFile ("Keys.fx"), 2741, 48);
    scanAndWait();
    // Bass stays listed from the scan, but its file is now gone, so selecting it finds no file.
    folder().getChildFile ("Bass.fx").deleteFile();

    LocalTestService::Script failing;
    failing.status = 500;
    service.script ("/presets/download_preset/", failing);

    // One download tries a GET, then a POST.
    const auto downloadsAskedFor = [&] {
        // Counts only GETs, one for each download, since the POST that follows each GET would
        // double the count.
        const auto sent = service.requestsTo ("/presets/download_preset/");
        return std::count_if (sent.begin(), sent.end(), [] (const auto& r) { return r.method == "GET"; });
    };

    // The listed preset's file is gone: selecting it asks for it in the background.
    processor->setCurrentProgram (processor->getProgramNames().indexOf ("Bass"));
    // Two requests are awaited: the GET and the POST of the one download.
    ASSERT_TRUE (service.waitForRequests ("/presets/download_preset/", 2));
    // A further second of messages gives any repeated request time to be sent before the test
    // expects a single GET.
    pumpMessagesFor (1000);

    EXPECT_EQ (downloadsAskedFor(), 1);
    EXPECT_FALSE (folder().getChildFile ("Bass.fx").exists());
    EXPECT_FALSE (processor->isLoading());
}

TEST_F (WebReplyTest, AnOldPresetIsBroughtUpToDateThroughTheWebService)
{
    // The file is marked 6.7, so the record served below, at 6.9, counts as newer.
    writeLoadablePreset (folder().getChildFile ("Old.fx"), 1453, 50, attributes ({ { "product_version", "6.7" } }));
    scanAndWait();

    service.script ("/presets/get_preset/", replyWith (R"({"preset": {"name": "Old", "product_version": 6.9, "id": 31, "owned": 1}})"));
    // The downloaded file is at 6.9 and has a different state, so the reload can be seen in
    // scaleMask.
    service.script ("/presets/download_preset/", replyWith (presetFileText ("Old", "6.9", stateText (1193, 40)), "application/octet-stream"));

    // Loading sends the preset-information request. Its reply leads to the download, and the
    // download reloads the preset.
    loadProgram ("Old");

    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->scaleMask.load() == 1193 && ! processor->isLoading(); }));
    runPostedMessages();
    EXPECT_EQ (service.requestsTo ("/presets/download_preset/").size(), 1u);
    // The file on disk, the current preset name and the library entry must all show the new
    // version after the one download.
    EXPECT_EQ (PresetFile::read (folder().getChildFile ("Old.fx"))->getStringAttribute ("product_version"), "6.9");
    EXPECT_EQ (processor->getCurrentPresetName(), "Old");
    EXPECT_EQ (libraryPresets().getChildWithProperty ("name", "Old")["product_version"].toString(), "6.9");
}

//==============================================================================
TEST_F (WebReplyTest, TheAccountIsAskedForOncePerModuleAndOnlyForASignedInUser)
{
    auto& shared = processor->getSharedData();

    // With the placeholder e-mail, a processor created now must send no account request.
    shared.userData.setProperty ("email", MySharedData::placeholderEmail, nullptr);
    // The account data this processor asks for lands in the same shared user data that is checked
    // below.
    PresetProcessor signedOut;
    signedOut.finishCreation();
    // 200 ms of messages give a request time to be sent before the test expects none.
    pumpMessagesFor (200);
    EXPECT_TRUE (service.requestsTo (API_Adaptor::userInfoPath).empty());

    shared.userData.setProperty ("email", "player@test.example", nullptr);
    // Two processors are created for a signed-in user; only one account request may reach the
    // service.
    PresetProcessor first, second;
    first.finishCreation();
    second.finishCreation();

    ASSERT_TRUE (service.waitForRequests (API_Adaptor::userInfoPath, 1));
    // The request must carry the signed-in address as user_email.
    EXPECT_EQ (service.requestsTo (API_Adaptor::userInfoPath).front().field ("user_email"), "player@test.example");

    // The reply reaches the shared user data through the processor that asked.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shared.userData.hasProperty ("userId"); }));
    // The id 42 comes from the local service's own account reply.
    EXPECT_EQ ((int) shared.userData["userId"], 42);

    // With the account's data there, nothing more is asked.
    second.refreshUserInfo();
    // After the refresh, 200 ms of messages give any second request time to be sent; the count
    // must stay at 1.
    pumpMessagesFor (200);
    EXPECT_EQ (service.requestsTo (API_Adaptor::userInfoPath).size(), 1u);
}

TEST_F (WebReplyTest, AnAccountReplyAskedBeforeASignOutOrForAnotherAccountChangesNothing)
{
    auto& shared = processor->getSharedData();
    const std::string alice = "alice@test.example";

    // Signs in through the login path: old account fields are cleared, then only the account
    // fields of a response tree holding email and id are merged.
    const auto signIn = [&shared] (const juce::String& email, int id) {
        shared.clearAccountFields();
        shared.mergeUserData (MySharedData::accountFieldsOf (juce::ValueTree ("response").setProperty ("email", email, nullptr).setProperty ("id", id, nullptr)));
    };

    struct Case
    {
        const char* what;
        std::function<void()> meanwhile; // while the reply is held
        std::string reply;               // empty: the service's own for the e-mail asked for
        const char* email;               // the signed-in e-mail afterwards; nullptr: none
        int userId;                      // -1: none
    };

    // Only the undisturbed case and the null, empty or blank error_message cases expect userId 42.
    // A sign-out, another account, a new sign-in of the same account, a reply naming another
    // e-mail, or any non-empty refusal as text, number or flag leaves the id unset.
    const Case cases[] {
        { "nothing meanwhile", [] {}, {}, "alice@test.example", 42 },
        { "a sign-out meanwhile", [&] { shared.signOut(); }, {}, nullptr, -1 },
        { "another account signed in meanwhile", [&] { shared.signOut(); signIn ("bob@test.example", 77); }, {}, "bob@test.example", -1 },
        { "the same account signed in again meanwhile", [&] { shared.signOut(); signIn ("alice@test.example", 7); }, {}, "alice@test.example", -1 },
        { "a reply naming another account", [] {}, R"({"userId": 42, "email": "mallory@test.example", "name": "Mallory"})", "alice@test.example", -1 },
        { "a refusal beside the account", [] {}, R"({"error_message": "Later", "userId": 42, "email": "alice@test.example"})", "alice@test.example", -1 },
        { "a refusal as a number beside the account", [] {}, R"({"error_message": 503, "userId": 42, "email": "alice@test.example"})", "alice@test.example", -1 },
        { "a refusal as a flag beside the account", [] {}, R"({"error_message": true, "userId": 42, "email": "alice@test.example"})", "alice@test.example", -1 },
        { "a null refusal beside the account", [] {}, R"({"error_message": null, "userId": 42, "email": "alice@test.example"})", "alice@test.example", 42 },
        { "an empty refusal beside the account", [] {}, R"({"error_message": "", "userId": 42, "email": "alice@test.example"})", "alice@test.example", 42 },
        { "a blank refusal beside the account", [] {}, R"({"error_message": "  ", "userId": 42, "email": "alice@test.example"})", "alice@test.example", 42 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        shared.signOut();
        // Each case starts signed out and then signs in as alice with id 7, so the request is
        // asked in a fresh session.
        signIn (alice, 7);
        service.clearRecords();

        auto held = replyWith (c.reply);
        // The service holds this reply until it is released, so the meanwhile step runs while the
        // request is still outstanding.
        held.held = true;
        service.scriptInTurn (API_Adaptor::userInfoPath, { held });

        processor->refreshUserInfo();
        ASSERT_TRUE (service.waitForRequests (API_Adaptor::userInfoPath, 1));
        // The request must be asked for alice, whatever the case changes afterwards.
        EXPECT_EQ (service.requestsTo (API_Adaptor::userInfoPath).front().field ("user_email"), alice);

        c.meanwhile();
        // Lets the held reply go out only after the case's change has been made.
        service.release (API_Adaptor::userInfoPath);

        // The worker stores the reply before it ends; the processor takes it at its change message.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! processor->webClient->isThreadRunning() && storedReplies() == 0; }));

        if (c.email != nullptr)
            EXPECT_EQ (userData()["email"].toString(), c.email);
        else
            EXPECT_FALSE (userData().hasProperty ("email"));

        // -1 is the convention for no id, the same as in the cases' userId field.
        EXPECT_EQ (MySharedData::userIdFrom (userData()["userId"]), c.userId);
        // The name from a reply naming another account must never be taken, in any case.
        EXPECT_NE (userData()["name"].toString(), "Mallory");

        // What is in memory is what the user file gets.
        ASSERT_TRUE (shared.saveUserData());
        // The e-mail in the file must equal the e-mail in memory, including the case where both
        // are absent.
        EXPECT_EQ (ValueTreeFile::read (MySharedData::userDataFile()).tree["email"], userData()["email"]);
    }
}
