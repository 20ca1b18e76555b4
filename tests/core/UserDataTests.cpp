/*
 * Checks the user data that SharedData loads from the user file when it is built: the `userData`
 * tree with its marketplace child and product settings child, the account getters and their
 * fallbacks, how server replies are merged, and when saving happens. Each test builds one or more
 * SharedData objects and reads the stored file back through the helpers below. Where one
 * SharedData goes out of scope before the next is built, the second one reads what the first left
 * in the file. Notices and crash reports arrive through the message loop, so those tests mark the
 * notices, pump messages, and then compare what was shown since the mark.
 */
#include "core/SharedDataTesting.h"
#include "core/FolderLayout.h"
#include "core/UnreadFile.h"
#include "support/DesktopNotices.h"
#include "support/LocalTestService.h"
#include "support/MemoryLimit.h"
#include "support/MessagePump.h"
#include "support/SparseFile.h"
#include "support/WideTree.h"
#include "web/API_Adaptor.h"

#include <optional>
#include <thread>

namespace
{
    // Reads the whole file into a block. The success flag of `loadFileAsData` is ignored, so a
    // missing file gives an empty block rather than an error.
    juce::MemoryBlock storedBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::MemoryBlock storedUserBytes() { return storedBytes (MySharedData::userDataFile()); }

    // Parses the stored user file as a binary ValueTree. An empty or unparsable file gives an
    // invalid tree, and reading a property of that tree gives a void var, so a comparison against
    // it fails instead of crashing.
    juce::ValueTree storedUserData()
    {
        const auto bytes = storedUserBytes();
        return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    }

    // Builds a tree in one expression. Properties are set in list order, so a repeated name keeps
    // its last value, and children are appended in order. No undo manager is used.
    juce::ValueTree tree (const juce::String& type, std::initializer_list<std::pair<const char*, juce::var>> properties,
                          std::initializer_list<juce::ValueTree> children = {})
    {
        juce::ValueTree result (type);

        for (auto& [name, value] : properties)
            result.setProperty (name, value, nullptr);

        for (auto& child : children)
            result.appendChild (child, nullptr);

        return result;
    }
}

using UserData = SharedDataTest;

TEST_F (UserData, FirstStartCreatesAnEmptyFileAndAFreshTree)
{
    const auto file = MySharedData::userDataFile();
    EXPECT_EQ (file, settingsFolder.getChildFile ("user"));

    SharedData shared;
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);

    // On a fresh tree the marketplace child is at index 0 and the product settings child is at
    // index 1. The product settings child holds only its version property.
    const auto& user = shared->userData;
    EXPECT_TRUE (user.hasType ("userData"));
    EXPECT_EQ (user.getNumProperties(), 0);
    ASSERT_EQ (user.getNumChildren(), 2);
    EXPECT_TRUE (user.getChild (0).hasType ("Marvessa"));
    EXPECT_EQ (user.getChild (0).getNumProperties(), 0);
    EXPECT_TRUE (user.getChild (1).hasType ("Padmira"));
    EXPECT_EQ (user.getChild (1).getNumProperties(), 1);
    EXPECT_EQ ((double) user.getChild (1)["version"], 6.849999904632568);
    // ValueTree equality compares the shared object rather than the contents, so this check holds
    // only if `marketplaceUserData` refers to child 0 itself.
    EXPECT_EQ (shared->marketplaceUserData, user.getChild (0)) << "the same tree, not a copy";
    // With no stored account, the e-mail falls back to the placeholder and nobody counts as signed
    // in.
    EXPECT_EQ (shared->getUserEmail(), MySharedData::placeholderEmail);
    EXPECT_FALSE (shared->isLoggedIn());
}

