/*
 * Checks ValueTreeFile, which writes ValueTrees in JUCE's binary form and reads them back under
 * bounds on bytes, entries, names, property-search steps and depth. `read` returns a status
 * (missing, empty, read or unreadable) together with the tree and `mayBeReplaced`. `isWellFormed`
 * judges raw bytes without building a tree. `write` takes an Excess policy: refuse a tree past its
 * bounds, leave part of it out, or leave out whole entries with preferred ones kept first. Leaving
 * things out and keeping a file aside are reported by desktop notices through the message loop.
 * Hand-made byte sequences are built from `text`, `number`, `raw` and `concat`, in the order the
 * binary form uses: a tree's type, its property count, each property's name and value, and then
 * its child count and children.
 */
#include "core/FolderLayout.h"
#include "core/UnreadFile.h"
#include "core/ValueTreeFile.h"
#include "support/DesktopNotices.h"
#include "support/MemoryLimit.h"
#include "support/MessagePump.h"
#include "support/OrdinaryFileSystemUser.h"
#include "support/SparseFile.h"
#include "support/UserFolders.h"
#include "support/WideTree.h"

#include <gtest/gtest.h>

namespace
{
    using Status = ValueTreeFile::Status;

    /** A tree with every kind of value the system stores. */
    juce::ValueTree richTree()
    {
        // The size is passed explicitly, so the block keeps every byte rather than stopping at the
        // first zero.
        juce::MemoryBlock blob ("\x00\x01\xff binary", 10);
        juce::Array<juce::var> inner { 1, "two", 3.5 };
        // An array nested in an array, next to a bool and a 64-bit int, checks that nested vars
        // round-trip.
        juce::Array<juce::var> outer { juce::var (inner), true, juce::var (juce::int64 (1) << 40) };

        juce::ValueTree root ("Samples");
        root.setProperty ("UID", 10042, nullptr);
        root.setProperty ("ratio", 0.25, nullptr);
        root.setProperty ("big", juce::int64 (1) << 40, nullptr);
        root.setProperty ("flag", false, nullptr);
        root.setProperty ("title", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x99\xab")), nullptr);
        root.setProperty ("empty", "", nullptr);
        root.setProperty ("blob", blob, nullptr);
        root.setProperty ("list", outer, nullptr);
        // A void var is stored as a property of its own.
        root.setProperty ("nothing", juce::var(), nullptr);

        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree sample ("Sample");
            sample.setProperty ("UID", 10000 + i, nullptr);
            // `setProperty` returns the tree, so each child with its property is built in one
            // expression.
            sample.appendChild (juce::ValueTree ("asset").setProperty ("path", "/x/" + juce::String (i), nullptr), nullptr);
            root.appendChild (sample, nullptr);
        }

        return root;
    }

    const juce::File target() { return libraryFolder.getChildFile ("Samples"); }

    // Every test starts with empty user folders and leaves none behind.
    class BinaryTreeFile : public testing::Test
    {
    protected:
        void SetUp() override { wipeUserFolders(); }
        void TearDown() override { wipeUserFolders(); }
    };

    juce::MemoryBlock withCompressedInt (juce::MemoryBlock bytes, int value)
    {
        // The stream trims the block to what it wrote only when it goes out of scope.
        {
            // The second argument makes the stream append to the existing bytes rather than
            // overwrite them.
            juce::MemoryOutputStream out (bytes, true);
            out.writeCompressedInt (value);
        }

        return bytes;
    }

    juce::MemoryBlock concat (std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryBlock all;

        for (auto& part : parts)
            all.append (part.getData(), part.getSize());

        return all;
    }

    /** A tree of n children, each of a type of its own. */
    juce::MemoryBlock mostNames (int n)
    {
        // Each child has a type of its own, so the file holds n + 1 distinct names, counting the
        // root's.
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < n; ++i)
            tree.appendChild (juce::ValueTree ("t" + juce::String (i)), nullptr);

        return treeBytes (tree);
    }

    /** A tree of n small children of one type, each with one property. */
    juce::MemoryBlock mostEntries (int n)
    {
        // Every child has the same type and property name, so only the number of entries grows.
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < n; ++i)
            tree.appendChild (juce::ValueTree ("e").setProperty ("v", i, nullptr), nullptr);

        return treeBytes (tree);
    }

    // The terminating zero is included, as strings in the binary form end with one.
    juce::MemoryBlock text (const char* s) { return { s, std::strlen (s) + 1 }; }
    juce::MemoryBlock number (int value) { return withCompressedInt ({}, value); }
    // Builds a block one byte per listed value, for sequences the writer would never produce.
    juce::MemoryBlock raw (std::initializer_list<int> bytes)
    {
        juce::MemoryBlock block;
        for (auto b : bytes)
            block.append (&b, 1);
        return block;
    }
}

