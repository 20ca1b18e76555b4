#include "core/FolderLayout.h"
#include "core/ValueTreeFile.h"
#include "support/UserFolders.h"

#include <gtest/gtest.h>

namespace
{
    using Status = ValueTreeFile::Status;

    /** A tree with every kind of value the system stores. */
    juce::ValueTree richTree()
    {
        juce::MemoryBlock blob ("\x00\x01\xff binary", 10);
        juce::Array<juce::var> inner { 1, "two", 3.5 };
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
        root.setProperty ("nothing", juce::var(), nullptr);

        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree sample ("Sample");
            sample.setProperty ("UID", 10000 + i, nullptr);
            sample.appendChild (juce::ValueTree ("asset").setProperty ("path", "/x/" + juce::String (i), nullptr), nullptr);
            root.appendChild (sample, nullptr);
        }

        return root;
    }

    const juce::File target() { return libraryFolder.getChildFile ("Samples"); }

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

    juce::MemoryBlock text (const char* s) { return { s, std::strlen (s) + 1 }; }
    juce::MemoryBlock number (int value) { return withCompressedInt ({}, value); }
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
    ASSERT_TRUE (ValueTreeFile::write (target(), tree));

    const auto contents = ValueTreeFile::read (target(), "Samples");
    ASSERT_EQ (contents.status, Status::read);
    EXPECT_TRUE (contents.tree.isEquivalentTo (tree)) << contents.tree.toXmlString();
    EXPECT_EQ (libraryFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (libraryFolder.getNumberOfChildFiles (juce::File::findFiles, "*_temp*"), 0) << "no temporary file left";
}

TEST_F (BinaryTreeFile, StatusTellsWhatWasOnDisk)
{
    libraryFolder.getChildFile ("folder").createDirectory();
    writeBytes (libraryFolder.getChildFile ("zero"), {});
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
        EXPECT_EQ (contents.mayBeReplaced(), status != Status::unreadable) << name;
    }
}

TEST_F (BinaryTreeFile, HostileCountsAndSizesAreRefusedWithoutAllocatingOrLooping)
{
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

    for (auto& [name, bytes] : cases)
    {
        EXPECT_FALSE (ValueTreeFile::isWellFormed (bytes.getData(), bytes.getSize())) << name;
        writeBytes (target(), bytes);
        EXPECT_EQ (ValueTreeFile::read (target()).status, Status::unreadable) << name;
    }

    juce::MemoryBlock deep;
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
    EXPECT_EQ (treeBytes (contents.tree), bytes);
}

TEST_F (BinaryTreeFile, RandomTruncatedAndMutatedFilesNeverCrashTheReader)
{
    juce::Random random (20240611);
    const auto valid = treeBytes (richTree());
    int readCount = 0;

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

        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            mutated[(size_t) random.nextInt ((int) mutated.getSize())] = (char) random.nextInt (256);

        check (mutated);
    }

    EXPECT_GT (readCount, 0) << "some mutations only change values and still read";
}

TEST_F (BinaryTreeFile, FailedWriteLeavesTheOldFileAndReportsFailure)
{
    ASSERT_TRUE (ValueTreeFile::write (target(), richTree()));
    const auto before = target().loadFileAsString();

    EXPECT_FALSE (ValueTreeFile::write (libraryFolder, richTree())) << "a folder is not replaced";
    EXPECT_TRUE (libraryFolder.isDirectory());

    const auto blocked = libraryFolder.getChildFile ("Samples").getChildFile ("child");
    EXPECT_FALSE (ValueTreeFile::write (blocked, richTree())) << "its parent is a file";
    EXPECT_EQ (target().loadFileAsString(), before);
}