TEST_F (UserData, SavedFileReadsBackAsTheSameTree)
{
    juce::ValueTree saved;
    {
        SharedData shared;
        // One merge fills account properties and a child list, and the following calls touch the
        // marketplace child, the editor size, the product settings and the library directory.
        // Every kind of stored data then goes through one save and one load.
        shared->mergeUserData (tree ("userData", { { "email", "ana@example.org" }, { "id", 42 }, { "balance", 12.5 } },
                                     { tree ("purchases", {}, { tree ("object", { { "pack", "Dust" } }) }) }));
        shared->mergeMarketplaceUserData (tree ("reply", { { "email", "ana@market.example" }, { "name", "Ana M" } }));
        shared->saveEditorSize ("VW Padmira", { 10, 20, 900, 600 });
        shared->getProductSettings().setProperty ("UIcolor", "ff336699", nullptr);
        shared->userData.setProperty ("directory", shared->libraryDirectory, nullptr);
        // `createCopy` is deep, so the snapshot is unaffected when this SharedData is destroyed.
        saved = shared->userData.createCopy();
    }

    SharedData shared;
    EXPECT_TRUE (shared->userData.isEquivalentTo (saved)) << shared->userData.toXmlString() << saved.toXmlString();
    EXPECT_EQ (shared->getUserId(), 42);
    // Only width and height come back: the stored position (10, 20) is loaded as (0, 0).
    EXPECT_EQ (shared->loadEditorSize ("VW Padmira"), juce::Rectangle<int> (0, 0, 900, 600));
    EXPECT_EQ (shared->getMarketplaceUserData()["name"], "Ana M");
    // After a load the marketplace child is attached under the new `userData` again, not kept as a
    // detached tree.
    EXPECT_EQ (shared->marketplaceUserData.getParent(), shared->userData);
}

// For each kind of unreadable file, the first start must keep the file aside byte for byte, show
// one notice naming it, start from empty data and save the new data normally. The next start must
// read that data and stay silent. An empty file is only a first start.
TEST_F (UserData, AnUnreadableFileIsKeptAsideAndToldOnceAndTheFreshDataReadsAtTheNextStart)
{
    juce::Random random (11);
    const auto file = MySharedData::userDataFile();
    // The kept-aside file sits next to the user file, under its name followed by
    // `UnreadFile::suffix`.
    const auto keptAside = file.getSiblingFile (file.getFileName() + UnreadFile::suffix);

    auto valid = treeBytes (tree ("userData", { { "email", "ana@example.org" }, { "id", 42 } }));
    // A valid tree with its last five bytes cut off.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() - 5);

    // The empty block for "six gigabytes" is only a marker; the loop turns it into a sparse file
    // instead of writing bytes.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "truncated", truncated },
        { "random", randomBytes (random, 4000) },
        { "another tree type", treeBytes (tree ("Samples", { { "UID", 10001 } })) },
        { "200,000 properties", wideTreeBytes ("userData", 200000) },
        { "six gigabytes", {} },
    };

    for (auto& [name, bytes] : cases)
    {
        wipeUserFolders();
        const auto huge = bytes.isEmpty();

        if (huge)
            ASSERT_TRUE (makeSparseFile (file, sixGigabytes));
        else
            writeBytes (file, bytes);

        markNotices();

        {
            // Using an optional lets the SharedData be built inside the memory-limit scope yet
            // outlive it. Only the load runs under the one-gigabyte limit, so a six-gigabyte file
            // read whole would fail there.
            std::optional<SharedData> shared;

            {
                const MemoryLimit limit (MemoryLimit::oneGigabyte);
                shared.emplace();
            }

            EXPECT_EQ ((*shared)->userData.getNumProperties(), 0) << name;
            EXPECT_EQ ((*shared)->getUserEmail(), MySharedData::placeholderEmail) << name;
            (*shared)->userData.setProperty ("email", "new@example.org", nullptr);
        }

        // The huge file is checked by size alone, so it is never loaded again. The other files
        // must match their bytes exactly.
        if (huge)
            EXPECT_EQ (keptAside.getSize(), sixGigabytes) << name;
        else
            EXPECT_EQ (asString (storedBytes (keptAside)), asString (bytes)) << name << ": kept aside as it was";

        // The notice arrives through the message loop. The test pumps until one shows up, then
        // pumps 50 ms more, so the equality below proves there was exactly one notice and not just
        // a first one.
        EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); })) << name;
        pumpMessagesFor (50);
        EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (MySharedData::unreadUserDataNotice + keptAside.getFileName())) << name;
        EXPECT_EQ (storedUserData()["email"], "new@example.org") << name << ": the fresh data is saved";

        // The next start reads what was saved and tells nothing more.
        markNotices();

        {
            SharedData shared;
            EXPECT_EQ (shared->getUserEmail(), "new@example.org") << name;
        }

        pumpMessagesFor (50);
        EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << name << ": " << noticesShownSinceMark().joinIntoString (" | ");
        // The kept-aside file stays after the second start; reading good data never removes it.
        EXPECT_TRUE (keptAside.existsAsFile()) << name;
    }

    // An empty file holds nothing to keep or tell.
    wipeUserFolders();
    // A zero-length file is treated like a first start, not like a corrupt one.
    writeBytes (file, {});
    markNotices();

    {
        SharedData shared;
    }

    pumpMessagesFor (50);
    EXPECT_FALSE (keptAside.exists());
    EXPECT_TRUE (noticesShownSinceMark().isEmpty());
}

