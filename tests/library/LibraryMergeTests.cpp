/*
 * Checks that the library's category files and its settings file keep every program's changes when
 * several programs load one library and then save one after another or at the same moment.
 * LibraryFileMerge is driven directly: it is built from the stored tree, merges their tree into a
 * copy of our tree, and the result is compared with an expected tree. LibraryManager instances in
 * this process are released in turn, so the one released later has to merge with what the earlier
 * one wrote. Peer processes started through PeerProgram apply changes given on their command line,
 * then save together, in turn, or around a stop inside a save step. The fixtures wipe the user
 * folders before and after each test, and the file-based checks flatten what is on disk into
 * sorted lines or path lists, so the order of entries does not matter to them.
 */
#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryFileMerge.h"
#include "library/LibraryManager.h"
#include "library/LibraryTesting.h"
#include "support/MessagePump.h"
#include "support/PeerProgram.h"
#include "support/SaveStep.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace
{
    // Enough stored entries for every round's deletions: the rounds delete indices 4 * round to 4
    // * round + 3, so three rounds reach index 11, well below 40.
    constexpr int numStored = 40;

    // The same path is used to add an entry in SetUp and to strike it from the expected list, so
    // both must come from this one helper.
    juce::File storedFile (int i) { return downloadsFolder.getChildFile ("stored " + juce::String (i) + ".wav"); }

    /** A second program on this library (tests/library/LibraryPeer.cpp). */
    PeerProgram peer (const juce::String& name, int firstDeleted, int numDeleted, const juce::File& goFile)
    {
        // The ready file is named after the program, so the two peers of a round never share one,
        // while the go file is handed to both.
        const auto ready = userBaseFolder.getChildFile (name + ".ready");
        // The peer gets its ready and go files, the word "round", its name, and the first index
        // and count of stored entries it deletes. The ready file is passed to PeerProgram as well.
        return PeerProgram ({ PADMIRA_LIBRARY_PEER, ready.getFullPathName(), goFile.getFullPathName(), "round", name, juce::String (firstDeleted), juce::String (numDeleted) },
                            ready);
    }

    // Starts each test with a library holding numStored downloaded samples, so that both peer
    // programs load the same stored Samples file.
    class LibraryOfTwoPrograms : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Removes any library left by an earlier test, so the stored state is exactly what
            // SetUp writes below.
            wipeUserFolders();

            // The library as both programs find it: downloads of earlier runs.
            auto library = LibraryTesting::loadedLibrary();

            // Each file holds 800 frames, which is the 0.1 seconds at 8000 frames a second that
            // the wav helper further down writes by default.
            for (int i = 0; i < numStored; ++i)
                library->addAudioFile (LibraryTesting::writeWav (storedFile (i), 8000, 800).getFullPathName(), false);

            // Proves that each of the 40 adds made an entry of its own before any peer starts, so
            // a later shortfall can only come from the merge.
            ASSERT_EQ (library->samplesTree.getNumChildren(), numStored);

            // The framework's folder making fails for the one of two processes that loses the
            // race to make a shared parent; the programs' own folders are made by then.
            ASSERT_TRUE (userBaseFolder.getChildFile ("Music").createDirectory());
        }

        // Wipes again so the next test starts from nothing, whatever this one left behind.
        void TearDown() override { wipeUserFolders(); }

        // Lists the "path" of every child in file order, keeping duplicates. An entry without a
        // path gives an empty string.
        static juce::StringArray pathsIn (const juce::ValueTree& samples)
        {
            juce::StringArray paths;

            for (const auto& entry : samples)
                paths.add (entry["path"].toString());

            return paths;
        }
    };
}

// Three rounds run one after another, so each round starts from what the previous round merged,
// and the earlier rounds' additions must survive the later saves.
TEST_F (LibraryOfTwoPrograms, EachSavesAtOnceAndNothingEitherAddedBoughtOrDeletedIsLost)
{
    // Each round, two programs load the library, each adds its own files, buys some and deletes
    // stored entries of its own choice, and both save at the same moment.
    for (int round = 0; round < 3; ++round)
    {
        // The round number is part of each name, so every round adds files under new folders
        // "Music/First<round>" and "Music/Second<round>", which the folder check below counts.
        const auto first = "First" + juce::String (round), second = "Second" + juce::String (round);
        const auto go = userBaseFolder.getChildFile ("go" + juce::String (round));
        // A snapshot of the Samples file before this round's peers run. The expected result is
        // derived from it.
        const auto before = pathsIn (ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory).tree);

        // The two deletion ranges never overlap. In round 1, the first peer deletes stored 4 and 5
        // and the second deletes stored 6 and 7.
        auto a = peer (first, 4 * round, 2, go), b = peer (second, 4 * round + 2, 2, go);
        // A peer that could not even be started would leave the wait below with nothing to wait
        // for.
        ASSERT_TRUE (a.hasStarted() && b.hasStarted());
        // The wait also ends when either peer fails, so a crash shows up at once instead of
        // holding the wait until the deadline.
        ASSERT_TRUE (PeerProgram::becomesTrue ([&] { return (a.isReady() && b.isReady()) || a.hasFailed() || b.hasFailed(); })) << "round " << round;
        // When the wait ended on a failure, the exit codes and error output tell which peer failed
        // and why.
        ASSERT_TRUE (a.isReady() && b.isReady()) << "exit codes " << (int) a.exitCode() << ", " << (int) b.exitCode() << ": " << a.errorText() << b.errorText();
        // Both peers watch this one file, so creating it lets both save at the same moment.
        ASSERT_TRUE (go.create());
        // endsWell is checked for each peer separately, so the message names the one that did not
        // finish.
        ASSERT_TRUE (a.endsWell()) << "round " << round << ": " << a.errorText();
        ASSERT_TRUE (b.endsWell()) << "round " << round << ": " << b.errorText();

        // Reads what the two concurrent saves left on disk. The merge order between the peers is
        // not known, so the checks below ignore entry order.
        const auto samples = ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory).tree;
        const auto paths = pathsIn (samples);
        // Expected is what was stored, minus this round's four deletions, plus 25 entries from
        // each peer: 20 own files and 5 bought ones. Round 0 expects 40 - 4 + 50 = 86.
        juce::StringArray expected (before);

        // The two peers together delete the four stored entries from 4 * round up to 4 * round +
        // 3.
        for (int i = 4 * round; i < 4 * round + 4; ++i)
            expected.removeString (storedFile (i).getFullPathName());

        for (const auto& name : { first, second })
        {
            // Each peer adds 20 files of its own under its own Music folder.
            for (int i = 0; i < 20; ++i)
                expected.add (userBaseFolder.getChildFile ("Music/" + name + "/own " + juce::String (i) + ".wav").getFullPathName());

            // Each peer also buys 5 files into the downloads folder, and their store data must
            // survive the merge along with the paths.
            for (int i = 0; i < 5; ++i)
            {
                const auto path = downloadsFolder.getChildFile (name + " bought " + juce::String (i) + ".wav").getFullPathName();
                expected.add (path);
                // A missing entry comes back as an invalid tree whose id reads as 0, so it fails
                // the id check below instead of crashing.
                const auto entry = samples.getChildWithProperty ("path", path);
                // The store id of bought file i is 1000 + i, so bought 3 carries id 1003.
                EXPECT_EQ ((int) entry["id"], 1000 + i) << path;
                EXPECT_EQ (entry["onlineLocation"].toString(), "http://127.0.0.1/" + name + "/" + juce::String (i) + ".wav") << path;
            }
        }

        // Both lists are sorted the same way, case-sensitively, so only the set of paths and their
        // counts are compared, not their order.
        auto sortedPaths = paths;
        sortedPaths.sort (false);
        expected.sort (false);
        EXPECT_EQ (sortedPaths.joinIntoString ("\n"), expected.joinIntoString ("\n")) << "round " << round;

        juce::StringArray folders;
        // The folder list lives in the Settings file, so a merge that kept the samples but lost a
        // peer's folder would fail here.
        for (const auto& entry : ValueTreeFile::read (LibraryManager::fileFor ("Settings"), "settings").tree.getChildWithName ("PathList"))
            folders.add (juce::File (entry["path"].toString()).getFileName());
        // Every earlier round's folders must still be there. By round 2 that is six names, First0
        // to Second2.
        for (int r = 0; r <= round; ++r)
            for (const auto* kind : { "First", "Second" })
                EXPECT_TRUE (folders.contains (kind + juce::String (r))) << "round " << round << ": " << folders.joinIntoString (", ");

        // Collecting the UIDs without repeats gives fewer than the number of entries whenever two
        // entries share one.
        juce::StringArray ids;
        for (const auto& entry : samples)
            ids.addIfNotAlreadyThere (entry["UID"].toString());
        EXPECT_EQ (ids.size(), samples.getNumChildren()) << "round " << round << ": every entry keeps an id of its own";
    }
}

