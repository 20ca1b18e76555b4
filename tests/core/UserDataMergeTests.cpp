/*
 * Tests how user data saved by several programs at once is merged, both end to end and through
 * UserDataMerge directly. The fixture signs in an account and saves it; the end-to-end tests then
 * rewrite a seeded file, start peer programs through PeerProgram with scripted word lists of
 * changes, let them save together or in turn, and read the stored file back to check that every
 * program's changes and the account survived. The direct tests give mergeInto a stored, an own and
 * another program's tree, then compare the result without regard to child order and check whether
 * an account change is reported. Expected and valueIn name one property on the root or a child;
 * StoredFile restores files between cases.
 */
#include "core/SharedDataTesting.h"
#include "core/FolderLayout.h"
#include "core/UserDataMerge.h"
#include "core/ValueTreeFile.h"
#include "support/PeerProgram.h"
#include "support/SaveStep.h"

#include <cstring>

namespace
{
    // The tests assert isValid on the returned tree before checking any property in it.
    juce::ValueTree storedUserData() { return ValueTreeFile::read (MySharedData::userDataFile(), "userData", ValueTreeFile::smallFile).tree; }

    /** A property of the user data ("user") or of one of its children; void: none. */
    struct Expected
    {
        // where is "user" for the root, or else the type of a child; key is the property looked up
        // in it.
        const char *where, *key;
        // A void value means the property must be absent, which the checks keep apart from an
        // empty string.
        juce::var value;
    };

    // When no child of that type exists, getChildWithName gives an invalid tree whose getProperty
    // is void, so an expected void also matches a child that is gone altogether.
    juce::var valueIn (const juce::ValueTree& user, const Expected& expected)
    {
        // where is a C string, so it is wrapped in juce::String to compare text rather than
        // pointers.
        const auto tree = juce::String (expected.where) == "user" ? user : user.getChildWithName (expected.where);
        return tree.getProperty (expected.key);
    }

    // Gives labels such as "user.balance" for failure messages.
    juce::String describe (const Expected& e) { return juce::String (e.where) + "." + e.key; }

    class UserDataOfTwoPrograms : public SharedDataTest
    {
    protected:
        // Every case starts from this saved state: an account with a marketplace child, plus a
        // product setting, all written by saveUserData.
        void SetUp() override
        {
            SharedDataTest::SetUp();

            // Signed in, as both programs find it.
            SharedData shared;
            juce::ValueTree account ("userData");
            // "name" is never changed by any peer, so finding it after a merge shows the account
            // was kept whole, and missing after sign-out shows it was dropped whole.
            account.setProperty ("email", "ana@example.org", nullptr).setProperty ("id", 42, nullptr).setProperty ("name", "Ana", nullptr);
            account.setProperty ("headline", "first", nullptr).setProperty ("balance", "12.5", nullptr);
            // The marketplace child carries the account's email too; the sign-out and sign-in
            // cases check that it follows the account.
            account.appendChild (juce::ValueTree ("Marvessa").setProperty ("email", "ana@example.org", nullptr).setProperty ("owned_clips", "3", nullptr), nullptr);
            shared->mergeUserData (MySharedData::accountFieldsOf (account));
            shared->getProductSettings().setProperty ("colour", "ff000000", nullptr);
            // A failed save here stops the test before any peer is started.
            ASSERT_TRUE (shared->saveUserData());
        }

        /** A second program (tests/core/UserDataPeer.cpp) that makes the changes and saves once
            go exists. */
        static PeerProgram peer (const juce::String& name, const juce::File& go, const juce::StringArray& changes)
        {
            // The ready file is named per peer, so peers of one round and of different rounds
            // never share one.
            const auto ready = userBaseFolder.getChildFile (name + ".ready");
            // The command is the peer executable, the ready path, the go path, then the change
            // words, which the peer reads in that order.
            juce::StringArray command { PADMIRA_USER_DATA_PEER, ready.getFullPathName(), go.getFullPathName() };
            command.addArray (changes);
            return PeerProgram (command, ready);
        }
    };
}