// The boundary is inclusive at ten seconds: 9999 ms skips the save and 10000 ms writes. Each round
// first writes "before" into the file, which does not parse as a tree, so the stored e-mail
// matches only when the save really wrote.
TEST_F (UserData, SaveIsSkippedDuringTheFirstTenSecondsAfterTheComputerStarted)
{
    SharedData shared;
    shared->userData.setProperty ("email", "early@example.org", nullptr);

    const std::vector<std::pair<juce::uint32, bool>> cases { { 0, false }, { 9999, false }, { 10000, true } };

    for (auto& [now, writes] : cases)
    {
        MySharedData::userDataFile().replaceWithText ("before");
        clock.set (now);
        // `saveUserData` reports whether it wrote, not whether anything failed; a skipped save
        // returns false.
        EXPECT_EQ (shared->saveUserData(), writes) << now << ": true only when written";
        EXPECT_EQ (storedUserData()["email"] == "early@example.org", writes) << now;
    }
}

TEST_F (UserData, FailedSaveIsReportedAsAFailure)
{
    SharedData shared;
    // The first save must succeed, so that the later false comes from the blocked path alone.
    ASSERT_TRUE (shared->saveUserData());

    // A folder where the file belongs cannot be replaced.
    MySharedData::userDataFile().deleteFile();
    // Creating a child file makes the user file's path a folder.
    MySharedData::userDataFile().getChildFile ("inside").create();
    EXPECT_FALSE (shared->saveUserData());
    EXPECT_TRUE (MySharedData::userDataFile().getChildFile ("inside").existsAsFile());
    // The folder is removed so that nothing after this test finds a folder where the user file
    // belongs.
    MySharedData::userDataFile().deleteRecursively();
}

TEST_F (UserData, AccountFieldsFollowTheirFallbacks)
{
    struct Case
    {
        juce::ValueTree user, market;
        juce::String name, email;
        int id;
        float balance;
    };

    // The table encodes the fallbacks. Name is taken from the account `name`, then `user_name`,
    // then the marketplace `name`, and is otherwise empty. E-mail is taken from the account, then
    // the marketplace, then the placeholder. Id is -1 unless the account holds one; the text "7"
    // also counts. Balance is 0 while the id is -1, even with 30 stored. When signed in, the
    // account balance wins (30.25 over 5.0), then the marketplace balance (5.0), and otherwise 0.
    const std::vector<Case> cases {
        { tree ("userData", { { "name", "N" }, { "user_name", "U" } }), tree ("Marvessa", { { "name", "M" } }), "N", MySharedData::placeholderEmail, -1, 0.0f },
        { tree ("userData", { { "user_name", "U" } }), tree ("Marvessa", { { "name", "M" } }), "U", MySharedData::placeholderEmail, -1, 0.0f },
        { tree ("userData", {}), tree ("Marvessa", { { "name", "M" }, { "email", "m@market.example" } }), "M", "m@market.example", -1, 0.0f },
        { tree ("userData", {}), tree ("Marvessa", {}), "", MySharedData::placeholderEmail, -1, 0.0f },
        { tree ("userData", { { "balance", 30.0 } }), tree ("Marvessa", {}), "", MySharedData::placeholderEmail, -1, 0.0f },
        { tree ("userData", { { "id", 7 }, { "balance", 30.25 } }), tree ("Marvessa", { { "balance", 5.0 } }), "", MySharedData::placeholderEmail, 7, 30.25f },
        { tree ("userData", { { "id", "7" }, { "email", "u@example.org" } }), tree ("Marvessa", { { "balance", 5.0 }, { "email", "x@market.example" } }), "", "u@example.org", 7, 5.0f },
        { tree ("userData", { { "id", 7 } }), tree ("Marvessa", {}), "", MySharedData::placeholderEmail, 7, 0.0f },
    };

    SharedData shared;

    for (size_t i = 0; i < cases.size(); ++i)
    {
        auto& c = cases[i];
        // Clearing first means nothing from the previous case remains in either tree.
        shared->clearUserData();
        shared->userData.copyPropertiesFrom (c.user, nullptr);
        shared->marketplaceUserData.copyPropertiesFrom (c.market, nullptr);

        EXPECT_EQ (shared->getUserName(), c.name) << i;
        EXPECT_EQ (shared->getUserEmail(), c.email) << i;
        EXPECT_EQ (shared->getUserId(), c.id) << i;
        EXPECT_EQ (shared->isLoggedIn(), c.id != -1) << i;
        EXPECT_EQ (shared->getUserBalance(), c.balance) << i;
    }

    shared->clearUserData();
    // After a clear, only the marketplace child holds an e-mail.
    shared->marketplaceUserData.setProperty ("email", "copied@market.example", nullptr);
    EXPECT_EQ (shared->getUserEmail(), "copied@market.example");
    // Reading the e-mail has a side effect: the marketplace address is written into the account
    // tree.
    EXPECT_EQ (shared->userData["email"], "copied@market.example") << "the marketplace e-mail is copied over";
}

