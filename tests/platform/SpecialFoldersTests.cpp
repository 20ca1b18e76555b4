#include "core/FileReplacement.h"
#include "platform/FolderMaker.h"
#include "platform/SpecialFolders.h"
#include "support/FolderByBytesTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
    /** HOME set to bytes for the test's span, and set back after it. */
    class HomeByBytes
    {
    public:
        explicit HomeByBytes (const std::string& home) : before (std::getenv ("HOME"))
        {
            ::setenv ("HOME", home.c_str(), 1);
        }

        ~HomeByBytes() { ::setenv ("HOME", before.c_str(), 1); }

    private:
        const std::string before;
    };

    class SpecialFoldersTest : public FolderByBytesTest
    {
    protected:
        SpecialFoldersTest() : FolderByBytesTest ("padmira-homes") {}

        const std::string rootPath = root.getFullPathName().toStdString();
    };
} // namespace

// The framework's text of a home folder's bytes that are not UTF-8 names another place: every
// folder and file the program makes below its folders would make a second tree there.
TEST_F (SpecialFoldersTest, WithAHomeWhoseNameIsNotUtf8NoFolderOrFileIsMadeBelowTheUsersFolders)
{
    for (const auto& name : namesThatAreNotUtf8 (""))
    {
        ASSERT_TRUE (makeFolderNamedByBytes (root, name));
        const HomeByBytes home (rootPath + "/" + name);

        const auto settings = SpecialFolders::roamingApplicationData().getChildFile ("Varnwell Software/Settings");
        const auto desktop = SpecialFolders::desktop();

        EXPECT_FALSE (SpecialFolders::userFoldersAreReachable());
        EXPECT_TRUE (settings.isAChildOf (SpecialFolders::unreachableFolder()));
        EXPECT_TRUE (desktop.isAChildOf (SpecialFolders::unreachableFolder()));
        EXPECT_FALSE (FolderMaker::make (settings));
        EXPECT_FALSE (replaceFileText (settings.getChildFile ("Padmira.settings"), "settings"));
        EXPECT_FALSE (desktop.getChildFile ("export/pack.zip").create().wasOk());
        EXPECT_FALSE (desktop.getChildFile ("report").createDirectory().wasOk());

        EXPECT_EQ (namesInFolderAsBytes (rootPath), std::set<std::string> { name }) << "a folder was made beside the home folder";
        EXPECT_TRUE (namesInFolderAsBytes (rootPath + "/" + name).empty());
        deleteFolderByBytes (root);
        ASSERT_TRUE (root.createDirectory());
    }
}

// A home folder whose name truly holds U+FFFD, or any other UTF-8 name, is the user's.
TEST_F (SpecialFoldersTest, AHomeWhoseNameIsUtf8HoldsTheUsersFoldersWhateverItHolds)
{
    for (const auto* name : { "home", "ho\xef\xbf\xbdme", "h\xc3\xb6me 'quoted' \xf0\x9f\x8e\xb9" })
    {
        const auto folder = root.getChildFile (juce::String::fromUTF8 (name));
        ASSERT_TRUE (folder.createDirectory());
        const HomeByBytes home (folder.getFullPathName().toStdString());

        const auto settings = SpecialFolders::roamingApplicationData().getChildFile ("Varnwell Software/Settings");
        EXPECT_TRUE (SpecialFolders::userFoldersAreReachable()) << name;
        EXPECT_TRUE (settings.isAChildOf (folder)) << name;
        EXPECT_TRUE (SpecialFolders::desktop().isAChildOf (folder)) << name;
        EXPECT_TRUE (FolderMaker::make (settings)) << name;
        EXPECT_TRUE (replaceFileText (settings.getChildFile ("Padmira.settings"), "settings")) << name;
        EXPECT_EQ (settings.getChildFile ("Padmira.settings").loadFileAsString(), "settings") << name;
    }
}