TEST_F (BinaryTreeFile, WrittenTreeReadsBackEqualWithEveryKindOfValue)
{
    const auto tree = richTree();
    // The library category bounds with `refuse` are used, so a write that does not fit would fail
    // rather than silently drop data.
    ASSERT_TRUE (ValueTreeFile::write (target(), tree, ValueTreeFile::libraryCategory, ValueTreeFile::Excess::refuse));

    const auto contents = ValueTreeFile::read (target(), "Samples");
    ASSERT_EQ (contents.status, Status::read);
    EXPECT_TRUE (contents.tree.isEquivalentTo (tree)) << contents.tree.toXmlString();
    // Exactly one entry in the folder shows the write went through a temporary file and left
    // nothing behind.
    EXPECT_EQ (libraryFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (libraryFolder.getNumberOfChildFiles (juce::File::findFiles, "*_temp*"), 0) << "no temporary file left";
}

TEST_F (BinaryTreeFile, StatusTellsWhatWasOnDisk)
{
    libraryFolder.getChildFile ("folder").createDirectory();
    writeBytes (libraryFolder.getChildFile ("zero"), {});
    // `treeBytes` of an invalid tree must count as empty rather than unreadable.
    writeBytes (libraryFolder.getChildFile ("invalid tree"), treeBytes ({}));
    writeBytes (libraryFolder.getChildFile ("other type"), treeBytes (juce::ValueTree ("Tracks")));
    writeBytes (libraryFolder.getChildFile ("garbage"), raw ({ 'S', 'a', 0, 7, 1 }));

    const std::vector<std::pair<const char*, Status>> cases {
        { "missing", Status::missing },
        { "folder", Status::missing },
        { "zero", Status::empty },
        { "invalid tree", Status::empty },
        { "other type", Status::unreadable },
        { "garbage", Status::unreadable },
    };

    for (auto& [name, status] : cases)
    {
        const auto contents = ValueTreeFile::read (libraryFolder.getChildFile (name), "Samples");
        EXPECT_EQ (contents.status, status) << name;
        EXPECT_FALSE (contents.tree.isValid()) << name;
        // Only an unreadable file may not be replaced. A missing or empty one may be written over,
        // but a file that exists and fails to read is kept.
        EXPECT_EQ (contents.mayBeReplaced(), status != Status::unreadable) << name;
    }
}

TEST_F (BinaryTreeFile, HostileCountsAndSizesAreRefusedWithoutAllocatingOrLooping)
{
    // A root "Samples" with one property named "p". The cases that start with it go on with that
    // property's value.
    const auto header = concat ({ text ("Samples"), number (1), text ("p") });

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "a billion properties", concat ({ text ("Samples"), number (1000000000) }) },
        { "a billion children", concat ({ text ("Samples"), number (0), number (1000000000) }) },
        { "negative children", concat ({ text ("Samples"), number (0), number (-5) }) },
        { "a two-gigabyte blob", concat ({ header, number (2147483647), raw ({ 8 }) }) },
        { "a two-gigabyte string", concat ({ header, number (2147483647), raw ({ 5 }) }) },
        { "a billion array elements", concat ({ header, number (6), raw ({ 7 }), number (1000000000) }) },
        { "an int of the wrong size", concat ({ header, number (3), raw ({ 1, 0, 0 }), number (0) }) },
        { "an unknown value marker", concat ({ header, number (1), raw ({ 42 }), number (0) }) },
        { "a five-byte count", concat ({ text ("Samples"), raw ({ 5, 1, 1, 1, 1, 1 }) }) },
        { "an unterminated type", raw ({ 'S', 'a', 'm' }) },
        { "a type that is not UTF-8", raw ({ 0xff, 0xfe, 0, 0, 0 }) },
        { "an empty property name", concat ({ text ("Samples"), number (1), raw ({ 0 }), number (0), number (0) }) },
        { "a property count of minus 2^31", raw ({ 'a', 0, 0x84, 0, 0, 0, 0x80 }) },
        { "a child count of minus 2^31", concat ({ text ("Samples"), number (0), raw ({ 0x84, 0, 0, 0, 0x80 }) }) },
        { "a value size of minus 2^31", concat ({ header, raw ({ 0x84, 0, 0, 0, 0x80 }), number (0) }) },
        { "a count of 2^32 - 1", concat ({ text ("Samples"), raw ({ 0x04, 0xff, 0xff, 0xff, 0xff }) }) },
        { "a count of minus 2^32 + 1", concat ({ text ("Samples"), raw ({ 0x84, 0xff, 0xff, 0xff, 0xff }) }) },
    };

    // Each file must be refused by the byte check and by `read`, before any count is trusted for
    // an allocation or a loop.
    for (auto& [name, bytes] : cases)
    {
        EXPECT_FALSE (ValueTreeFile::isWellFormed (bytes.getData(), bytes.getSize())) << name;
        writeBytes (target(), bytes);
        EXPECT_EQ (ValueTreeFile::read (target()).status, Status::unreadable) << name;
    }

    juce::MemoryBlock deep;
    // One level is a node "n" with no properties and one child. 5000 of them in a row nest deeper
    // than recursion could follow.
    const auto level = concat ({ text ("n"), number (0), number (1) });
    for (int i = 0; i < 5000; ++i)
        deep.append (level.getData(), level.getSize());
    EXPECT_FALSE (ValueTreeFile::isWellFormed (deep.getData(), deep.getSize())) << "nesting too deep for the stack";
}