namespace
{
    // A Sample entry that a path identifies, with a title that can stand for a change.
    juce::ValueTree sample (const juce::String& path, const juce::String& title)
    {
        return juce::ValueTree ("Sample").setProperty ("path", path, nullptr).setProperty ("title", title, nullptr);
    }

    // Each entry is copied because one tree cannot have two parents, and the same entry appears in
    // several lists, and even twice in one list.
    juce::ValueTree listOf (const juce::String& type, std::initializer_list<juce::ValueTree> entries)
    {
        juce::ValueTree list (type);

        for (const auto& entry : entries)
            list.appendChild (entry.createCopy(), nullptr);

        return list;
    }

    /** A tree as indented lines of its type and properties, for failure messages: the types here
        ("VW Padmira") are no XML names. */
    juce::String describe (const juce::ValueTree& tree, int depth = 0)
    {
        // Each level is indented by two spaces and each property is printed quoted, so an empty
        // value still shows up.
        auto text = juce::String::repeatedString ("  ", depth) + tree.getType().toString();

        for (int i = 0; i < tree.getNumProperties(); ++i)
            text << " " << tree.getPropertyName (i).toString() << "=" << tree[tree.getPropertyName (i)].toString().quoted();

        // Children are described recursively, one line each, so a nested plugin list shows under
        // its root.
        for (const auto& child : tree)
            text << "\n"
                 << describe (child, depth + 1);

        return text;
    }

    /** What a program stored, holds and finds stored by another, and what the merge of these makes. */
    struct MergeCase
    {
        // Names the case in the failure message.
        const char* what;
        // stored is what this program read, ours what it holds now, theirs what another program
        // has saved since, and merged the tree expected in ours.
        juce::ValueTree stored, ours, theirs, merged;
    };

    // The array is taken by reference to its size, so a braced list of cases can be passed without
    // a container.
    template <size_t n>
    void expectEachMerges (const MergeCase (&cases)[n])
    {
        for (const auto& each : cases)
        {
            const LibraryFileMerge stored (each.stored);
            // mergeInto changes our tree in place, so it works on a copy and leaves the const case
            // untouched.
            auto ours = each.ours.createCopy();
            stored.mergeInto (ours, each.theirs);
            // isEquivalentTo also compares child order. So "added on both sides" expects our
            // additions, c, before theirs, b.
            EXPECT_TRUE (ours.isEquivalentTo (each.merged)) << each.what << ":\n"
                                                            << describe (ours) << "\nexpected\n"
                                                            << describe (each.merged);
        }
    }

    // Wraps entries in a Presets root with one plugin list below it, so the merge has to pair
    // entries one level down.
    juce::ValueTree presets (std::initializer_list<juce::ValueTree> entries)
    {
        juce::ValueTree tree ("Presets");
        tree.appendChild (listOf ("VW Padmira", entries), nullptr);
        return tree;
    }

    // A preset that a path identifies, with a name property that a change can alter.
    juce::ValueTree preset (const juce::String& path, const juce::String& name)
    {
        return juce::ValueTree ("Preset").setProperty ("path", path, nullptr).setProperty ("name", name, nullptr);
    }
}