// Two peers change the same stored file and save only once the go file appears, so their saves
// overlap.
TEST_F (UserDataOfTwoPrograms, EachSavesAtOnceAndKeepsWhatTheOtherChangedAndOneAccountWhole)
{
    struct Case
    {
        const char* what;
        juce::StringArray first, second;
        std::vector<Expected> expected;
    };

    // A void var, standing for a property that must be absent after the merge.
    const juce::var none;
    // Changes are flat words: "set" where key value, "signOut", or "signIn" email id. In the
    // second case the sign-out wins over the other's account edits, while the other's setting and
    // product changes remain.
    const Case cases[] {
        { "each changes properties of its own",
          { "set", "user", "headline", "A's", "set", "Padmira", "colour", "ff112233" },
          { "set", "user", "balance", "40", "set", "Marvessa", "owned_clips", "7", "set", "VW_Other", "width", "800" },
          { { "user", "email", "ana@example.org" }, { "user", "headline", "A's" }, { "user", "balance", "40" }, { "user", "name", "Ana" }, { "Marvessa", "owned_clips", "7" }, { "Padmira", "colour", "ff112233" }, { "VW_Other", "width", "800" } } },
        { "one signs out while the other changes the account",
          { "signOut", "set", "Padmira", "colour", "ff112233" },
          { "set", "user", "balance", "40", "set", "user", "userId", "99", "set", "Marvessa", "owned_clips", "7", "set", "VW_Other", "width", "800" },
          { { "user", "email", none }, { "user", "id", none }, { "user", "balance", none }, { "user", "userId", none }, { "user", "name", none }, { "Marvessa", "email", none }, { "Marvessa", "owned_clips", none }, { "Padmira", "colour", "ff112233" }, { "VW_Other", "width", "800" } } },
        { "one signs in as another account while the other changes the first",
          { "signIn", "bo@example.org", "77" },
          { "set", "user", "balance", "40", "set", "user", "headline", "old", "set", "Marvessa", "owned_clips", "7" },
          { { "user", "email", "bo@example.org" }, { "user", "id", 77 }, { "user", "balance", none }, { "user", "headline", none }, { "user", "name", none }, { "Marvessa", "email", "bo@example.org" }, { "Marvessa", "owned_clips", none } } },
    };

    // Snapshot of the fixture's saved file, written back at the start of each case so no case sees
    // what the previous one saved.
    const auto seeded = storedUserData();

    for (const auto& c : cases)
    {
        // The pointer difference gives the case index, e.g. "2" for the third, making the go and
        // ready names unique so a go file left by an earlier round cannot release new peers at
        // once.
        const auto round = juce::String (&c - cases);
        ASSERT_TRUE (ValueTreeFile::write (MySharedData::userDataFile(), seeded, ValueTreeFile::smallFile, ValueTreeFile::Excess::leaveOut));
        const auto go = userBaseFolder.getChildFile ("go" + round);
        // Both peers wait on the same go file, so one create releases them together.
        auto a = peer ("first" + round, go, c.first), b = peer ("second" + round, go, c.second);
        ASSERT_TRUE (a.hasStarted() && b.hasStarted());
        // The wait also ends when either peer fails, so a dead peer doesn't keep the test waiting
        // until becomesTrue gives up.
        ASSERT_TRUE (PeerProgram::becomesTrue ([&] { return (a.isReady() && b.isReady()) || a.hasFailed() || b.hasFailed(); })) << c.what;
        ASSERT_TRUE (a.isReady() && b.isReady()) << c.what << ": " << a.errorText() << b.errorText();
        // Creating go only after both are ready makes their saves start at about the same moment.
        ASSERT_TRUE (go.create());
        ASSERT_TRUE (a.endsWell()) << c.what << ": " << a.errorText();
        ASSERT_TRUE (b.endsWell()) << c.what << ": " << b.errorText();

        const auto user = storedUserData();
        ASSERT_TRUE (user.isValid()) << c.what;

        // A value matches when it is equal with the same type or, for a non-void expectation, has
        // the same text, since a value such as 40 may be stored as the string "40"; a void
        // expectation only matches an absent property.
        for (const auto& e : c.expected)
            EXPECT_TRUE (valueIn (user, e).equalsWithSameType (e.value) || (! e.value.isVoid() && valueIn (user, e).toString() == e.value.toString()))
                << c.what << ": " << describe (e) << " is " << valueIn (user, e).toString().quoted() << ", not " << e.value.toString().quoted();
    }
}