TEST_F (BinaryTreeFile, NamesInOverlongUtf8AreRefusedSoTheFileIsNeverRewrittenBroken)
{
    // JUCE writes a name back with the length of its shortest form: a tree read with such a
    // name would be saved as a file that no longer reads, and then never be replaced.
    const auto property = [] (std::initializer_list<int> nameBytes) {
        return concat ({ text ("Samples"), number (1), raw (nameBytes), number (0), number (0) });
    };

    const std::vector<std::pair<const char*, juce::MemoryBlock>> overlong {
        { "a two-byte type (c0 93)", raw ({ 0xc0, 0x93, 0, 0, 0 }) },
        { "a two-byte type (c1 bf)", raw ({ 0xc1, 0xbf, 0, 0, 0 }) },
        { "a two-byte zero in a type", raw ({ 'a', 0xc0, 0x80, 0, 0, 0 }) },
        { "a three-byte slash in a type", raw ({ 'a', 0xe0, 0x80, 0xaf, 0, 0, 0 }) },
        { "a three-byte two-byte character", raw ({ 0xe0, 0x9f, 0xbf, 0, 0, 0 }) },
        { "a four-byte slash in a type", raw ({ 0xf0, 0x80, 0x80, 0xaf, 0, 0, 0 }) },
        { "a four-byte three-byte character", raw ({ 0xf0, 0x8f, 0xbf, 0xbf, 0, 0, 0 }) },
        { "a two-byte property name", property ({ 0xc1, 0x81, 0 }) },
        { "a three-byte property name after text", property ({ 'i', 'd', 0xe0, 0x81, 0x81, 0 }) },
        { "a child's type", concat ({ text ("Samples"), number (0), number (1), raw ({ 0xc0, 0xae, 0 }), number (0), number (0) }) },
    };

    for (auto& [name, bytes] : overlong)
    {
        EXPECT_FALSE (ValueTreeFile::isWellFormed (bytes.getData(), bytes.getSize())) << name;
        writeBytes (target(), bytes);
        EXPECT_EQ (ValueTreeFile::read (target()).status, Status::unreadable) << name;
    }

    // Shortest-form names of every length still read, and write back as they were.
    juce::ValueTree tree (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    tree.setProperty (juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xab\xf0\x9f\x8e\xb9")), 1, nullptr);
    tree.appendChild (juce::ValueTree (juce::String (juce::CharPointer_UTF8 ("\xdf\xbf\xef\xbf\xbd"))), nullptr);
    const auto bytes = treeBytes (tree);
    writeBytes (target(), bytes);

    const auto contents = ValueTreeFile::read (target());
    ASSERT_EQ (contents.status, Status::read);
    // Byte equality shows that such names are written back exactly as they were read.
    EXPECT_EQ (treeBytes (contents.tree), bytes);
}

TEST_F (BinaryTreeFile, RandomTruncatedAndMutatedFilesNeverCrashTheReader)
{
    // Fixed seeds make every run see the same inputs.
    juce::Random random (20240611);
    const auto valid = treeBytes (richTree());
    int readCount = 0;

    // Anything that reads must also pass `isWellFormed`, and its rewritten bytes must pass too.
    // Otherwise a save could produce a file that is never read, and therefore never replaced.
    auto check = [&] (const juce::MemoryBlock& bytes) {
        const auto wellFormed = ValueTreeFile::isWellFormed (bytes.getData(), bytes.getSize());
        writeBytes (target(), bytes);
        const auto contents = ValueTreeFile::read (target());

        if (contents.status == Status::read)
        {
            ++readCount;
            EXPECT_TRUE (wellFormed);
            EXPECT_TRUE (contents.tree.isValid());

            // Whatever reads must still read after it has been saved once.
            const auto rewritten = treeBytes (contents.tree);
            EXPECT_TRUE (ValueTreeFile::isWellFormed (rewritten.getData(), rewritten.getSize()));
        }
    };

    // Every proper prefix of a valid file is refused, from zero bytes up to one short of the
    // whole.
    for (int size = 0; size < (int) valid.getSize(); ++size)
    {
        check ({ valid.getData(), (size_t) size });
        EXPECT_FALSE (ValueTreeFile::isWellFormed (valid.getData(), (size_t) size)) << "a prefix of " << size << " bytes";
    }

    for (int i = 0; i < 300; ++i)
        check (randomBytes (random, random.nextInt (3000)));

    for (int i = 0; i < 600; ++i)
    {
        auto mutated = valid;

        // Each mutation overwrites one to four bytes at random places with random values.
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            mutated[(size_t) random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);

        check (mutated);
    }

    EXPECT_GT (readCount, 0) << "some mutations only change values and still read";
}

TEST_F (BinaryTreeFile, FailedWriteLeavesTheOldFileAndReportsFailure)
{
    ASSERT_TRUE (ValueTreeFile::write (target(), richTree(), ValueTreeFile::libraryCategory, ValueTreeFile::Excess::refuse));
    const auto before = target().loadFileAsString();

    // Writing to a folder's path fails and leaves the folder in place.
    EXPECT_FALSE (ValueTreeFile::write (libraryFolder, richTree(), ValueTreeFile::libraryCategory, ValueTreeFile::Excess::refuse)) << "a folder is not replaced";
    EXPECT_TRUE (libraryFolder.isDirectory());

    const auto blocked = libraryFolder.getChildFile ("Samples").getChildFile ("child");
    // A path below a file cannot be created. The earlier file must still hold its old contents
    // afterwards.
    EXPECT_FALSE (ValueTreeFile::write (blocked, richTree(), ValueTreeFile::libraryCategory, ValueTreeFile::Excess::refuse)) << "its parent is a file";
    EXPECT_EQ (target().loadFileAsString(), before);
}

TEST_F (BinaryTreeFile, FilesBeyondTheirBoundsAreRefusedUnreadOrBeforeTheyCostTimeAndMemory)
{
    // Each shape costs the framework's reader in its own way: a property is searched for among
    // those of its tree set before it, a name enters the global string pool, and every entry
    // is an allocation of its own.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "200,000 properties in one tree", wideTreeBytes ("Samples", 200000) },
        { "100,000 names", mostNames (100000) },
        { "two million entries", mostEntries (1 << 20) },
    };

    for (auto& [name, bytes] : cases)
    {
        writeBytes (target(), bytes);
        EXPECT_EQ (ValueTreeFile::read (target(), "Samples").status, Status::unreadable) << name;
    }

    // Six gigabytes, which would all be asked for at once.
    target().deleteFile();
    ASSERT_TRUE (makeSparseFile (target(), sixGigabytes));

    {
        // Under a one-gigabyte memory limit, a read that asked for the whole file at once would
        // fail, so this checks that the size is refused first.
        const MemoryLimit limit (MemoryLimit::oneGigabyte);
        EXPECT_EQ (ValueTreeFile::read (target(), "Samples", ValueTreeFile::libraryCategory).status, Status::unreadable);
    }

    EXPECT_EQ (target().getSize(), sixGigabytes) << "left as it was";
}

TEST_F (BinaryTreeFile, EachBoundTakesAFileAtItAndRefusesOneStepBeyond)
{
    // The first number is the byte bound and the second is the entry bound.
    constexpr ValueTreeFile::Bounds bounds { 4096, 100 };

    const auto padded = [] (juce::MemoryBlock bytes, size_t size) {
        bytes.setSize (size, true);
        return bytes;
    };

    // A tree whose one property holds an array of n elements.
    const auto withArray = [] (int n) {
        juce::Array<juce::var> elements;
        elements.insertMultiple (0, 1, n);
        return treeBytes (juce::ValueTree ("Samples").setProperty ("list", elements, nullptr));
    };

    // n children of four thousand properties each, named alike.
    const auto wideChildren = [] (int n) {
        juce::ValueTree tree ("Samples");

        for (int c = 0; c < n; ++c)
        {
            juce::ValueTree child ("c");

            for (int i = 0; i < 4096; ++i)
                child.setProperty ("p" + juce::String (i), i, nullptr);

            tree.appendChild (child, nullptr);
        }

        return treeBytes (tree);
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock atTheBound, beyond;
        ValueTreeFile::Bounds bounds;
    };

    // Each case gives a file that reads exactly at its bound and one a single step past it. With
    // 100 entries, 99 properties read and 100 do not, while an array reads with 98 elements and
    // not 99. Both fit the root tree and the list property counting as entries too. `mostNames
    // (maxNames - 1)` holds `maxNames` names once the root's type is counted.
    const Case cases[] {
        { "bytes (trailing ones too)", padded (treeBytes (juce::ValueTree ("Samples")), 4096), padded (treeBytes (juce::ValueTree ("Samples")), 4097), bounds },
        { "entries as properties", wideTreeBytes ("Samples", 99), wideTreeBytes ("Samples", 100), bounds },
        { "entries as array elements", withArray (98), withArray (99), bounds },
        { "names", mostNames (ValueTreeFile::maxNames - 1), mostNames (ValueTreeFile::maxNames), ValueTreeFile::smallFile },
        { "steps of searching properties", wideChildren (16), wideChildren (17), ValueTreeFile::smallFile },
    };

    for (const auto& c : cases)
    {
        writeBytes (target(), c.atTheBound);
        // The checks run under the case's own bounds, not a default.
        EXPECT_EQ (ValueTreeFile::read (target(), "Samples", c.bounds).status, Status::read) << c.what;
        EXPECT_TRUE (ValueTreeFile::isWellFormed (c.atTheBound.getData(), c.atTheBound.getSize(), c.bounds)) << c.what;

        writeBytes (target(), c.beyond);
        EXPECT_EQ (ValueTreeFile::read (target(), "Samples", c.bounds).status, Status::unreadable) << c.what;
    }
}

TEST_F (BinaryTreeFile, TheLargestLibraryTheScanMakesReadsWithinTheCategoryBound)
{
    // A hundred thousand samples, each entry as the folder scan makes it, with long paths.
    juce::ValueTree samples ("Samples");
    // A hundred thousand entries of fourteen properties each, with long paths, must fit the
    // library category bounds.
    samples.setProperty ("UID", 110000, nullptr);

    for (int i = 0; i < 100000; ++i)
    {
        const auto path = "/home/someone with a long name/Music/Sample Packs/Vendor " + juce::String (i % 50)
                          + "/Drums and Percussion/One Shots/Kick Drum Number " + juce::String (i) + ".wav";
        juce::ValueTree entry ("Sample");

        for (const auto* key : { "title", "filename", "name" })
            entry.setProperty (key, "Kick Drum Number " + juce::String (i), nullptr);

        for (const auto* key : { "path", "source", "originalFile" })
            entry.setProperty (key, path, nullptr);

        entry.setProperty ("artist", "One Shots", nullptr);
        entry.setProperty ("album", "unknown", nullptr);
        entry.setProperty ("genre", "Drums", nullptr);
        entry.setProperty ("length", 1.25, nullptr);
        entry.setProperty ("duration", 1.25, nullptr);
        entry.setProperty ("UID", 10000 + i, nullptr);
        samples.appendChild (entry, nullptr);
    }

    ASSERT_TRUE (ValueTreeFile::write (target(), samples, ValueTreeFile::libraryCategory, ValueTreeFile::Excess::refuse));
    const auto contents = ValueTreeFile::read (target(), "Samples", ValueTreeFile::libraryCategory);
    ASSERT_EQ (contents.status, Status::read) << target().getSize() << " bytes";
    EXPECT_EQ (contents.tree.getNumChildren(), 100000);
}

TEST_F (BinaryTreeFile, AnUnreadableOwnFileIsKeptAsideUnderAFreeNameAndThenCountsAsMissing)
{
    juce::Random random (5);
    // The seed keeps the 500 bytes the same on every run.
    const auto garbage = randomBytes (random, 500);
    const auto earlier = target().getSiblingFile ("Samples" + juce::String (UnreadFile::suffix));
    // An earlier kept-aside file already holds the plain suffix name, so the new one must take
    // another name.
    writeBytes (earlier, juce::MemoryBlock ("earlier", 7));
    writeBytes (target(), garbage);

    markNotices();
    const auto contents = ValueTreeFile::readOrKeepAside (target(), "Samples", ValueTreeFile::libraryCategory, "Kept as ");
    // After being kept aside the file counts as missing, so the caller may write a fresh one.
    EXPECT_EQ (contents.status, Status::missing);
    EXPECT_TRUE (contents.mayBeReplaced());
    EXPECT_FALSE (target().exists());
    ASSERT_TRUE (contents.keptAside.existsAsFile());
    EXPECT_NE (contents.keptAside, earlier) << "a file kept aside before is never replaced";
    EXPECT_TRUE (contents.keptAside.getFileName().startsWith (earlier.getFileName()));
    EXPECT_EQ (earlier.loadFileAsString(), "earlier");

    juce::MemoryBlock kept;
    contents.keptAside.loadFileAsData (kept);
    EXPECT_TRUE (kept == garbage);
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
    // The notice is the given prefix followed by the name the file was kept under.
    EXPECT_EQ (noticesShownSinceMark(), juce::StringArray ("Kept as " + contents.keptAside.getFileName()));
    markNotices();

    // What reads, is empty or is missing stays where it is.
    for (const auto& bytes : { treeBytes (richTree()), juce::MemoryBlock() })
    {
        writeBytes (target(), bytes);
        const auto again = ValueTreeFile::readOrKeepAside (target(), "Samples", ValueTreeFile::libraryCategory, "Kept as ");
        // A file that reads, or is empty, is not moved, and no kept-aside file is reported.
        EXPECT_NE (again.status, Status::unreadable);
        EXPECT_EQ (again.keptAside, juce::File());
        EXPECT_TRUE (target().existsAsFile());
    }

    // Where it cannot be moved, it stays unreadable in its place, never to be written over.
    writeBytes (target(), garbage);
    // With the folder read-only, the file cannot be renamed. The read runs as an ordinary user
    // while `OrdinaryFileSystemUser` is in scope.
    libraryFolder.setReadOnly (true);

    {
        const OrdinaryFileSystemUser user;
        const auto stuck = ValueTreeFile::readOrKeepAside (target(), "Samples", ValueTreeFile::libraryCategory, "Kept as ");
        // The file stays unreadable and may not be replaced, so garbage is never written over.
        EXPECT_EQ (stuck.status, Status::unreadable);
        EXPECT_FALSE (stuck.mayBeReplaced());
        EXPECT_EQ (stuck.keptAside, juce::File());
    }

    libraryFolder.setReadOnly (false);
    EXPECT_TRUE (target().existsAsFile());
    pumpMessagesFor (50);
    EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << "nothing kept aside, nothing told: " << noticesShownSinceMark().joinIntoString (" | ");
}

TEST_F (BinaryTreeFile, WhatIsWrittenAlwaysReadsBackWithinTheBoundsItIsReadWith)
{
    // Each of these bounds is tight in only one dimension and generous in the other.
    constexpr ValueTreeFile::Bounds fewBytes { 4096, 1 << 20 };
    constexpr ValueTreeFile::Bounds fewEntries { 1 << 20, 100 };

    // n children, each holding a text of a hundred letters: 111 bytes each.
    const auto longTexts = [] (int n) {
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < n; ++i)
            tree.appendChild (juce::ValueTree ("e").setProperty ("v", juce::String::repeatedString ("x", 100), nullptr), nullptr);

        return tree;
    };

    // n properties on the root, each name different.
    const auto properties = [] (int n) {
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < n; ++i)
            tree.setProperty ("p" + juce::String (i), i, nullptr);

        return tree;
    };

    const auto arrayOf = [] (int n) {
        juce::Array<juce::var> elements;
        elements.insertMultiple (0, 1, n);
        return juce::ValueTree ("Samples").setProperty ("list", elements, nullptr);
    };

    const auto names = [] (int n) {
        juce::ValueTree tree ("Samples");

        for (int i = 0; i < n; ++i)
            tree.appendChild (juce::ValueTree ("t" + juce::String (i)), nullptr);

        return tree;
    };

    // n children of four thousand properties each, named alike; copies of one child, as
    // setting each property is linear in those already set.
    const auto wideChildren = [] (int n) {
        juce::ValueTree tree ("Samples"), child ("c");

        for (int i = 0; i < 4096; ++i)
            child.setProperty ("p" + juce::String (i), i, nullptr);

        for (int c = 0; c < n; ++c)
            tree.appendChild (child.createCopy(), nullptr);

        return tree;
    };

    // A chain of n trees, each the only child of the one above.
    const auto nested = [] (int n) {
        juce::ValueTree tree ("Samples");
        auto deepest = tree;

        for (int i = 0; i < n; ++i)
        {
            juce::ValueTree child ("d");
            deepest.appendChild (child, nullptr);
            deepest = child;
        }

        return tree;
    };

    struct Case
    {
        const char* what;
        std::function<juce::ValueTree (int)> tree;
        int atTheBound, farPast;
        ValueTreeFile::Bounds bounds;
    };

    // Each case is checked at its bound, one past it, and far past it. Bytes: 36 children of 111
    // bytes take 3996, leaving room under 4096 for the root, while 37 take 4107. Names: `maxNames
    // - 1` children plus the root's type make `maxNames` names.
    const Case cases[] {
        { "bytes", longTexts, 36, 400, fewBytes },
        { "entries as properties", properties, 99, 1000, fewEntries },
        { "entries as array elements", arrayOf, 98, 1000, fewEntries },
        { "names", names, ValueTreeFile::maxNames - 1, 2 * ValueTreeFile::maxNames, ValueTreeFile::smallFile },
        { "steps of searching properties", wideChildren, 16, 32, ValueTreeFile::smallFile },
        { "depth", nested, ValueTreeFile::maximumDepth, 4 * ValueTreeFile::maximumDepth, ValueTreeFile::smallFile },
    };

    // A different tree is written before every attempt, so it shows whether a refused write left
    // the file alone.
    const auto older = juce::ValueTree ("Samples").setProperty ("older", true, nullptr);

    for (const auto& c : cases)
    {
        for (const auto n : { c.atTheBound, c.atTheBound + 1, c.farPast })
        {
            const auto tree = c.tree (n);

            for (const auto excess : { ValueTreeFile::Excess::leaveOut, ValueTreeFile::Excess::refuse })
            {
                const auto what = juce::String (c.what) + " " + juce::String (n) + (excess == ValueTreeFile::Excess::refuse ? " refused" : " left out");
                ASSERT_TRUE (ValueTreeFile::write (target(), older, c.bounds, excess));

                markNotices();
                const auto written = ValueTreeFile::write (target(), tree, c.bounds, excess);
                const auto contents = ValueTreeFile::read (target(), "Samples", c.bounds);
                // Whatever the policy or size, the file on disk must still read within the same
                // bounds.
                ASSERT_EQ (contents.status, Status::read) << what << ": written, then refused";

                // A tree at its bound is written whole under both policies, and no notice is
                // shown.
                if (n == c.atTheBound)
                {
                    EXPECT_TRUE (written) << what;
                    EXPECT_TRUE (contents.tree.isEquivalentTo (tree)) << what << ": whole";
                    pumpMessagesFor (20);
                    EXPECT_TRUE (noticesShownSinceMark().isEmpty()) << what << ": " << noticesShownSinceMark().joinIntoString (" | ");
                }
                else if (excess == ValueTreeFile::Excess::refuse)
                {
                    EXPECT_FALSE (written) << what;
                    EXPECT_TRUE (contents.tree.isEquivalentTo (older)) << what << ": the older file stays";
                }
                else
                {
                    // Under `leaveOut` the write succeeds but the tree is cut. The older tree is
                    // gone, and one notice names the file.
                    EXPECT_TRUE (written) << what;
                    EXPECT_FALSE (contents.tree.hasProperty ("older")) << what;
                    EXPECT_FALSE (contents.tree.isEquivalentTo (tree)) << what << ": what did not fit is left out";
                    EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); })) << what;
                    pumpMessagesFor (20);
                    EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (ValueTreeFile::leftOutNotice + target().getFileName())) << what;
                }
            }
        }
    }

    // Notices left open by the leave-out cases are closed, so later tests start with none.
    closeNoticesOnDesktop();
}