TEST (LibraryFileMerge, WhatAnotherProgramWroteSinceTheReadIsKeptEntryByEntry)
{
    const auto a = sample ("/a.wav", "A"), b = sample ("/b.wav", "B"), c = sample ("/c.wav", "C");

    // The cases show the rules kept: an entry changed here outlives its deletion there; a property
    // changed on both sides keeps our value; an entry deleted on both sides stays gone; and with
    // no stored tree, the two sides are united.
    const MergeCase cases[] {
        { "added there", listOf ("Samples", { a }), listOf ("Samples", { a }), listOf ("Samples", { a, b }), listOf ("Samples", { a, b }) },
        { "added on both sides", listOf ("Samples", { a }), listOf ("Samples", { a, c }), listOf ("Samples", { a, b }), listOf ("Samples", { a, c, b }) },
        { "deleted here", listOf ("Samples", { a, b }), listOf ("Samples", { a }), listOf ("Samples", { a, b }), listOf ("Samples", { a }) },
        { "deleted there", listOf ("Samples", { a, b }), listOf ("Samples", { a, b }), listOf ("Samples", { a }), listOf ("Samples", { a }) },
        { "deleted there, changed here", listOf ("Samples", { a, b }), listOf ("Samples", { a, sample ("/b.wav", "B2") }), listOf ("Samples", { a }),
          listOf ("Samples", { a, sample ("/b.wav", "B2") }) },
        { "changed there", listOf ("Samples", { a }), listOf ("Samples", { a }), listOf ("Samples", { sample ("/a.wav", "A2") }),
          listOf ("Samples", { sample ("/a.wav", "A2") }) },
        { "changed on both sides", listOf ("Samples", { a }), listOf ("Samples", { sample ("/a.wav", "A1") }), listOf ("Samples", { sample ("/a.wav", "A2") }),
          listOf ("Samples", { sample ("/a.wav", "A1") }) },
        { "deleted on both sides", listOf ("Samples", { a, b }), listOf ("Samples", { a }), listOf ("Samples", { a }), listOf ("Samples", { a }) },
        { "nothing stored before", juce::ValueTree(), listOf ("Samples", { a }), listOf ("Samples", { b }), listOf ("Samples", { a, b }) },
        { "a preset added there", presets ({ preset ("/p/1.fx", "One") }), presets ({ preset ("/p/1.fx", "One") }),
          presets ({ preset ("/p/1.fx", "One"), preset ("/p/2.fx", "Two") }), presets ({ preset ("/p/1.fx", "One"), preset ("/p/2.fx", "Two") }) },
        { "a plug-in's presets added there", juce::ValueTree ("Presets"), juce::ValueTree ("Presets"), presets ({ preset ("/p/1.fx", "One") }),
          presets ({ preset ("/p/1.fx", "One") }) },
        { "a plug-in's presets, its list empty here", presets ({}), presets ({}), presets ({ preset ("/p/1.fx", "One") }),
          presets ({ preset ("/p/1.fx", "One") }) },
        { "a preset deleted there", presets ({ preset ("/p/1.fx", "One"), preset ("/p/2.fx", "Two") }),
          presets ({ preset ("/p/1.fx", "One"), preset ("/p/2.fx", "Two") }), presets ({ preset ("/p/2.fx", "Two") }), presets ({ preset ("/p/2.fx", "Two") }) },
    };

    // Each case gets its own failure message, so one wrong case does not hide the others.
    expectEachMerges (cases);
}

namespace
{
    /** A preset entry as the preset scan leaves it, with an "asset" child per asset id. */
    juce::ValueTree presetEntry (const juce::String& pack, const juce::String& name, std::initializer_list<int> assets = {})
    {
        // A Preset entry carrying both name and preset_name, plus the pack it belongs to.
        juce::ValueTree entry ("Preset");
        entry.setProperty ("name", name, nullptr).setProperty ("preset_name", name, nullptr).setProperty ("pack", pack, nullptr);
        // The path is made from the pack and the name, so "Lead" in "Keys" and "Lead" in "Pads"
        // have different paths.
        entry.setProperty ("path", "/p/VW Padmira/" + pack + "/" + name + ".fx", nullptr);

        // Each asset child carries the id and a name built from it, so asset 101 is named "Sound
        // 101".
        for (const auto id : assets)
            entry.appendChild (juce::ValueTree ("asset").setProperty ("id", id, nullptr).setProperty ("name", "Sound " + juce::String (id), nullptr), nullptr);

        return entry;
    }

    // Works on a copy, so one base entry can start several variants without any of them changing
    // it.
    juce::ValueTree with (const juce::ValueTree& tree, const juce::Identifier& key, const juce::var& value)
    {
        return tree.createCopy().setProperty (key, value, nullptr);
    }

    // Marks a preset as bought by setting "owned" to true.
    juce::ValueTree bought (const juce::ValueTree& preset) { return with (preset, "owned", true); }

    // Same shape as presets: a Packs root holding one plugin list.
    juce::ValueTree packs (std::initializer_list<juce::ValueTree> entries)
    {
        juce::ValueTree tree ("Packs");
        tree.appendChild (listOf ("VW Padmira", entries), nullptr);
        return tree;
    }

    // The pack's tree type is the pack name itself, and it also carries that name as a property.
    juce::ValueTree pack (const juce::String& name) { return juce::ValueTree (name).setProperty ("name", name, nullptr); }

    // Builds a Settings tree of the shape the library reads folders from: settings, then PathList,
    // then one pathType per path.
    juce::ValueTree folders (std::initializer_list<const char*> paths)
    {
        juce::ValueTree list ("PathList");

        for (const auto* path : paths)
            list.appendChild (juce::ValueTree ("pathType").setProperty ("path", path, nullptr), nullptr);

        juce::ValueTree settings ("settings");
        settings.appendChild (list, nullptr);
        return settings;
    }

    /** A "Sample" entry that nothing identifies: no path, name or id. */
    juce::ValueTree unnamedSample (const juce::String& title) { return juce::ValueTree ("Sample").setProperty ("title", title, nullptr); }
}