TEST_F (UserData, AnIdThatIsNoWholeNumberFromZeroUpMeansNobodyIsSignedIn)
{
    struct Case
    {
        const char* what;
        juce::var id;
        int expected;
    };

    // Only whole numbers from 0 to the largest int count. Text is accepted with surrounding spaces
    // (" 42 "), and a double without a fraction is accepted (7.0). 2^31 is rejected as one past
    // the int range, and a bool is rejected even though it converts to a number.
    const Case cases[] {
        { "whole", 7, 7 },
        { "whole as text", " 42 ", 42 },
        { "fraction", 7.9, -1 },
        { "whole double", 7.0, 7 },
        { "zero", 0, 0 },
        { "largest int", std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
        { "negative", -5, -1 },
        { "2^31", (juce::int64) 1 << 31, -1 },
        { "2^63 as text", "9223372036854775808", -1 },
        { "huge", 1.0e300, -1 },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), -1 },
        { "infinity", std::numeric_limits<double>::infinity(), -1 },
        { "text", "soon", -1 },
        { "empty", "", -1 },
        { "flag", true, -1 },
    };

    SharedData shared;

    for (const auto& c : cases)
    {
        shared->userData.setProperty ("id", c.id, nullptr);
        // The balance is set again on every round, so the balance check below depends only on
        // whether the id counted.
        shared->userData.setProperty ("balance", 30.0, nullptr);
        EXPECT_EQ (shared->getUserId(), c.expected) << c.what;
        EXPECT_EQ (shared->isLoggedIn(), c.expected != -1) << c.what;
        EXPECT_EQ (shared->getUserBalance(), c.expected != -1 ? 30.0f : 0.0f) << c.what;
    }
}

TEST_F (UserData, MergingARepliesPropertiesAndChildrenIntoTheUserData)
{
    SharedData shared;
    const auto reply = tree ("userData", { { "email", "ana@example.org" }, { "id", 42 } },
                             { tree ("purchases", { { "count", 2 } }, { tree ("object", { { "pack", "Dust" } }), tree ("object", { { "pack", "Rain" } }) }),
                               tree ("news", { { "title", "Hello" } }) });

    // Merging the same reply twice must leave the tree exactly as after the first merge. In
    // particular, child lists must not be appended a second time.
    shared->mergeUserData (reply);
    const auto once = shared->userData.createCopy();
    shared->mergeUserData (reply);

    EXPECT_TRUE (shared->userData.isEquivalentTo (once)) << "merging the same reply twice changes nothing";
    EXPECT_EQ (shared->userData.getChildWithName ("purchases").getNumChildren(), 2);

    // The second reply changes the id and brings a longer purchases list. The list replaces the
    // stored one: the count becomes 3, the first entry gains `owned`, and a third entry appears.
    shared->mergeUserData (tree ("userData", { { "id", 43 } }, { tree ("purchases", { { "count", 3 } }, { tree ("object", { { "pack", "Dust" }, { "owned", true } }), tree ("object", { { "pack", "Rain" } }), tree ("object", { { "pack", "Snow" } }) }) }));

    const auto purchases = shared->userData.getChildWithName ("purchases");
    EXPECT_EQ (shared->getUserId(), 43);
    EXPECT_EQ (shared->userData["email"], "ana@example.org") << "properties the reply lacks are kept";
    EXPECT_EQ ((int) purchases["count"], 3);
    ASSERT_EQ (purchases.getNumChildren(), 3);
    EXPECT_TRUE ((bool) purchases.getChild (0)["owned"]);
    EXPECT_EQ (purchases.getChild (2)["pack"], "Snow");
    EXPECT_EQ (shared->userData.getChildWithName ("news")["title"], "Hello");

    // However many merges happen, exactly one `purchases` child must remain.
    int childrenNamedPurchases = 0;
    for (const auto& child : shared->userData)
        childrenNamedPurchases += child.hasType ("purchases") ? 1 : 0;
    EXPECT_EQ (childrenNamedPurchases, 1);
}

