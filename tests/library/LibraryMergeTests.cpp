#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "library/LibraryFileMerge.h"
#include "library/LibraryManager.h"
#include "library/LibraryTesting.h"
#include "support/MessagePump.h"
#include "support/PeerProgram.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int numStored = 40;

    juce::File storedFile (int i) { return downloadsFolder.getChildFile ("stored " + juce::String (i) + ".wav"); }

    /** A second program on this library (tests/library/LibraryPeer.cpp). */
    PeerProgram peer (const juce::String& name, int firstDeleted, int numDeleted, const juce::File& goFile)
    {
        const auto ready = userBaseFolder.getChildFile (name + ".ready");
        return PeerProgram ({ PADMIRA_LIBRARY_PEER, name, juce::String (firstDeleted), juce::String (numDeleted), ready.getFullPathName(), goFile.getFullPathName() },
                            ready);
    }

    class LibraryOfTwoPrograms : public testing::Test
    {
    protected:
        void SetUp() override
        {
            wipeUserFolders();

            // The library as both programs find it: downloads of earlier runs.
            auto library = LibraryTesting::loadedLibrary();

            for (int i = 0; i < numStored; ++i)
                library->addAudioFile (LibraryTesting::writeWav (storedFile (i), 8000, 800).getFullPathName(), false);

            ASSERT_EQ (library->samplesTree.getNumChildren(), numStored);

            // The framework's folder making fails for the one of two processes that loses the
            // race to make a shared parent; the programs' own folders are made by then.
            ASSERT_TRUE (userBaseFolder.getChildFile ("Music").createDirectory());
        }

        void TearDown() override { wipeUserFolders(); }

        static juce::StringArray pathsIn (const juce::ValueTree& samples)
        {
            juce::StringArray paths;

            for (const auto& entry : samples)
                paths.add (entry["path"].toString());

            return paths;
        }
    };
}

TEST_F (LibraryOfTwoPrograms, EachSavesAtOnceAndNothingEitherAddedBoughtOrDeletedIsLost)
{
    // Each round, two programs load the library, each adds its own files, buys some and deletes
    // stored entries of its own choice, and both save at the same moment.
    for (int round = 0; round < 3; ++round)
    {
        const auto first = "First" + juce::String (round), second = "Second" + juce::String (round);
        const auto go = userBaseFolder.getChildFile ("go" + juce::String (round));
        const auto before = pathsIn (ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory).tree);

        auto a = peer (first, 4 * round, 2, go), b = peer (second, 4 * round + 2, 2, go);
        ASSERT_TRUE (a.hasStarted() && b.hasStarted());
        ASSERT_TRUE (PeerProgram::becomesTrue ([&] { return (a.isReady() && b.isReady()) || a.hasFailed() || b.hasFailed(); })) << "round " << round;
        ASSERT_TRUE (a.isReady() && b.isReady()) << "exit codes " << (int) a.exitCode() << ", " << (int) b.exitCode() << ": " << a.errorText() << b.errorText();
        ASSERT_TRUE (go.create());
        ASSERT_TRUE (a.endsWell()) << "round " << round << ": " << a.errorText();
        ASSERT_TRUE (b.endsWell()) << "round " << round << ": " << b.errorText();

        const auto samples = ValueTreeFile::read (LibraryManager::fileFor ("Samples"), "Samples", ValueTreeFile::libraryCategory).tree;
        const auto paths = pathsIn (samples);
        juce::StringArray expected (before);

        for (int i = 4 * round; i < 4 * round + 4; ++i)
            expected.removeString (storedFile (i).getFullPathName());

        for (const auto& name : { first, second })
        {
            for (int i = 0; i < 20; ++i)
                expected.add (userBaseFolder.getChildFile ("Music/" + name + "/own " + juce::String (i) + ".wav").getFullPathName());

            for (int i = 0; i < 5; ++i)
            {
                const auto path = downloadsFolder.getChildFile (name + " bought " + juce::String (i) + ".wav").getFullPathName();
                expected.add (path);
                const auto entry = samples.getChildWithProperty ("path", path);
                EXPECT_EQ ((int) entry["id"], 1000 + i) << path;
                EXPECT_EQ (entry["onlineLocation"].toString(), "http://127.0.0.1/" + name + "/" + juce::String (i) + ".wav") << path;
            }
        }

        auto sortedPaths = paths;
        sortedPaths.sort (false);
        expected.sort (false);
        EXPECT_EQ (sortedPaths.joinIntoString ("\n"), expected.joinIntoString ("\n")) << "round " << round;

        juce::StringArray folders;
        for (const auto& entry : ValueTreeFile::read (LibraryManager::fileFor ("Settings"), "settings").tree.getChildWithName ("PathList"))
            folders.add (juce::File (entry["path"].toString()).getFileName());
        for (int r = 0; r <= round; ++r)
            for (const auto* kind : { "First", "Second" })
                EXPECT_TRUE (folders.contains (kind + juce::String (r))) << "round " << round << ": " << folders.joinIntoString (", ");

        juce::StringArray ids;
        for (const auto& entry : samples)
            ids.addIfNotAlreadyThere (entry["UID"].toString());
        EXPECT_EQ (ids.size(), samples.getNumChildren()) << "round " << round << ": every entry keeps an id of its own";
    }
}

namespace
{
    juce::ValueTree sample (const juce::String& path, const juce::String& title)
    {
        return juce::ValueTree ("Sample").setProperty ("path", path, nullptr).setProperty ("title", title, nullptr);
    }

    juce::ValueTree listOf (const juce::String& type, std::initializer_list<juce::ValueTree> entries)
    {
        juce::ValueTree list (type);

        for (const auto& entry : entries)
            list.appendChild (entry.createCopy(), nullptr);

        return list;
    }

    juce::ValueTree presets (std::initializer_list<juce::ValueTree> entries)
    {
        juce::ValueTree tree ("Presets");
        tree.appendChild (listOf ("VW Padmira", entries), nullptr);
        return tree;
    }

    juce::ValueTree preset (const juce::String& path, const juce::String& name)
    {
        return juce::ValueTree ("Preset").setProperty ("path", path, nullptr).setProperty ("name", name, nullptr);
    }
}

TEST (LibraryFileMerge, WhatAnotherProgramWroteSinceTheReadIsKeptEntryByEntry)
{
    const auto a = sample ("/a.wav", "A"), b = sample ("/b.wav", "B"), c = sample ("/c.wav", "C");

    struct Case
    {
        const char* what;
        juce::ValueTree stored, ours, theirs, merged;
    };

    const Case cases[] {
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

    for (const auto& each : cases)
    {
        const LibraryFileMerge stored (std::nullopt, each.stored);
        auto ours = each.ours.createCopy();
        stored.mergeInto (ours, each.theirs);
        EXPECT_TRUE (ours.isEquivalentTo (each.merged)) << each.what << ":\n" << ours.toXmlString() << "\nexpected\n" << each.merged.toXmlString();
    }
}
