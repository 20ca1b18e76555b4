#include "platform/ListedFileName.h"
#include "support/FolderByBytesTest.h"

namespace
{
    class ListedFileNameTest : public FolderByBytesTest
    {
    protected:
        ListedFileNameTest() : FolderByBytesTest ("listed names") {}

        /** The files' paths, sorted, in one text that a failure prints. */
        static juce::String pathsOf (const juce::Array<juce::File>& files)
        {
            juce::StringArray paths;

            for (const auto& file : files)
                paths.add (file.getFullPathName());

            paths.sort (false);
            return paths.joinIntoString ("\n");
        }
    };
} // namespace

// The framework lists a name whose bytes are not UTF-8 by the text of a name that truly holds
// U+FFFD: beside such a twin, the twin is listed once and the other told by its folder.
TEST_F (ListedFileNameTest, ANameNotUtf8BesideItsTextTwinIsToldAndTheTwinListedOnce)
{
    for (const auto& name : namesThatAreNotUtf8 (".fx"))
    {
        const auto folder = root.getChildFile (juce::String (root.getNumberOfChildFiles (juce::File::findDirectories)));
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.getChildFile ("Good.fx").replaceWithText ("good"));
        ASSERT_TRUE (writeFileNamedByBytes (folder, textTwinOf (name), juce::MemoryBlock ("twin", 4)));
        ASSERT_TRUE (writeFileNamedByBytes (folder, name, juce::MemoryBlock ("bytes", 5)));

        const auto listed = folder.findChildFiles (juce::File::findFiles, false, "*.fx", juce::File::FollowSymlinks::no);
        ASSERT_EQ (listed.size(), 3);

        juce::Array<juce::File> told;
        const auto twin = folder.getChildFile (juce::String::fromUTF8 (textTwinOf (name).c_str()));
        EXPECT_EQ (pathsOf (ListedFileName::reachable (listed, &told)), pathsOf ({ folder.getChildFile ("Good.fx"), twin }));
        EXPECT_EQ (pathsOf (told), folder.getFullPathName());
    }

    // A twin alone is listed, and nothing told.
    const auto alone = root.getChildFile ("alone");
    ASSERT_TRUE (alone.createDirectory());
    ASSERT_TRUE (writeFileNamedByBytes (alone, textTwinOf (namesThatAreNotUtf8 (".fx").front()), juce::MemoryBlock ("twin", 4)));
    juce::Array<juce::File> told;
    EXPECT_EQ (ListedFileName::reachable (alone.findChildFiles (juce::File::findFiles, false, "*.fx"), &told).size(), 1);
    EXPECT_TRUE (told.isEmpty());
}

// A folder's twin, a folder or a file named by bytes that are not UTF-8, is entered by the
// framework as the folder itself: what the folder holds is listed once, and the twin told by
// the folder that holds it.
TEST_F (ListedFileNameTest, AFolderTheFrameworkEntersTwiceThroughItsTwinIsListedOnceAndToldByItsParent)
{
    for (const auto twinIsFolder : { true, false })
    {
        const auto name = std::string ("Pack \x80");
        const auto folder = root.getChildFile (twinIsFolder ? "folder twin" : "file twin");
        const auto pack = folder.getChildFile (juce::String::fromUTF8 (textTwinOf (name).c_str()));
        ASSERT_TRUE (pack.createDirectory());
        ASSERT_TRUE (pack.getChildFile ("Bass.fx").replaceWithText ("bass"));
        ASSERT_TRUE (twinIsFolder ? makeFolderNamedByBytes (folder, name) : writeFileNamedByBytes (folder, name, juce::MemoryBlock ("x", 1)));

        juce::Array<juce::File> told;
        const auto listed = ListedFileName::reachable (folder.findChildFiles (juce::File::findFiles, true, "*.fx", juce::File::FollowSymlinks::no), &told);
        EXPECT_EQ (pathsOf (listed), pack.getChildFile ("Bass.fx").getFullPathName());
        EXPECT_EQ (pathsOf (told), folder.getFullPathName());
    }
}