TEST (LibraryFileMerge, AnEntryIsPairedByWhatIdentifiesItInItsFileWhateverChildrenItHolds)
{
    // Two paths of one 64-bit JUCE hash: 'A' * 101 + U+00BF == 'B' * 101 + 'Z'.
    const auto a = sample ("/a.wav", "A"), collidingA = sample (juce::String::fromUTF8 ("/music/A\xc2\xbf.wav"), "A"),
               collidingB = sample ("/music/BZ.wav", "B");
    // The colliding cases below only mean something if the two paths really share a hash, so the
    // test stops here if they do not.
    ASSERT_EQ (collidingA["path"].toString().hashCode64(), collidingB["path"].toString().hashCode64());

    // Pad and Alpha share asset 101, and Lead and Beta share asset 102, so pairing presets by an
    // asset id would mix them up.
    const auto pad = presetEntry ("Keys", "Pad", { 101 }), lead = presetEntry ("Keys", "Lead", { 102 });
    const auto alpha = presetEntry ("Keys", "Alpha", { 101 }), beta = bought (presetEntry ("Keys", "Beta", { 102 })),
               gamma = presetEntry ("Keys", "Gamma");

    // Besides the colliding paths, the cases cover entries with nothing to identify them: these
    // are paired by their content, so a rating here and a comment there meet on one entry. They
    // also cover a path stored twice, where the copies are counted one by one.
    const MergeCase cases[] {
        { "a preset bought there", presets ({ pad, lead }), presets ({ pad, lead }), presets ({ pad, bought (lead) }), presets ({ pad, bought (lead) }) },
        { "a bought preset and another added there", presets ({ alpha }), presets ({ alpha }), presets ({ alpha, beta, gamma }),
          presets ({ alpha, beta, gamma }) },
        { "a preset bought there and regrouped here", presets ({ lead }), presets ({ with (lead, "preset_group", "Soft") }), presets ({ bought (lead) }),
          presets ({ with (bought (lead), "preset_group", "Soft") }) },
        { "an asset added to a preset there", presets ({ alpha }), presets ({ alpha }), presets ({ presetEntry ("Keys", "Alpha", { 101, 103 }) }),
          presets ({ presetEntry ("Keys", "Alpha", { 101, 103 }) }) },
        { "an asset's record changed there", presets ({ alpha }), presets ({ alpha }),
          presets ({ [&] { auto p = alpha.createCopy(); p.getChild (0).setProperty ("name", "Renamed", nullptr); return p; }() }),
          presets ({ [&] { auto p = alpha.createCopy(); p.getChild (0).setProperty ("name", "Renamed", nullptr); return p; }() }) },
        { "a copy of a preset that keeps its asset id, added there", presets ({ alpha }), presets ({ alpha }),
          presets ({ alpha, with (presetEntry ("Keys", "Alpha copy", { 101 }), "price", 5) }),
          presets ({ alpha, with (presetEntry ("Keys", "Alpha copy", { 101 }), "price", 5) }) },
        { "a preset of one name in another pack, added there", presets ({ lead }), presets ({ lead }), presets ({ lead, presetEntry ("Pads", "Lead", { 102 }) }),
          presets ({ lead, presetEntry ("Pads", "Lead", { 102 }) }) },
        { "a preset deleted there, another bought here", presets ({ pad, lead }), presets ({ pad, bought (lead) }), presets ({ lead }),
          presets ({ bought (lead) }) },
        { "a pack bought there", packs ({ pack ("Keys") }), packs ({ pack ("Keys") }), packs ({ with (with (pack ("Keys"), "id", 7), "owned", true) }),
          packs ({ with (with (pack ("Keys"), "id", 7), "owned", true) }) },
        { "a pack added on each side", packs ({ pack ("Keys") }), packs ({ pack ("Keys"), pack ("Pads") }), packs ({ pack ("Keys"), pack ("Bass") }),
          packs ({ pack ("Keys"), pack ("Pads"), pack ("Bass") }) },
        { "a folder deleted here, another added there", folders ({ "/a", "/b" }), folders ({ "/a" }), folders ({ "/a", "/b", "/c" }), folders ({ "/a", "/c" }) },
        { "two paths of one hash, one added on each side", listOf ("Samples", { a }), listOf ("Samples", { a, collidingA }),
          listOf ("Samples", { a, collidingB }), listOf ("Samples", { a, collidingA, collidingB }) },
        { "two paths of one hash, the second added there", listOf ("Samples", { collidingA }), listOf ("Samples", { collidingA }),
          listOf ("Samples", { collidingA, collidingB }), listOf ("Samples", { collidingA, collidingB }) },
        { "two paths of one hash, the first deleted there, the second changed here", listOf ("Samples", { collidingA, collidingB }),
          listOf ("Samples", { collidingA, with (collidingB, "title", "B2") }), listOf ("Samples", { collidingB }),
          listOf ("Samples", { with (collidingB, "title", "B2") }) },
        { "an entry known by nothing, changed on both sides", listOf ("Samples", { unnamedSample ("1") }), listOf ("Samples", { unnamedSample ("2") }),
          listOf ("Samples", { unnamedSample ("3") }), listOf ("Samples", { unnamedSample ("2") }) },
        { "entries known by nothing, one deleted here, one added there", listOf ("Samples", { unnamedSample ("1"), unnamedSample ("2") }),
          listOf ("Samples", { unnamedSample ("2") }), listOf ("Samples", { unnamedSample ("1"), unnamedSample ("2"), unnamedSample ("3") }),
          listOf ("Samples", { unnamedSample ("2"), unnamedSample ("3") }) },
        { "entries known by nothing, two deleted and the third rated here, the third commented there",
          listOf ("Samples", { unnamedSample ("a"), unnamedSample ("b"), unnamedSample ("c") }), listOf ("Samples", { with (unnamedSample ("b"), "rating", 4) }),
          listOf ("Samples", { unnamedSample ("a"), with (unnamedSample ("b"), "comment", "warm"), unnamedSample ("c") }),
          listOf ("Samples", { with (with (unnamedSample ("b"), "rating", 4), "comment", "warm") }) },
        { "entries known by nothing, the third commented here, two deleted and the third rated there",
          listOf ("Samples", { unnamedSample ("a"), unnamedSample ("b"), unnamedSample ("c") }),
          listOf ("Samples", { unnamedSample ("a"), with (unnamedSample ("b"), "comment", "warm"), unnamedSample ("c") }),
          listOf ("Samples", { with (unnamedSample ("b"), "rating", 4) }), listOf ("Samples", { with (with (unnamedSample ("b"), "comment", "warm"), "rating", 4) }) },
        { "one path twice in an older file, a copy deleted here, one retitled there", listOf ("Samples", { a, a }), listOf ("Samples", { a }),
          listOf ("Samples", { a, sample ("/a.wav", "A2") }), listOf ("Samples", { sample ("/a.wav", "A2") }) },
        { "one path twice in an older file, one retitled here, a copy deleted there", listOf ("Samples", { a, a }),
          listOf ("Samples", { a, sample ("/a.wav", "A2") }), listOf ("Samples", { a }), listOf ("Samples", { sample ("/a.wav", "A2") }) },
        { "one path twice in an older file, titled apart, the first retitled here and rated there", listOf ("Samples", { a, sample ("/a.wav", "B") }),
          listOf ("Samples", { sample ("/a.wav", "A2"), sample ("/a.wav", "B") }), listOf ("Samples", { with (a, "rating", 4), sample ("/a.wav", "B") }),
          listOf ("Samples", { with (sample ("/a.wav", "A2"), "rating", 4), sample ("/a.wav", "B") }) },
    };

    // Every case runs, even if an earlier one fails.
    expectEachMerges (cases);
}

namespace
{
    /** Two libraries on one HOME in this process, each loaded before either saves, as two
        programs find the library; the one changed first saves first. */
    class TwoLibrariesOnOneHome : public testing::Test
    {
    protected:
        // Each test, and in the next test each case, starts from an empty library.
        void SetUp() override { wipeUserFolders(); }
        void TearDown() override { wipeUserFolders(); }

        // The category's root type is its own name, so "Presets" is both the file and the tree
        // type being read.
        static juce::ValueTree storedCategory (const juce::String& name)
        {
            return ValueTreeFile::read (LibraryManager::fileFor (name), name, ValueTreeFile::libraryCategory).tree;
        }

        // Creates the plugin list if it is missing, so a case's change always has a list to work
        // on.
        static juce::ValueTree pluginPresets (LibraryManager& library) { return library.presetsTree.getOrCreateChildWithName ("VW Padmira", nullptr); }
    };
}