TEST_F (UserData, AReplysListReplacesTheStoredListOfTheSameType)
{
    const auto item = [] (const char* pack, bool owned) {
        return owned ? tree ("object", { { "pack", pack }, { "owned", true } }) : tree ("object", { { "pack", pack } });
    };

    // What the stored purchases read as: each pack, marked when owned.
    const auto purchasesOf = [] (const juce::ValueTree& user) {
        juce::StringArray packs;

        for (const auto& child : user.getChildWithName ("purchases"))
            packs.add (child["pack"].toString() + ((bool) child["owned"] ? " owned" : ""));

        return packs.joinIntoString (", ");
    };

    struct Case
    {
        const char* name;
        juce::ValueTree reply;
        const char* purchases;
    };

    // A list in the reply replaces the stored list of that type in the reply's order, including
    // when it is shorter or empty. A reply without that list keeps the stored list untouched.
    const std::vector<Case> cases {
        { "shorter", tree ("userData", {}, { tree ("purchases", {}, { item ("Rain", false) }) }), "Rain" },
        { "longer", tree ("userData", {}, { tree ("purchases", {}, { item ("Dust", true), item ("Rain", false), item ("Snow", true) }) }), "Dust owned, Rain, Snow owned" },
        { "reordered", tree ("userData", {}, { tree ("purchases", {}, { item ("Rain", false), item ("Dust", true) }) }), "Rain, Dust owned" },
        { "empty list", tree ("userData", {}, { tree ("purchases", {}) }), "" },
        { "no list", tree ("userData", { { "id", 43 } }), "Dust owned, Rain" },
    };

    SharedData shared;

    for (const auto& c : cases)
    {
        // Each case starts from the same seeded tree: two purchases, the first owned, plus a
        // `news` child.
        shared->clearUserData();
        shared->mergeUserData (tree ("userData", { { "email", "ana@example.org" }, { "id", 42 } },
                                     { tree ("purchases", { { "count", 2 } }, { item ("Dust", true), item ("Rain", false) }),
                                       tree ("news", { { "title", "Hello" } }) }));

        shared->mergeUserData (c.reply);

        EXPECT_EQ (purchasesOf (shared->userData), c.purchases) << c.name;
        EXPECT_EQ (shared->userData["email"], "ana@example.org") << c.name << ": properties the reply lacks are kept";
        EXPECT_EQ (shared->userData.getChildWithName ("news")["title"], "Hello") << c.name << ": lists the reply lacks are kept";

        int lists = 0;
        for (const auto& child : shared->userData)
            lists += child.hasType ("purchases") ? 1 : 0;
        EXPECT_EQ (lists, 1) << c.name;
    }

    // The id is 43 because the last case, "no list", carried it.
    EXPECT_EQ (shared->getUserId(), 43);

    // After a sign-out, a reply that carries the marketplace child fills the one the shared
    // data keeps, and the file holds one such child.
    shared->clearUserData();
    shared->mergeUserData (tree ("userData", {}, { tree ("Marvessa", { { "email", "ana@market.example" }, { "balance", 9.5 } }) }));
    EXPECT_EQ ((double) shared->getMarketplaceUserData()["balance"], 9.5);
    EXPECT_EQ (shared->marketplaceUserData.getParent(), shared->userData);
    // The save must write exactly one marketplace child, even though the reply carried its own.
    ASSERT_TRUE (shared->saveUserData());

    int marketplaceChildren = 0;
    for (const auto& child : storedUserData())
        marketplaceChildren += child.hasType ("Marvessa") ? 1 : 0;
    EXPECT_EQ (marketplaceChildren, 1);
}