// The purchases list is merged by element, in every case both with saves one after another and
// with saves at once, by two or three peers.
TEST_F (UserDataOfTwoPrograms, ListsMergeByElementWhicheverOfTwoOrThreeProgramsSavesLast)
{
    // The stored list as a purchase reply leaves one.
    {
        auto user = storedUserData();
        juce::ValueTree list ("purchases");

        for (const auto* pack : { "Keys", "Strings" })
            list.appendChild (juce::ValueTree ("object").setProperty ("pack", pack, nullptr), nullptr);

        user.appendChild (list, nullptr);
        // Written directly, so the seeded list is on disk before any peer reads it.
        ASSERT_TRUE (ValueTreeFile::write (MySharedData::userDataFile(), user, ValueTreeFile::smallFile, ValueTreeFile::Excess::leaveOut));
    }

    // Re-read so the snapshot is exactly what the file holds.
    const auto seeded = storedUserData();

    struct Case
    {
        const char* what;
        std::vector<juce::StringArray> programs; // the changes of each
        // Format: "pack" or "pack: title", sorted and joined with ", ", e.g. "Keys: Keys II, Pads,
        // Strings".
        const char* purchases;                   // the list's packs, sorted, each with its title
        std::vector<Expected> expected;
    };

    const juce::var none;
    // In "deleting", one peer removes Strings while another appends Drums and a third unsets
    // headline: all three changes must survive, giving "Drums, Keys". In the last case, a removal
    // and a retitle that both sides made alike leave one retitled element.
    const Case cases[] {
        { "buying", { { "set", "Marvessa", "owned_clips", "4", "append", "purchases", "Pads" }, { "set", "user", "balance", "7.5", "append", "purchases", "Drums" } }, "Drums, Keys, Pads, Strings", { { "Marvessa", "owned_clips", "4" }, { "user", "balance", "7.5" } } },
        { "adding", { { "append", "purchases", "Pads" }, { "append", "purchases", "Drums" }, { "append", "purchases", "Bass", "set", "Padmira", "colour", "ff112233" } }, "Bass, Drums, Keys, Pads, Strings", { { "Padmira", "colour", "ff112233" } } },
        { "deleting", { { "remove", "purchases", "Strings" }, { "append", "purchases", "Drums" }, { "unset", "user", "headline" } }, "Drums, Keys", { { "user", "headline", none }, { "user", "name", "Ana" } } },
        { "renaming", { { "set", "user", "name", "Ana B" }, { "retitle", "purchases", "Keys", "Keys II" }, { "append", "purchases", "Pads" } }, "Keys: Keys II, Pads, Strings", { { "user", "name", "Ana B" } } },
        { "removing one and retitling another, which the other retitles alike", { { "remove", "purchases", "Keys", "retitle", "purchases", "Strings", "Strings II" }, { "retitle", "purchases", "Strings", "Strings II" } }, "Strings: Strings II", {} },
    };

    for (const auto& c : cases)
        for (const auto oneAfterAnother : { true, false })
        {
            const auto what = c.what + juce::String (oneAfterAnother ? ", saved one after another" : ", saved at once");
            ASSERT_TRUE (ValueTreeFile::write (MySharedData::userDataFile(), seeded, ValueTreeFile::smallFile, ValueTreeFile::Excess::leaveOut));

            const auto error = PeerProgram::runGroup (PADMIRA_USER_DATA_PEER, userBaseFolder, c.programs, oneAfterAnother);
            ASSERT_TRUE (error.isEmpty()) << what << ": " << error;

            const auto user = storedUserData();
            ASSERT_TRUE (user.isValid()) << what;

            juce::StringArray packs;
            int lists = 0;

            // ++lists > 0 is always true; it only counts purchases children while still descending
            // into each, so a duplicated list shows as lists == 2.
            for (const auto& child : user)
                if (child.hasType ("purchases") && ++lists > 0)
                    for (const auto& element : child)
                        packs.add (element["pack"].toString() + (element.hasProperty ("title") ? ": " + element["title"].toString() : juce::String()));

            // Sorting, case-sensitive, makes the check independent of the order in which elements
            // were appended.
            packs.sort (false);
            EXPECT_EQ (lists, 1) << what;
            EXPECT_EQ (packs.joinIntoString (", "), juce::String (c.purchases)) << what;

            for (const auto& e : c.expected)
                EXPECT_TRUE (valueIn (user, e).equalsWithSameType (e.value) || (! e.value.isVoid() && valueIn (user, e).toString() == e.value.toString()))
                    << what << ": " << describe (e) << " is " << valueIn (user, e).toString().quoted() << ", not " << e.value.toString().quoted();
        }
}