TEST_F (BinaryTreeFile, AFileSavedInPartAgainAndAgainIsToldOnceUntilItFitsWholeAgain)
{
    // As the user data is saved at every change: what keeps not fitting is told once, not at
    // every save; once the file fitted whole, not fitting again is news.
    constexpr ValueTreeFile::Bounds fewEntries { 1 << 20, 100 };
    juce::ValueTree tooMany ("Samples"), fits ("Samples");

    for (int i = 0; i < 200; ++i)
        tooMany.setProperty ("p" + juce::String (i), i, nullptr);

    fits.setProperty ("p", 1, nullptr);

    const auto leftOutTold = [this, fewEntries] (int saves, const juce::ValueTree& tree) {
        markNotices();

        for (int i = 0; i < saves; ++i)
            EXPECT_TRUE (ValueTreeFile::write (target(), tree, fewEntries, ValueTreeFile::Excess::leaveOut));

        pumpMessagesFor (50);
        return noticesShownSinceMark().size();
    };

    // Three saves that do not fit give one notice; two more give none. A save that fits resets
    // this, so the next save that does not fit is reported again.
    EXPECT_EQ (leftOutTold (3, tooMany), 1);
    EXPECT_EQ (leftOutTold (2, tooMany), 0) << "still not fitting: told already";
    EXPECT_EQ (leftOutTold (1, fits), 0);
    EXPECT_EQ (leftOutTold (2, tooMany), 1) << "not fitting again after a whole save";
    closeNoticesOnDesktop();
}