TEST_F (UserData, AnAccountReplyKeepsItsStoreCountsAndNoTextLongerThanAReplyMayLeaveBehind)
{
    // 10 M characters in the account's and the marketplace account's fields.
    const auto huge = juce::String::repeatedString ("n", 10 * 1000 * 1000);
    // Three fields of ten million characters, in both the account and the marketplace account,
    // check that no over-long text survives in either tree.
    const auto reply = tree ("response", { { "email", "ana@example.org" }, { "id", 42 }, { "name", huge }, { "headline", "Keys" }, { "url", huge } },
                             { tree ("Marvessa", { { "email", "ana@market.example" }, { "balance", 7 }, { "owned_clips", 3 }, { "owned_packs", 2 }, { "name", huge } }) });

    SharedData shared;
    // `accountFieldsOf` extracts the account fields from the reply before the merge. The store
    // counts and balance of the marketplace child must come through.
    shared->mergeUserData (MySharedData::accountFieldsOf (reply));
    shared->mergeMarketplaceUserData (tree ("r", { { "email", "ana@market.example" }, { "headline", huge } }));

    const auto& marketplace = shared->marketplaceUserData;
    EXPECT_EQ ((int) marketplace["owned_clips"], 3);
    EXPECT_EQ ((int) marketplace["owned_packs"], 2);
    EXPECT_EQ ((int) marketplace["balance"], 7);
    EXPECT_EQ (shared->userData["headline"].toString(), "Keys");

    // Every property of both trees is checked, so an over-long field under any name would fail
    // here.
    for (const auto& [where, fields] : { std::pair { "account", shared->userData }, std::pair { "marketplace", marketplace } })
        for (int i = 0; i < fields.getNumProperties(); ++i)
            EXPECT_LE (fields[fields.getPropertyName (i)].toString().length(), ApiResult::maxKeptCharacters) << where << ": " << fields.getPropertyName (i).toString();

    ASSERT_TRUE (shared->saveUserData());
    // A file under 10000 bytes shows that none of the ten-million-character texts reached the
    // disk.
    EXPECT_LT (MySharedData::userDataFile().getSize(), 10000);

    // Signed out, the counts go with the rest of the account.
    shared->signOut();
    ASSERT_TRUE (shared->saveUserData());
    const auto stored = storedUserData().getChildWithName ("Marvessa");

    // The checks read the saved file, not the tree in memory, so these values must be gone from
    // the disk too.
    for (const auto* key : { "owned_clips", "owned_packs", "balance", "email" })
        EXPECT_FALSE (stored.hasProperty (key)) << key;
}

TEST_F (UserData, MarketplaceDataOfAnotherUserIsDropped)
{
    SharedData shared;
    // The marketplace owner is identified by e-mail. The same address only overwrites the given
    // properties, while a different address clears the child before taking the new reply.
    shared->mergeMarketplaceUserData (tree ("r", { { "email", "a@market.example" }, { "balance", 5.0 }, { "name", "A" } }));

    shared->mergeMarketplaceUserData (tree ("r", { { "email", "a@market.example" }, { "balance", 7.0 } }));
    EXPECT_EQ (shared->marketplaceUserData["name"], "A") << "same user: only overwritten";
    EXPECT_EQ ((double) shared->marketplaceUserData["balance"], 7.0);

    shared->mergeMarketplaceUserData (tree ("r", { { "email", "b@market.example" }, { "balance", 1.0 } }, { tree ("ignored", {}) }));
    EXPECT_FALSE (shared->marketplaceUserData.hasProperty ("name")) << "another user: dropped first";
    EXPECT_EQ (shared->marketplaceUserData["email"], "b@market.example");
    // The reply's own children are not copied into the marketplace child.
    EXPECT_EQ (shared->marketplaceUserData.getNumChildren(), 0);
}