namespace
{
    // Children are appended as copies, because a ValueTree can have only one parent and the same
    // child value is reused across many cases.
    juce::ValueTree user (std::initializer_list<std::pair<const char*, juce::var>> properties, std::initializer_list<juce::ValueTree> children = {})
    {
        juce::ValueTree tree ("userData");

        for (auto& [name, value] : properties)
            tree.setProperty (name, value, nullptr);

        for (auto& child : children)
            tree.appendChild (child.createCopy(), nullptr);

        return tree;
    }

    juce::ValueTree child (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree tree (type);

        for (auto& [name, value] : properties)
            tree.setProperty (name, value, nullptr);

        return tree;
    }
}

// Each case gives the tree as read, this program's tree and another program's tree, the expected
// merge and whether mergeInto reports the account as changed.
TEST (UserDataMerge, WhatAnotherProgramWroteSinceTheReadIsKeptPropertyByProperty)
{
    const auto market = [] (const char* email) { return child ("Marvessa", { { "email", email } }); };
    // Every account tree has email and id 1; a marketplace child is added only when the case
    // supplies none, so cases can give their own.
    const auto ana = [&] (std::initializer_list<std::pair<const char*, juce::var>> more, std::initializer_list<juce::ValueTree> children = {}) {
        auto tree = user ({ { "email", "ana@x" }, { "id", 1 } }, children);
        for (auto& [name, value] : more)
            tree.setProperty (name, value, nullptr);
        if (! tree.getChildWithName ("Marvessa").isValid())
            tree.appendChild (market ("ana@x"), nullptr);
        return tree;
    };
    // A signed-out tree keeps only the directory and an empty marketplace child.
    const auto signedOut = [&] (std::initializer_list<juce::ValueTree> children = {}) {
        auto tree = user ({ { "directory", "/music" } }, children);
        tree.appendChild (child ("Marvessa", {}), nullptr);
        return tree;
    };
    const auto bo = user ({ { "email", "bo@x" }, { "id", 2 }, { "directory", "/music" } }, { market ("bo@x") });
    // Differs from the ana trees' credit of 1.0e-20 only by a tiny amount, yet belongs to another
    // account.
    const auto boNear = user ({ { "email", "bo@x" }, { "id", 2 }, { "directory", "/music" } }, { child ("Marvessa", { { "email", "bo@x" }, { "credit", 2.0e-20 } }) });
    const auto size = [] (int width) { return child ("VW_Padmira", { { "width", width } }); };
    const auto purchases = [] (std::initializer_list<const char*> packs) {
        juce::ValueTree list ("purchases");
        for (auto* pack : packs)
            list.appendChild (child ("object", { { "pack", pack } }), nullptr);
        return list;
    };

    // list is a shared handle, so the element is retitled in the caller's tree and that same tree
    // is returned.
    const auto retitled = [] (juce::ValueTree list, const char* pack, const char* title) {
        list.getChildWithProperty ("pack", pack).setProperty ("title", title, nullptr);
        return list;
    };

    struct Case
    {
        const char* what;
        juce::ValueTree stored, ours, theirs, merged;
        // The value mergeInto must return.
        bool accountChanged;
    };

    // Own changes beat theirs on conflicts, e.g. headline "c" over "b". A sign-out or sign-in made
    // there replaces the account and returns true; one made here wins without returning true; with
    // nothing stored, their child is taken but their headline is not.
    const Case cases[] {
        { "changed there", ana ({ { "headline", "a" } }), ana ({ { "headline", "a" } }), ana ({ { "headline", "b" } }), ana ({ { "headline", "b" } }), false },
        { "changed on both sides", ana ({ { "headline", "a" } }), ana ({ { "headline", "c" } }), ana ({ { "headline", "b" } }), ana ({ { "headline", "c" } }), false },
        { "removed there", ana ({ { "headline", "a" } }), ana ({ { "headline", "a" } }), ana ({}), ana ({}), false },
        { "each its own", ana ({ { "balance", 1 } }), ana ({ { "balance", 1 }, { "headline", "h" } }), ana ({ { "balance", 5 } }),
          ana ({ { "balance", 5 }, { "headline", "h" } }), false },
        { "a child added there", ana ({}), ana ({}), ana ({}, { size (900) }), ana ({}, { size (900) }), false },
        { "a child's property changed there", ana ({}, { size (900) }), ana ({}, { size (900) }), ana ({}, { size (700) }), ana ({}, { size (700) }), false },
        { "a child removed there", ana ({}, { size (900) }), ana ({}, { size (900) }), ana ({}), ana ({}), false },
        { "a child removed there, changed here", ana ({}, { size (900) }), ana ({}, { size (800) }), ana ({}), ana ({}, { size (800) }), false },
        { "a child removed here", ana ({}, { size (900) }), ana ({}), ana ({}, { size (700) }), ana ({}), false },
        { "a list changed there", ana ({}, { purchases ({ "a" }) }), ana ({}, { purchases ({ "a" }) }), ana ({}, { purchases ({ "a", "b" }) }),
          ana ({}, { purchases ({ "a", "b" }) }), false },
        { "a list changed on both sides", ana ({}, { purchases ({ "a" }) }), ana ({}, { purchases ({ "a", "c" }) }), ana ({}, { purchases ({ "a", "b" }) }),
          ana ({}, { purchases ({ "a", "c", "b" }) }), false },
        { "an element removed here, another added there", ana ({}, { purchases ({ "a", "b" }) }), ana ({}, { purchases ({ "b" }) }),
          ana ({}, { purchases ({ "a", "b", "c" }) }), ana ({}, { purchases ({ "b", "c" }) }), false },
        { "an element removed there, another added here", ana ({}, { purchases ({ "a", "b" }) }), ana ({}, { purchases ({ "a", "b", "c" }) }),
          ana ({}, { purchases ({ "b" }) }), ana ({}, { purchases ({ "b", "c" }) }), false },
        { "an element changed there, another added here", ana ({}, { purchases ({ "a", "b" }) }), ana ({}, { purchases ({ "a", "b", "c" }) }),
          ana ({}, { [&] { auto list = purchases ({ "a", "b" }); list.getChild (1).setProperty ("title", "B", nullptr); return list; }() }),
          ana ({}, { [&] { auto list = purchases ({ "a", "b", "c" }); list.getChild (1).setProperty ("title", "B", nullptr); return list; }() }), false },
        { "an element removed and another retitled here, the other retitled there", ana ({}, { purchases ({ "Keys", "Strings" }) }),
          ana ({}, { retitled (purchases ({ "Strings" }), "Strings", "Mine") }), ana ({}, { retitled (purchases ({ "Keys", "Strings" }), "Strings", "Theirs") }),
          ana ({}, { retitled (purchases ({ "Strings" }), "Strings", "Mine") }), false },
        { "an element retitled here, another removed and it retitled there", ana ({}, { purchases ({ "Keys", "Strings" }) }),
          ana ({}, { retitled (purchases ({ "Keys", "Strings" }), "Strings", "Mine") }), ana ({}, { retitled (purchases ({ "Strings" }), "Strings", "Theirs") }),
          ana ({}, { retitled (purchases ({ "Strings" }), "Strings", "Mine") }), false },
        { "the marketplace changed there", ana ({}), ana ({}), ana ({}, { child ("Marvessa", { { "email", "ana@x" }, { "owned_clips", 4 } }) }),
          ana ({}, { child ("Marvessa", { { "email", "ana@x" }, { "owned_clips", 4 } }) }), false },
        { "signed out here, the account changed there", ana ({ { "directory", "/music" } }), signedOut ({ size (800) }),
          ana ({ { "directory", "/music" }, { "userId", 9 } }, { child ("Marvessa", { { "email", "ana@x" }, { "owned_clips", 4 } }) }), signedOut ({ size (800) }), false },
        { "signed out there, the account changed here", ana ({ { "directory", "/music" } }),
          ana ({ { "directory", "/music" }, { "balance", 3 } }, { child ("Marvessa", { { "email", "ana@x" }, { "owned_clips", 4 } }) }),
          signedOut ({ size (700) }), signedOut ({ size (700) }), true },
        { "signed in as another there", ana ({ { "directory", "/music" } }), ana ({ { "directory", "/music" }, { "headline", "h" } }), bo, bo, true },
        { "signed in as another here", ana ({ { "directory", "/music" } }), bo, ana ({ { "directory", "/music" }, { "headline", "h" } }), bo, false },
        { "signed in there as another, whose marketplace values are nearer ours than the framework's epsilon",
          ana ({ { "directory", "/music" } }, { child ("Marvessa", { { "email", "ana@x" }, { "credit", 1.0e-20 } }) }),
          ana ({ { "directory", "/music" } }, { child ("Marvessa", { { "email", "ana@x" }, { "credit", 1.0e-20 } }) }), boNear, boNear, true },
        { "signed in on both sides", ana ({}), bo, signedOut(), bo, false },
        { "nothing stored, each signed in", juce::ValueTree(), ana ({}), ana ({ { "headline", "h" } }, { size (700) }), ana ({}, { size (700) }), false },
    };

    for (const auto& c : cases)
    {
        // The merge is built from the tree as read; mergeInto then takes its changes from theirs.
        const UserDataMerge merge (c.stored);
        // Copied because ValueTree handles share data, and c.ours must stay intact for its failure
        // message.
        auto ours = c.ours.createCopy();
        // Held before the merge so the identity check below can tell whether the marketplace child
        // was replaced rather than changed in place.
        const auto marketplace = ours.getChildWithName ("Marvessa");

        EXPECT_EQ (merge.mergeInto (ours, c.theirs), c.accountChanged) << c.what;

        // Compared without the order of children.
        const auto sorted = [] (const juce::ValueTree& tree) {
            // Properties become ".name=value" lines and children whole XML strings; sorting
            // ignores the order of properties and direct children, but not the content or order
            // inside each child.
            juce::StringArray lines;
            for (int i = 0; i < tree.getNumProperties(); ++i)
                lines.add ("." + tree.getPropertyName (i).toString() + "=" + tree[tree.getPropertyName (i)].toString());
            for (const auto& each : tree)
                lines.add (each.toXmlString ({}));
            lines.sort (false);
            return lines.joinIntoString ("\n");
        };
        EXPECT_EQ (sorted (ours), sorted (c.merged)) << c.what;
        // ValueTree equality compares identity, so this fails if the merge swapped in an equal
        // copy of the marketplace child.
        EXPECT_EQ (ours.getChildWithName ("Marvessa"), marketplace) << c.what << ": the marketplace tree is the one others keep";
    }
}