TEST_F (BinaryTreeFile, AListPastItsBoundKeepsWholeEntriesThePreferredFirstAndTellsHowManyWereLeftOut)
{
    // Twenty entries of twelve properties each, every other one preferred; twelve fit.
    juce::ValueTree list ("Samples");
    // The root's `UID` must survive on its own when entries are left out.
    list.setProperty ("UID", 10020, nullptr);

    for (int i = 0; i < 20; ++i)
    {
        juce::ValueTree entry ("Sample");
        entry.setProperty ("preferred", i % 2 == 0, nullptr);

        for (int p = 0; p < 11; ++p)
            entry.setProperty ("p" + juce::String (p), "entry " + juce::String (i) + " property " + juce::String (p), nullptr);

        list.appendChild (entry, nullptr);
    }

    const auto entryBytes = (juce::int64) treeBytes (list.getChild (19)).getSize(); // the longest
    const auto rootBytes = (juce::int64) treeBytes (juce::ValueTree ("Samples").setProperty ("UID", 10020, nullptr)).getSize();

    struct Case
    {
        const char* what;
        ValueTreeFile::Bounds bounds;
    };

    // Entry bound: each entry is one tree plus twelve properties, 13 entries. Twelve entries take
    // 156; with the root and `UID` that is 158, and the 6 spare is less than one more entry, so
    // exactly twelve fit.
    const Case cases[] {
        { "entries", { 1 << 20, 2 + 12 * 13 + 6 } },
        // Each count in the copy may take its longest form.
        { "bytes", { rootBytes + 12 * (entryBytes + 8) + 16, 1 << 20 } },
    };

    const auto isPreferred = [] (const juce::ValueTree& entry) { return (bool) entry["preferred"]; };

    for (const auto& c : cases)
    {
        // Written whole first: a file written in part is told only once until then.
        ASSERT_TRUE (ValueTreeFile::write (target(), juce::ValueTree ("Samples"), c.bounds, ValueTreeFile::Excess::refuse));
        markNotices();
        // `leaveOutEntries` drops whole children. Those for which `isPreferred` is true are kept
        // first.
        ASSERT_TRUE (ValueTreeFile::write (target(), list, c.bounds, ValueTreeFile::Excess::leaveOutEntries, isPreferred)) << c.what;
        const auto contents = ValueTreeFile::read (target(), "Samples", c.bounds);
        ASSERT_EQ (contents.status, Status::read) << c.what;
        EXPECT_EQ ((int) contents.tree["UID"], 10020) << c.what;

        juce::StringArray kept;

        for (const auto& entry : contents.tree)
        {
            // Each kept entry is found in the original list by its `p0` text, which is unique to
            // that entry.
            const auto index = list.indexOf (list.getChildWithProperty ("p0", entry["p0"]));
            kept.add (juce::String (index));
            EXPECT_TRUE (index >= 0 && entry.isEquivalentTo (list.getChild (index))) << c.what << ": entry " << index << " whole";
        }

        // The ten preferred ones, then the first two others, in the order of the list.
        EXPECT_EQ (kept.joinIntoString (" "), "0 1 2 3 4 6 8 10 12 14 16 18") << c.what;
        EXPECT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); })) << c.what;
        pumpMessagesFor (20);
        EXPECT_EQ (noticesShownSinceMark().joinIntoString (" | "), ValueTreeFile::leftOutEntriesNotice (target(), 8)) << c.what;
    }

    closeNoticesOnDesktop();
}