// Here both libraries load first, then change, then are released, with the first released first.
// The second's save has to merge with what the first has just written.
TEST_F (TwoLibrariesOnOneHome, WhatEitherBoughtOrAddedStaysWhicheverSavesLast)
{
    const auto pad = presetEntry ("Keys", "Pad", { 101 }), lead = presetEntry ("Keys", "Lead", { 102 });
    const auto alpha = presetEntry ("Keys", "Alpha", { 101 }), beta = bought (presetEntry ("Keys", "Beta", { 102 })),
               gamma = presetEntry ("Keys", "Gamma"), delta = bought (presetEntry ("Keys", "Delta", { 104 }));
    // Returns a change to apply later to one library's plugin list: it sets the key on the preset
    // with the given name.
    const auto change = [] (const juce::String& name, const juce::Identifier& key, const juce::var& value) {
        return [=] (juce::ValueTree presets) { presets.getChildWithProperty ("name", name).setProperty (key, value, nullptr); };
    };
    // The entries are copied into a vector, because the array behind an initializer_list ends with
    // the call, and the returned change runs later.
    const auto add = [] (std::initializer_list<juce::ValueTree> entries) {
        // Each entry is copied again when applied, since a tree cannot join a second parent.
        return [list = std::vector<juce::ValueTree> (entries)] (juce::ValueTree presets) {
            for (const auto& entry : list)
                presets.appendChild (entry.createCopy(), nullptr);
        };
    };
    // Stands for a program that saves without changing anything, which must not undo the other's
    // change.
    const auto nothing = [] (juce::ValueTree) {};

    struct Case
    {
        const char* what;
        juce::ValueTree stored;
        // The changes made by the first and second library, applied before either is released.
        std::function<void (juce::ValueTree)> first, second;
        juce::ValueTree expected;
    };

    // In the first two cases the second library changes nothing, so its later save would lose the
    // first's purchase or addition if it did not merge.
    const Case cases[] {
        { "the buyer of one preset saves first, the one who played another after", presets ({ pad, lead }), change ("Lead", "owned", true),
          nothing, presets ({ pad, bought (lead) }) },
        { "a bought preset added, the other saves after", presets ({ pad, bought (lead) }), add ({ delta }), nothing,
          presets ({ pad, bought (lead), delta }) },
        { "two presets added, one of them bought, the other saves after", presets ({ alpha }), add ({ beta, gamma }), nothing,
          presets ({ alpha, beta, gamma }) },
        { "each buys one", presets ({ pad, lead }), change ("Lead", "owned", true), change ("Pad", "owned", true),
          presets ({ bought (pad), bought (lead) }) },
    };

    for (const auto& c : cases)
    {
        // Wipes inside the loop as well, so one case's saved files do not become the next case's
        // stored state.
        wipeUserFolders();
        {
            // The seed is released at the end of this block, so its contents are on disk before
            // the two libraries below load them.
            auto seed = LibraryTesting::loadedLibrary();
            seed->presetsTree.copyPropertiesAndChildrenFrom (c.stored, nullptr);
        }

        // Both libraries load the same stored file before either has changed anything.
        auto first = LibraryTesting::loadedLibrary(), second = LibraryTesting::loadedLibrary();
        c.first (pluginPresets (*first));
        c.second (pluginPresets (*second));
        // The first is released before the second. The second's save then finds a file newer than
        // the one it read.
        first.reset();
        second.reset();

        // Reads the file the last save left, which must hold what both libraries did.
        const auto saved = storedCategory ("Presets");
        EXPECT_TRUE (saved.isEquivalentTo (c.expected)) << c.what << ":\n"
                                                        << describe (saved) << "\nexpected\n"
                                                        << describe (c.expected);
    }
}

TEST_F (TwoLibrariesOnOneHome, EveryEntryKeepsAnIdOfItsOwnWhicheverSideItCameFrom)
{
    // Writes a file of 8000 frames a second for the given length into downloads and returns its
    // path. The default 0.1 seconds gives 800 frames.
    const auto wav = [] (const juce::String& name, double seconds = 0.1) {
        return LibraryTesting::writeWav (downloadsFolder.getChildFile (name), 8000, (juce::int64) (8000 * seconds)).getFullPathName();
    };

    {
        // The stored library holds one file, S, and both libraries below take their ids from it.
        auto seed = LibraryTesting::loadedLibrary();
        ASSERT_TRUE (seed->addAudioFile (wav ("S.wav"), false).isValid());
    }

    // Both libraries load the library holding only S before either adds anything.
    auto first = LibraryTesting::loadedLibrary(), second = LibraryTesting::loadedLibrary();

    // Both take ids from the one stored: the first finds S again (a fresh id) and a long file,
    // the second adds a file of its own and another later.
    ASSERT_TRUE (first->addAudioFile (wav ("S.wav"), false).isValid());
    // 61 seconds gives 488000 frames.
    ASSERT_TRUE (first->addAudioFile (wav ("V.wav", 61), false).isValid());
    ASSERT_TRUE (second->addAudioFile (wav ("T.wav"), false).isValid());
    ASSERT_TRUE (second->addAudioFile (wav ("W.wav"), false).isValid());
    // Released in this order, the second library must merge what the first saved, along with the
    // ids the first handed out.
    first.reset();
    second.reset();

    // A fresh load reads the merged files, so the checks see what was saved, not what either
    // library held in memory.
    auto library = LibraryTesting::loadedLibrary();
    std::map<int, juce::String> byId;

    // The ids are checked across both samplesTree and tracksTree, so an id reused between the two
    // categories is caught as well.
    for (const auto* category : { &library->samplesTree, &library->tracksTree })
        for (const auto& entry : *category)
        {
            const auto name = juce::File (entry["path"].toString()).getFileName();
            // On a repeated id, emplace leaves the first holder in place and points at it, so the
            // message can name both files.
            const auto [at, isNew] = byId.emplace ((int) entry["UID"], name);
            EXPECT_TRUE (isNew) << name << " and " << at->second << " share the id " << at->first;
            // Looking up an entry by its own UID must return that very entry.
            EXPECT_EQ (library->findItemById ((int) entry["UID"]), entry) << name;
        }

    // Four distinct files were added, S, V, T and W, so there must be exactly four ids, and S
    // added again must not become a second entry.
    EXPECT_EQ (byId.size(), 4u);
}