namespace
{
    // A fresh SettingsFile on each call, so the value comes from what is on disk now.
    juce::String storedSetting (const juce::String& key) { return SettingsFile (MySharedData::settingsFileLocation(), -1).getValue (key); }

    /** Each program's own changes: a value of the user data and a setting, named after it. */
    juce::StringArray ownChangesOf (const juce::String& who)
    {
        // For "first" this sets the user property "first" to "changed by first" and the setting
        // "first" to "set by first", so each program's work can be told apart.
        return { "set", "user", who, "changed by " + who, "setting", who, "set by " + who };
    }

    /** What a stored file holds, to be put back before each case; nothing when there is none. */
    struct StoredFile
    {
        // bytes is declared before existed, so it is constructed before loadFileAsData fills it;
        // reordering the fields would break this.
        explicit StoredFile (const juce::File& f) : file (f),
                                                    existed (f.loadFileAsData (bytes)) {}

        void putBack() const
        {
            // Uses ASSERT_TRUE in a void function; callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE so a failed restore ends the test.
            if (existed)
                ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            else
                file.deleteFile();
        }

        juce::File file;
        juce::MemoryBlock bytes;
        bool existed;
    };
}

// Runs once for every save step of each of the two files, the user data and the settings.
TEST_F (UserDataOfTwoPrograms, WhatEachOfThreeSavesIsKeptWhenOneIsStoppedAtAnyStepOfItsSave)
{
    // The first saves before the second, which then has to merge; the third saves while the second
    // is stopped in its save of one file (holding the saving lock at the last two steps), and the
    // second then goes on.
    {
        // A setting no program changes; it must still read "as read" after every round.
        SettingsFile settings (MySharedData::settingsFileLocation(), -1);
        settings.setValue ("stored", "as read");
        ASSERT_TRUE (settings.save());
    }

    // Snapshots taken after the fixture's save and the setting above, put back before each round.
    const StoredFile user (MySharedData::userDataFile()), settings (MySharedData::settingsFileLocation());

    for (const auto& file : { user.file, settings.file })
        for (const auto& step : SaveStep::names())
        {
            const auto what = "stopped at " + step + " of " + file.getFileName();
            ASSERT_NO_FATAL_FAILURE (user.putBack());
            ASSERT_NO_FATAL_FAILURE (settings.putBack());

            auto stopped = ownChangesOf ("second");
            // Only the second program gets the stop, at the named file and step.
            stopped.addArray ({ "stopAt", file.getFileName(), step });
            // runAroundAStop runs first, stopped and third around the stop; an empty error means
            // every peer ended well.
            const auto error = PeerProgram::runAroundAStop (PADMIRA_USER_DATA_PEER, userBaseFolder, ownChangesOf ("first"), stopped, ownChangesOf ("third"));
            ASSERT_TRUE (error.isEmpty()) << what << ": " << error;

            const auto stored = storedUserData();

            for (const auto* who : { "first", "second", "third" })
            {
                // Each of the three programs' own user-data change and setting must survive,
                // whichever step the second was stopped at.
                EXPECT_EQ (stored[who].toString(), "changed by " + juce::String (who)) << what;
                EXPECT_EQ (storedSetting (who), "set by " + juce::String (who)) << what;
            }

            // An unchanged "name" shows that the account was not lost or replaced in any merge.
            EXPECT_EQ (stored["name"].toString(), "Ana") << what;
            EXPECT_EQ (storedSetting ("stored"), "as read") << what;
        }
}