TEST_F (UserData, StaffAreWholeAddressesFromTheBuildSettingComparedIgnoringCase)
{
    // Addresses are separated by semicolons, and a trailing separator adds no empty address. The
    // checks below cover: case is ignored; a whole address must match, so a longer address or
    // domain ending does not; an empty address never matches; and an empty list admits nobody.
    const juce::String list = "staff@varnwell.example; Boss@Varnwell.example;";

    const std::vector<std::pair<const char*, bool>> cases {
        { "staff@varnwell.example", true },
        { "STAFF@VARNWELL.EXAMPLE", true },
        { "boss@varnwell.example", true },
        { "notstaff@varnwell.example", false },
        { "staff@varnwell.example.evil", false },
        { "varnwell.example", false },
        { "", false },
    };

    for (auto& [email, staff] : cases)
        EXPECT_EQ (MySharedData::isStaffEmail (email, list), staff) << email;

    EXPECT_FALSE (MySharedData::isStaffEmail ("anyone@example.org", ""));

    SharedData shared;
    // Admin status uses the list from the `PADMIRA_STAFF_EMAILS` build setting and the current
    // e-mail, which here is the placeholder.
    EXPECT_EQ (shared->isAdminUser(), MySharedData::isStaffEmail (MySharedData::placeholderEmail, PADMIRA_STAFF_EMAILS));
}

TEST_F (UserData, EditorSizeLivesInAChildNamedAfterTheProcessor)
{
    SharedData shared;
    // Loading before any save gives an empty rectangle. Loading also creates the editor child,
    // named after the processor with the space dropped ("VW Padmira" becomes "VWPadmira").
    EXPECT_EQ (shared->loadEditorSize ("VW Padmira"), juce::Rectangle<int>());
    ASSERT_TRUE (shared->userData.getChildWithName ("VWPadmira").isValid());
    EXPECT_EQ (shared->userData.getChildWithName ("VWPadmira").getNumProperties(), 0);

    shared->saveEditorSize ("VW Padmira", { 5, 5, 800, 500 });
    EXPECT_EQ (shared->loadEditorSize ("VW Padmira"), juce::Rectangle<int> (0, 0, 800, 500));
    // The editor size child and the product settings child (type "Padmira") are separate trees.
    EXPECT_NE (shared->getProductSettings(), shared->userData.getChildWithName ("VWPadmira"));
    EXPECT_TRUE (shared->getProductSettings().hasType ("Padmira"));

    EXPECT_EQ (shared->loadEditorSize ("!!!"), juce::Rectangle<int>()) << "a name without legal characters";
}

TEST_F (UserData, ClearingAndSavingLeavesOnlyTheEmptyMarketplaceChild)
{
    SharedData shared;
    shared->mergeUserData (tree ("userData", { { "email", "a@example.org" }, { "id", 1 } }));
    shared->mergeMarketplaceUserData (tree ("r", { { "email", "a@market.example" } }));

    // Clearing detaches the marketplace child from `userData`.
    shared->clearUserData();
    EXPECT_FALSE (shared->marketplaceUserData.getParent().isValid());
    // Saving writes an empty marketplace child even though it is detached, and writes no account
    // properties.
    ASSERT_TRUE (shared->saveUserData());

    const auto stored = storedUserData();
    ASSERT_EQ (stored.getNumChildren(), 1);
    EXPECT_TRUE (stored.getChild (0).hasType ("Marvessa"));
    EXPECT_EQ (stored.getChild (0).getNumProperties(), 0);
    EXPECT_FALSE (stored.hasProperty ("email"));
}

TEST_F (UserData, StoredLibraryDirectoryIsUsedOnlyWhenItExists)
{
    const auto existing = userBaseFolder.getChildFile ("My Library");
    existing.createDirectory();

    // A stored folder is kept only if it exists. A missing folder and a relative path both fall
    // back to the desktop folder from `SpecialFolders`.
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { existing.getFullPathName(), existing.getFullPathName() },
        { "/no/such/folder", SpecialFolders::desktop().getFullPathName() },
        { "relative/path", SpecialFolders::desktop().getFullPathName() },
    };

    for (auto& [stored, expected] : cases)
    {
        // The file is written before each SharedData is built, so every case is read at load time.
        writeBytes (MySharedData::userDataFile(), treeBytes (tree ("userData", { { "directory", stored } })));

        SharedData shared;
        EXPECT_EQ (shared->libraryDirectory, expected) << stored;
    }
}