namespace
{
    /** What the library's files hold, a line per entry, sorted: presets with their pack,
        ownership and assets, packs, samples with a title of their own and a store id, folders. */
    juce::StringArray libraryAsLines()
    {
        // Reads one category's file, whose root type is its own name.
        const auto category = [] (const char* name) {
            return ValueTreeFile::read (LibraryManager::fileFor (name), name, ValueTreeFile::libraryCategory).tree;
        };
        juce::StringArray lines;

        for (const auto& plugin : category ("Presets"))
            for (const auto& preset : plugin)
            {
                // "owned" is added only when the flag is true, so an unbought preset's line ends
                // at its name or its assets.
                auto line = "preset " + preset["pack"].toString() + "/" + preset["name"].toString() + ((bool) preset["owned"] ? " owned" : "");

                // Assets are listed in the preset's child order, so a merge that reordered them
                // would change the line.
                for (const auto& asset : preset)
                    line << " asset " << asset["id"].toString();

                lines.add (line);
            }

        for (const auto& plugin : category ("Packs"))
            for (const auto& pack : plugin)
                lines.add ("pack " + pack["name"].toString() + (pack.hasProperty ("id") ? " id " + pack["id"].toString() : juce::String())
                           + ((bool) pack["owned"] ? " owned" : ""));

        for (const auto& entry : category ("Samples"))
        {
            const juce::File file (entry["path"].toString());
            // The title is shown only when it differs from the file name without extension, so an
            // untouched "a.wav" is just "sample a.wav".
            lines.add ("sample " + file.getFileName()
                       + (entry["title"].toString() != file.getFileNameWithoutExtension() ? " title " + entry["title"].toString() : juce::String())
                       + (entry.hasProperty ("id") ? " id " + entry["id"].toString() : juce::String()));
        }

        for (const auto& entry : category ("Tracks"))
            lines.add ("track " + juce::File (entry["path"].toString()).getFileName());

        for (const auto& folder : ValueTreeFile::read (LibraryManager::fileFor ("Settings"), "settings").tree.getChildWithName ("PathList"))
            lines.add ("folder " + juce::File (folder["path"].toString()).getFileName());

        // Sorted case-sensitively, so the order of entries in the files does not matter, only what
        // they hold.
        lines.sort (false);
        return lines;
    }

    /** Three programs on one library, each loaded before any saves. */
    class LibraryOfThreePrograms : public testing::Test
    {
    protected:
        // SetUp seeds every kind of entry once, so each kind can be bought, deleted or renamed.
        // The library saves when it is released at the end of SetUp.
        void SetUp() override
        {
            wipeUserFolders();
            auto library = LibraryTesting::loadedLibrary();
            auto presets = library->presetsTree.getOrCreateChildWithName ("VW Padmira", nullptr);
            // The asset ids run up from 101 in the order of the names, so Pad gets 101, Lead 102
            // and Bass 103, matching the stored lines.
            int assetId = 101;

            for (const auto* name : { "Pad", "Lead", "Bass" })
                presets.appendChild (presetEntry ("Keys", name, { assetId++ }), nullptr);

            library->packsTree.getOrCreateChildWithName ("VW Padmira", nullptr).appendChild (pack ("Keys"), nullptr);

            for (const auto* name : { "a.wav", "b.wav", "c.wav" })
                ASSERT_TRUE (library->addAudioFile (LibraryTesting::writeWav (downloadsFolder.getChildFile (name), 8000, 800).getFullPathName(), false).isValid());

            // A folder that exists, under Music, that the cases can delete or rename.
            const auto folder = userBaseFolder.getChildFile ("Music/Stored");
            ASSERT_TRUE (folder.createDirectory());
            library->userFolders.add (folder);
        }

        void TearDown() override { wipeUserFolders(); }

        // The seeded library as libraryAsLines gives it, already in sorted order, so expected
        // lines can be built from it by removing and adding.
        static inline const juce::StringArray stored { "folder Stored", "pack Keys", "preset Keys/Bass asset 103", "preset Keys/Lead asset 102",
                                                       "preset Keys/Pad asset 101", "sample a.wav", "sample b.wav", "sample c.wav" };

        /** The library's files as they are, to be put back before each case. */
        static std::map<juce::String, juce::MemoryBlock> storedFiles()
        {
            // Each file's bytes are loaded into a block created on first use in the map.
            std::map<juce::String, juce::MemoryBlock> files;

            for (const auto& name : fileNames())
                LibraryManager::fileFor (name).loadFileAsData (files[name]);

            return files;
        }

        static juce::StringArray fileNames()
        {
            // The category files plus Settings, which holds the folder list.
            juce::StringArray names (LibraryManager::categoryNames());
            names.add ("Settings");
            return names;
        }

        // This asserts inside a helper, which only returns from the helper on failure, so callers
        // wrap it in ASSERT_NO_FATAL_FAILURE to stop the test too.
        static void putBack (const std::map<juce::String, juce::MemoryBlock>& files)
        {
            for (const auto& [name, bytes] : files)
                ASSERT_TRUE (LibraryManager::fileFor (name).replaceWithData (bytes.getData(), bytes.getSize()));
        }
    };
}