TEST_F (UserDataOfTwoPrograms, ThreeProgramsEndedTogetherOnALargeUserDataKeepEachOnesChanges)
{
    // Twelve megabytes of stored replies make each save long enough to overlap the others'.
    {
        auto stored = storedUserData();
        // "news item " is 10 characters, repeated 1,200,000 times: 12,000,000 characters, the
        // length checked at the end.
        stored.appendChild (juce::ValueTree ("news").setProperty ("items", juce::String::repeatedString ("news item ", 1200000), nullptr), nullptr);
        ASSERT_TRUE (ValueTreeFile::write (MySharedData::userDataFile(), stored, ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse));
        // Confirms the whole property reached disk before the peers start.
        ASSERT_GT (MySharedData::userDataFile().getSize(), (juce::int64) 12000000);
    }

    std::vector<juce::StringArray> programs;

    for (const auto* who : { "first", "second", "third" })
        programs.push_back (ownChangesOf (who));

    // false runs the three at once rather than one after another.
    const auto error = PeerProgram::runGroup (PADMIRA_USER_DATA_PEER, userBaseFolder, programs, false);
    ASSERT_TRUE (error.isEmpty()) << error;

    const auto stored = storedUserData();

    for (const auto* who : { "first", "second", "third" })
    {
        EXPECT_EQ (stored[who].toString(), "changed by " + juce::String (who));
        EXPECT_EQ (storedSetting (who), "set by " + juce::String (who));
    }

    // The large property must come through three overlapping merges at its full length.
    EXPECT_EQ (stored.getChildWithName ("news")["items"].toString().length(), 12000000);
}