// A worker builds preset requests without pause while the message thread merges and clears user
// data. Every e-mail a request carries must be a whole address from the replies, never a torn or
// mixed value. A later request from another thread must carry the newest address.
TEST_F (UserData, RequestsBuiltOnOtherThreadsNeverReadTheTreeTheMessageThreadChanges)
{
    SharedData shared;
    // `API_Adaptor::userData` is a static shared across instances. It is reset at the end so that
    // later tests do not see this test's tree.
    API_Adaptor::userData = shared->userData; // as the processor does

    LocalTestService service;
    service.activate();

    API_Adaptor requester;

    // The first web client made while a crash log exists sends it: here one made on a worker.
    const auto crashLog = MySharedData::crashLogFile();
    ASSERT_TRUE (MySharedData::writeCrashLogText ("0: frame"));
    std::unique_ptr<API_Adaptor> reporter;

    std::atomic<int> sent { 0 };
    std::atomic<bool> stop { false };

    std::thread worker ([&] {
        // The reporter is made on the worker, because the first web client made while a crash log
        // exists sends it.
        reporter = std::make_unique<API_Adaptor>();

        while (! stop)
        {
            // The running count doubles as the preset id.
            requester.getPresetInfoById (sent, true);
            ++sent;
        }
    });

    // Meanwhile the message thread signs users in and out, as the account replies and the
    // sign-out do.
    std::vector<juce::ValueTree> replies;

    for (int i = 0; i < 7; ++i)
        replies.push_back (tree ("userData", { { "email", "user" + juce::String (i) + "@example.org" } }));

    const auto end = juce::Time::getMillisecondCounter() + 20000;

    // Replies are used in turn. The loop stops once ten requests were sent, or after 20 seconds so
    // that a stalled worker cannot hang the test.
    for (size_t i = 0; sent < 10 && juce::Time::getMillisecondCounter() < end; ++i)
    {
        shared->mergeUserData (replies[i % replies.size()]);
        shared->clearUserData();
    }

    stop = true;
    worker.join();
    EXPECT_GE (sent.load(), 10);

    for (const auto& request : service.requestsTo ("/presets/get_preset/"))
    {
        // A request built between a clear and the next merge may carry no e-mail, so only requests
        // that carry one are checked.
        if (request.hasField ("user_email"))
        {
            // `?` matches one character, which covers the digits 0 to 6 of the seven replies.
            EXPECT_TRUE (juce::String (request.field ("user_email")).matchesWildcard ("user?@example.org", false)) << request.field ("user_email");
        }
    }

    shared->mergeUserData (tree ("userData", { { "email", "last@example.org" } }));
    service.clearRecords();

    // A fresh thread must see the last merge, so values are not cached per thread.
    std::thread ([&] { requester.getPresetInfoById (1, true); }).join();
    const auto last = service.requestsTo ("/presets/get_preset/");
    ASSERT_EQ (last.size(), 1u);
    EXPECT_EQ (last[0].field ("user_email"), "last@example.org");

    // The crash report takes the e-mail on the message thread, when it is sent.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! crashLog.exists(); }));
    const auto reports = service.requestsTo ("/crashlogs/report_crash/");
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].field ("user_email"), "last@example.org");

    // The reporter is released before the static tree is reset.
    reporter.reset();
    API_Adaptor::userData = juce::ValueTree ("userData");
}

TEST_F (UserData, PublishedEmailFollowsTheTreeFromLoadToRelease)
{
    {
        SharedData shared;
        // The placeholder that `getUserEmail` returns is not published; with no stored e-mail the
        // published value is empty.
        EXPECT_EQ (MySharedData::getPublishedUserEmail(), "");
        shared->mergeUserData (tree ("userData", { { "email", "stored@example.org" } }));
        EXPECT_EQ (MySharedData::getPublishedUserEmail(), "stored@example.org");
    }

    // The published e-mail is tied to a living SharedData and is emptied when the last one goes.
    EXPECT_EQ (MySharedData::getPublishedUserEmail(), "") << "no shared data object exists";

    SharedData shared;
    EXPECT_EQ (MySharedData::getPublishedUserEmail(), "stored@example.org") << "read from the file";

    shared->userData.setProperty ("email", "changed@example.org", nullptr);
    juce::String seenOnWorker;
    // A worker thread sees a property change made on the message thread without any further call.
    std::thread ([&] { seenOnWorker = MySharedData::getPublishedUserEmail(); }).join();
    EXPECT_EQ (seenOnWorker, "changed@example.org");

    shared->clearUserData();
    EXPECT_EQ (MySharedData::getPublishedUserEmail(), "");

    // Loading again points the user data at another tree.
    shared->loadUserData();
    EXPECT_EQ (MySharedData::getPublishedUserEmail(), "stored@example.org");
}