TEST_F (LibraryOfThreePrograms, WhatEachBuysAddsDeletesOrRenamesIsKeptOnEveryFileWhicheverSavesLast)
{
    struct Case
    {
        const char* what;
        // Each program is one peer's command list, read as operations followed by their arguments.
        std::vector<juce::StringArray> programs; // the changes of each
        juce::StringArray removed, added;        // from what is stored
    };

    // Arguments are URL-escaped: the two names of one 64-bit JUCE hash, A%C2%BF and BZ.
    const Case cases[] {
        { "one buys a preset, the other only plays another", { { "bought", "Lead" }, {} }, { "preset Keys/Lead asset 102" }, { "preset Keys/Lead owned asset 102" } },
        { "buying", { { "bought", "Lead" }, { "sampleBought", "b.wav", "501" }, { "packBought", "Keys", "7" } }, { "preset Keys/Lead asset 102", "sample b.wav", "pack Keys" }, { "preset Keys/Lead owned asset 102", "sample b.wav id 501", "pack Keys id 7 owned" } },
        { "adding", { { "preset+", "Keys", "Beta", "202", "bought", "Beta" }, { "preset+", "Pads", "Gamma", "0", "pack+", "Pads" }, { "sample+", "new.wav", "folder+", "Added" } }, {}, { "preset Keys/Beta owned asset 202", "preset Pads/Gamma", "pack Pads", "sample new.wav", "folder Added" } },
        { "deleting", { { "preset-", "Bass" }, { "sample-", "c.wav", "folder-", "Stored" }, { "pack-", "Keys" } }, { "preset Keys/Bass asset 103", "sample c.wav", "folder Stored", "pack Keys" }, {} },
        { "renaming", { { "presetRename", "Pad", "Pad 2" }, { "sampleTitle", "a.wav", "Kick" }, { "folder-", "Stored", "folder+", "Renamed" } }, { "preset Keys/Pad asset 101", "sample a.wav", "folder Stored" }, { "preset Keys/Pad 2 asset 101", "sample a.wav title Kick", "folder Renamed" } },
        { "adding what has one 64-bit hash", { { "sample+", "A%C2%BF.wav", "preset+", "Keys", "A%C2%BF", "301" }, { "sample+", "BZ.wav", "preset+", "Keys", "BZ", "302" } }, {}, { juce::String::fromUTF8 ("sample A\xc2\xbf.wav"), "sample BZ.wav", juce::String::fromUTF8 ("preset Keys/A\xc2\xbf asset 301"), "preset Keys/BZ asset 302" } },
    };

    // The files are taken once, right after SetUp, and put back before every run.
    const auto seeded = storedFiles();
    // Guards the premise that the seeded files read back exactly as stored, so a later mismatch
    // comes from the peers.
    ASSERT_EQ (libraryAsLines().joinIntoString ("\n"), stored.joinIntoString ("\n"));

    for (const auto& c : cases)
        for (const auto atOnce : { false, true })
        {
            const auto what = c.what + juce::String (atOnce ? ", saved at once" : ", saved one after another");
            // Putting back the seeded files makes every run start from the same stored library,
            // not from the previous run's result.
            ASSERT_NO_FATAL_FAILURE (putBack (seeded));

            // runGroup returns an empty string when every peer finished as expected.
            const auto error = PeerProgram::runGroup (PADMIRA_LIBRARY_PEER, userBaseFolder, c.programs, ! atOnce);
            ASSERT_TRUE (error.isEmpty()) << what << ": " << error;

            // Expected is the seeded lines minus what the case removes plus what it adds. For
            // "buying", "sample b.wav" becomes "sample b.wav id 501".
            auto expected = stored;
            for (const auto& line : c.removed)
                expected.removeString (line);

            expected.addArray (c.added);
            expected.sort (false);
            EXPECT_EQ (libraryAsLines().joinIntoString ("\n"), expected.joinIntoString ("\n")) << what;

            juce::StringArray ids;
            for (const auto& entry : ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory).tree)
                ids.addIfNotAlreadyThere (entry["UID"].toString());
            // Each sample line stands for one entry, so the count of distinct UIDs must equal the
            // number of expected samples.
            const auto numSamples = std::count_if (expected.begin(), expected.end(), [] (const juce::String& line) { return line.startsWith ("sample "); });
            EXPECT_EQ (ids.size(), (int) numSamples) << what << ": every sample keeps an id of its own";
        }
}

TEST (LibraryFileMerge, AThousandPathsOfOneHashAreAThousandEntries)
{
    // Ten places each of "A" U+00BF or "BZ": every path has one 64-bit JUCE hash.
    juce::StringArray paths;

    // Ten places with two choices each give 1024 paths, and each bit of the index picks the choice
    // for one place.
    for (int bits = 0; bits < 1024; ++bits)
    {
        juce::String path ("/music/");

        for (int place = 0; place < 10; ++place)
            path << ((bits >> place & 1) != 0 ? juce::String::fromUTF8 ("A\xc2\xbf") : juce::String ("BZ"));

        paths.add (path + ".wav");
    }

    // The first and last paths differ at all ten places, so their hashes being equal confirms the
    // premise.
    ASSERT_EQ (paths[0].hashCode64(), paths[1023].hashCode64());

    // Stored: the even ones. Here: the first half titled anew and a quarter deleted. There: the
    // odd ones added and every tenth stored one deleted.
    juce::ValueTree stored ("Samples"), ours ("Samples"), theirs ("Samples");

    // The 512 even paths are stored.
    for (int i = 0; i < paths.size(); i += 2)
        stored.appendChild (sample (paths[i], "stored"), nullptr);

    // Here, the multiples of 8 are deleted, which is a quarter of the stored entries, and the
    // entries below 512 are retitled "ours".
    for (int i = 0; i < paths.size(); i += 2)
        if (i % 8 != 0)
            ours.appendChild (sample (paths[i], i < 512 ? "ours" : "stored"), nullptr);

    // There, every odd path is added, and the stored multiples of 20 are deleted.
    for (int i = 0; i < paths.size(); ++i)
        if (i % 2 != 0 || i % 20 != 0)
            theirs.appendChild (sample (paths[i], "stored"), nullptr);

    // A thousand-odd entries share one hash, so any pairing by hash alone would merge or drop
    // them.
    const LibraryFileMerge merge (stored);
    merge.mergeInto (ours, theirs);

    std::map<juce::String, juce::String> titles;

    // emplace fails on a repeated path, so any entry that came out twice is reported.
    for (const auto& entry : ours)
        EXPECT_TRUE (titles.emplace (entry["path"].toString(), entry["title"].toString()).second) << "twice: " << entry["path"].toString();

    for (int i = 0; i < paths.size(); ++i)
    {
        // A deletion here always wins, since the entry was not changed there.
        const auto deletedHere = i % 2 == 0 && i % 8 == 0;
        // A deletion there counts only from 512 up, because below that the entry was retitled
        // here, and a change here keeps it. Entry 20 stays as "ours", while entry 540 goes.
        const auto deletedThere = i % 2 == 0 && i % 20 == 0 && ! (i < 512);
        const auto kept = ! deletedHere && ! deletedThere;
        EXPECT_EQ (titles.count (paths[i]) == 1, kept) << i;

        if (kept)
        {
            // Odd paths come only from there, untitled anew, and the even ones below 512 carry our
            // title.
            EXPECT_EQ (titles[paths[i]], i % 2 == 0 && i < 512 ? "ours" : "stored") << i;
        }
    }
}

TEST (LibraryFileMerge, ManyEqualEntriesWithNothingToTellThemApartAreCountedOneByOne)
{
    // Known by nothing, or all by one path: here a thousand deleted, there five hundred added.
    for (const auto& entry : { unnamedSample ("same"), sample ("/music/same.wav", "same") })
    {
        // Builds a Samples list of n copies of the same entry.
        const auto many = [&] (int n) {
            juce::ValueTree list ("Samples");

            for (int i = 0; i < n; ++i)
                list.appendChild (entry.createCopy(), nullptr);

            return list;
        };

        // 20000 stored, 19000 here and 20500 there: 1000 deleted here and 500 added there give
        // 20000 - 1000 + 500 = 19500.
        const LibraryFileMerge merge (many (20000));
        auto ours = many (19000);
        merge.mergeInto (ours, many (20500));
        EXPECT_EQ (ours.getNumChildren(), 19500) << entry["path"].toString();
    }
}