// A file may hold an account id that is not a number (NaN), of any bits: on every side it is the
// account as read, never another one signed in, and no text of it is made by the framework, which
// cannot write one.
TEST (UserDataMerge, AnAccountIdThatIsNotANumberIsTheAccountAsRead)
{
    // memcpy reads the given bits as a double without breaking aliasing rules.
    const auto notANumber = [] (juce::uint64 bits) {
        double value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    };
    const auto account = [&] (juce::uint64 idBits, std::initializer_list<std::pair<const char*, juce::var>> more) {
        auto tree = user ({ { "email", "ana@x" }, { "id", notANumber (idBits) } }, { child ("Marvessa", { { "email", "ana@x" } }) });
        for (auto& [name, value] : more)
            tree.setProperty (name, value, nullptr);
        return tree;
    };

    // The tree as read and this program's tree share one id bit pattern; the other program's id
    // has different bits, yet no account change may be reported.
    const UserDataMerge merge (account (0x7ff8000000000001ull, { { "headline", "a" } }));
    auto ours = account (0x7ff8000000000001ull, { { "headline", "mine" } });

    // Their headline equals the one read and their balance is new, so only the balance is theirs
    // to give.
    EXPECT_FALSE (merge.mergeInto (ours, account (0xfff8000000000002ull, { { "headline", "a" }, { "balance", 5 } })));
    EXPECT_EQ (ours["headline"].toString(), juce::String ("mine")) << "this program's change is kept";
    EXPECT_TRUE (ours["balance"].equalsWithSameType (5)) << "the other program's change is taken";
}