TEST (LibraryFileMerge, ManyEqualEntriesChangedOnBothSidesKeepBothChangesOnce)
{
    // Known by nothing, or all by one path: here every one rated and a thousand deleted, there
    // every one commented and five hundred others added.
    for (const auto& entry : { unnamedSample ("same"), sample ("/music/same.wav", "same") })
    {
        // Builds n copies of the entry, each with the given property set, or plain copies when the
        // property is null.
        const auto many = [&] (int n, const char* property, const juce::var& value) {
            juce::ValueTree list ("Samples");

            for (int i = 0; i < n; ++i)
                list.appendChild (property != nullptr ? with (entry, property, value) : entry.createCopy(), nullptr);

            return list;
        };

        const LibraryFileMerge merge (many (20000, nullptr, {}));
        // Here 1000 are deleted and every kept one is rated 4. There every stored one is commented
        // "warm".
        auto ours = many (19000, "rating", 4), theirs = many (20000, "comment", "warm");

        // The 500 additions there differ in title from the stored ones, so they cannot pair with
        // any of them.
        for (int i = 0; i < 500; ++i)
            theirs.appendChild (unnamedSample ("new"), nullptr);

        merge.mergeInto (ours, theirs);

        std::map<juce::String, int> counts;

        // Each key joins title, rating and comment with spaces, so an unrated, uncommented "new"
        // entry gives "new" and two spaces.
        for (const auto& each : ours)
            ++counts[each["title"].toString() + " " + each["rating"].toString() + " " + each["comment"].toString()];

        // All 19000 kept entries must carry both changes once, and the 500 additions must keep
        // their own content.
        EXPECT_EQ (counts, (std::map<juce::String, int> { { "same 4 warm", 19000 }, { "new  ", 500 } })) << entry["path"].toString();
    }
}

// A file may hold a number that is not one (NaN): such a property is one value on every side, so
// an entry holding it that the other program deleted goes, and a change made to it is taken,
// whether the entry has a key or not.
TEST (LibraryFileMerge, APropertyThatIsNotANumberIsOneValueOnEverySide)
{
    // NaN compares unequal to itself, so a plain comparison would see this property changed on
    // every side.
    const auto notANumber = std::numeric_limits<double>::quiet_NaN();
    const auto entry = [&] (const juce::String& path) {
        juce::ValueTree sample ("Sample");

        if (path.isNotEmpty())
            sample.setProperty ("path", path, nullptr);

        // Every entry carries NaN, both directly and inside an array.
        sample.setProperty ("gain", notANumber, nullptr);
        sample.setProperty ("levels", juce::Array<juce::var> { 1.0, notANumber }, nullptr);
        return sample;
    };

    juce::ValueTree stored ("Samples");

    // Three entries that a path identifies: one deleted there, one changed there, one left alone.
    for (const auto* path : { "/music/deleted.wav", "/music/changed.wav", "/music/kept.wav" })
        stored.appendChild (entry (path), nullptr);

    // Three identical entries without a path, one of which is deleted there below.
    for (int i = 0; i < 3; ++i)
        stored.appendChild (entry ({}), nullptr);

    auto ours = stored.createCopy(), theirs = stored.createCopy();
    theirs.removeChild (theirs.getChildWithProperty ("path", "/music/deleted.wav"), nullptr);
    theirs.getChildWithProperty ("path", "/music/changed.wav").setProperty ("gain", 0.5, nullptr);
    // Removes the last child, which is one of the three keyless entries.
    theirs.removeChild (theirs.getNumChildren() - 1, nullptr);

    LibraryFileMerge (stored).mergeInto (ours, theirs);

    juce::StringArray paths;
    auto keyless = 0;

    for (const auto& child : ours)
    {
        if (child.hasProperty ("path"))
            paths.add (child["path"].toString());
        else
            ++keyless;
    }

    // The kept entries stay in stored order, and the one deleted there is gone, even though its
    // properties hold NaN.
    EXPECT_EQ (paths.joinIntoString (", "), "/music/changed.wav, /music/kept.wav") << "the deleted entry went";
    EXPECT_EQ ((double) ours.getChildWithProperty ("path", "/music/changed.wav")["gain"], 0.5) << "the other program's change was taken";
    EXPECT_TRUE (std::isnan ((double) ours.getChildWithProperty ("path", "/music/kept.wav")["gain"]));
    // Of the three identical keyless entries, the one deleted there goes, and two remain.
    EXPECT_EQ (keyless, 2) << "the keyless entry deleted there went";
}

TEST_F (LibraryOfThreePrograms, WhatEachSavesIsKeptWhenOneIsStoppedAtAnyStepOfItsSaveOfAnyFile)
{
    // Each program adds an entry of every kind, to every file: the first saves before the second,
    // which then has to merge; the third saves while the second is stopped in its save of one
    // file (holding the saving lock at the last two steps), and the second then goes on.
    const auto changesOf = [] (const juce::String& who) {
        // Each program adds one entry of every kind named after itself, so no two programs'
        // entries pair. The asset id "0" adds a preset with no asset, as the line "preset
        // Keys/<who>" shows.
        return juce::StringArray { "sample+", who + ".wav", "track+", who + " track.wav", "preset+", "Keys", who, "0", "pack+", who, "folder+", who };
    };

    // The five lines each program's changes must add to what is stored.
    const auto linesOf = [] (const juce::String& who) {
        return juce::StringArray { "sample " + who + ".wav", "track " + who + " track.wav", "preset Keys/" + who, "pack " + who, "folder " + who };
    };

    // The seeded files are taken once and put back before each stop.
    const auto seeded = storedFiles();

    // Every file is stopped at every save step, so each step of each file's save is checked.
    for (const auto& file : fileNames())
        for (const auto& step : SaveStep::names())
        {
            // Names the file and step in every failure message.
            const auto what = "stopped at " + step + " of " + file;
            ASSERT_NO_FATAL_FAILURE (putBack (seeded));

            auto stopped = changesOf ("second");
            // Only the second program is stopped, at the given step of its save of the given file.
            stopped.addArray ({ "stopAt", file, step });
            // The first saves before the second, the second then merges and stops, the third saves
            // during the stop, and the second then resumes.
            const auto error = PeerProgram::runAroundAStop (PADMIRA_LIBRARY_PEER, userBaseFolder, changesOf ("first"), stopped, changesOf ("third"));
            ASSERT_TRUE (error.isEmpty()) << what << ": " << error;

            // All three programs' lines must appear: fifteen more than stored, whichever step of
            // whichever file the stop came at.
            auto expected = stored;

            for (const auto* who : { "first", "second", "third" })
                expected.addArray (linesOf (who));

            expected.sort (false);
            EXPECT_EQ (libraryAsLines().joinIntoString ("\n"), expected.joinIntoString ("\n")) << what;
        }
}
