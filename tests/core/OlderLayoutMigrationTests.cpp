#include "core/HostStateTesting.h"
#include "core/OlderLayoutMigration.h"

#include <sys/stat.h>
#include <sys/time.h>

namespace
{
    constexpr const char* processorName = "VW Padmira";

    juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    void writeText (const juce::File& file, const juce::String& text, juce::Time modified)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));

        // JUCE will not set the time 0, which stands for a time that cannot be read.
        if (modified == juce::Time (0))
        {
            const timeval epoch[2] {};
            ASSERT_EQ (utimes (file.getFullPathName().toRawUTF8(), epoch), 0);
        }
        else
        {
            ASSERT_TRUE (file.setLastModificationTime (modified));
        }
    }

    bool makeLink (const juce::File& link, const juce::File& target)
    {
        link.getParentDirectory().createDirectory();
        return target.createSymbolicLink (link, true);
    }
}

/** An older all-users layout and the user's own, both in the test's HOME. */
class OlderLayoutMigrationTest : public HostStateTest
{
protected:
    juce::File oldBase = home().getChildFile ("common").getChildFile ("Varnwell Software");
    juce::File oldPresets = oldBase.getChildFile ("Presets").getChildFile (processorName);
    juce::File oldDownloads = oldBase.getChildFile ("Downloads");
    juce::File userBase = home().getChildFile ("user");
    juce::File userPresetsRoot = userBase.getChildFile ("Presets");
    juce::File userPresets = userPresetsRoot.getChildFile (processorName);
    juce::File userDownloads = userBase.getChildFile ("Downloads");
    juce::File outside = home().getChildFile ("private");

    int migrate() { return OlderLayoutMigration::run (processorName, oldBase, userPresetsRoot, userDownloads); }

    void TearDown() override
    {
        home().getChildFile ("common").deleteRecursively();
        userBase.deleteRecursively();
        outside.deleteRecursively();
        HostStateTest::TearDown();
    }
};

//==============================================================================
TEST_F (OlderLayoutMigrationTest, CopiesWhatIsMissingEmptyOrOlderAndLeavesTheUsersNewerFiles)
{
    const auto now = juce::Time::getCurrentTime();
    const auto earlier = now - juce::RelativeTime::hours (2), later = now - juce::RelativeTime::hours (1);

    struct Case
    {
        const char* what;
        juce::File old, user;
        const char* oldText;
        juce::Time oldTime;
        const char* userText; // nullptr: the user has no such file
        juce::Time userTime;
        bool copied;
    };

    const Case cases[] {
        { "missing preset", oldPresets.getChildFile ("Missing.fx"), userPresets.getChildFile ("Missing.fx"), "old", earlier, nullptr, {}, true },
        { "newer in the user's layout", oldPresets.getChildFile ("Newer.fx"), userPresets.getChildFile ("Newer.fx"), "old", earlier, "mine", later, false },
        { "older in the user's layout", oldPresets.getChildFile ("Older.fx"), userPresets.getChildFile ("Older.fx"), "old", later, "mine", earlier, true },
        { "empty in the user's layout", oldPresets.getChildFile ("Empty.fx"), userPresets.getChildFile ("Empty.fx"), "old", earlier, "", later, true },
        { "nested download", oldDownloads.getChildFile ("media").getChildFile ("kits").getChildFile ("Kick.wav"), userDownloads.getChildFile ("media").getChildFile ("kits").getChildFile ("Kick.wav"), "old", earlier, nullptr, {}, true },
        { "hidden file", oldDownloads.getChildFile (".index"), userDownloads.getChildFile (".index"), "old", earlier, nullptr, {}, true },
        { "an empty old file over the user's", oldPresets.getChildFile ("Blank.fx"), userPresets.getChildFile ("Blank.fx"), "", later, "mine", earlier, false },
        { "the user's time unknown", oldPresets.getChildFile ("Timeless.fx"), userPresets.getChildFile ("Timeless.fx"), "old", later, "mine", juce::Time (0), false },
    };

    for (const auto& c : cases)
    {
        writeText (c.old, c.oldText, c.oldTime);

        if (c.userText != nullptr)
            writeText (c.user, c.userText, c.userTime);
    }

    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1);
    migrate();

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.user.existsAsFile()) << c.what;
        EXPECT_EQ (c.user.loadFileAsString(), c.copied ? c.oldText : c.userText) << c.what;

        // A copy carries the time it was made.
        if (c.copied)
        {
            EXPECT_GE (c.user.getLastModificationTime(), before) << c.what;
        }
    }

    // Nothing is left behind beside the copies, and a second run has nothing to do.
    EXPECT_EQ (userPresets.getNumberOfChildFiles (juce::File::findFiles), 6);
    EXPECT_EQ (migrate(), 0);
}

TEST_F (OlderLayoutMigrationTest, WithoutAnOlderLayoutNothingIsCopiedButTheUsersFoldersExist)
{
    EXPECT_EQ (migrate(), 0);
    EXPECT_TRUE (userPresets.isDirectory());
    EXPECT_TRUE (userDownloads.isDirectory());
    EXPECT_FALSE (oldBase.exists());
}

/** Anyone can write into the all-users layout: a link there may point at another user's files or
    at a device, and a file there may be a pipe that never ends.
*/
TEST_F (OlderLayoutMigrationTest, FollowsNoLinkAndCopiesOnlyPlainFiles)
{
    writeText (outside.getChildFile ("secret.txt"), "secret", juce::Time::getCurrentTime());
    writeText (outside.getChildFile ("folder").getChildFile ("Inner.fx"), "inner", juce::Time::getCurrentTime());
    writeText (oldPresets.getChildFile ("Real.fx"), "real", juce::Time::getCurrentTime());

    ASSERT_TRUE (makeLink (oldPresets.getChildFile ("Linked.fx"), outside.getChildFile ("secret.txt")));
    ASSERT_TRUE (makeLink (oldPresets.getChildFile ("LinkedFolder"), outside.getChildFile ("folder")));
    ASSERT_TRUE (makeLink (oldDownloads, outside));
    ASSERT_EQ (mkfifo (oldPresets.getChildFile ("Pipe.fx").getFullPathName().toRawUTF8(), 0666), 0);

    // A link in the user's own layout stays as the user made it.
    writeText (userPresets.getChildFile ("Mine.fx"), "mine", juce::Time (0) + juce::RelativeTime::days (1));
    writeText (oldPresets.getChildFile ("Mine.fx"), "old", juce::Time::getCurrentTime());
    ASSERT_TRUE (makeLink (userPresets.getChildFile ("MyLink.fx"), userPresets.getChildFile ("Mine.fx")));
    writeText (oldPresets.getChildFile ("MyLink.fx"), "old", juce::Time::getCurrentTime());

    EXPECT_EQ (migrate(), 2);

    EXPECT_EQ (userPresets.getChildFile ("Real.fx").loadFileAsString(), "real");
    EXPECT_EQ (userPresets.getChildFile ("Mine.fx").loadFileAsString(), "old");
    EXPECT_TRUE (userPresets.getChildFile ("MyLink.fx").isSymbolicLink());

    for (const auto* name : { "Linked.fx", "LinkedFolder", "Pipe.fx" })
        EXPECT_FALSE (userPresets.getChildFile (name).exists()) << name;

    EXPECT_FALSE (userDownloads.getChildFile ("secret.txt").exists());
    EXPECT_EQ (userDownloads.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A linked preset folder is not walked at all.
    userPresets.deleteRecursively();
    oldBase.getChildFile ("Presets").deleteRecursively();
    ASSERT_TRUE (makeLink (oldBase.getChildFile ("Presets"), outside));
    writeText (outside.getChildFile (processorName).getChildFile ("Through.fx"), "through", juce::Time::getCurrentTime());
    EXPECT_EQ (migrate(), 0);
    EXPECT_FALSE (userPresets.getChildFile ("Through.fx").exists());
}

//==============================================================================
/** Through the processor: the first host state or MIDI-map read migrates, once per processor. */
TEST_F (HostStateTest, EachProcessorMigratesOnceAtItsFirstStateOrMidiMapRead)
{
    const auto ownPresets = presetsFolder.getChildFile (MySharedData::productDisplayName);
    const juce::MemoryBlock noState ("x", 1);

    {
        StatefulInstrument processor;
        EXPECT_FALSE (ownPresets.exists());

        processor.setStateInformation (noState.getData(), (int) noState.getSize());
        EXPECT_TRUE (ownPresets.isDirectory());
        EXPECT_TRUE (downloadsFolder.isDirectory());

        ownPresets.deleteRecursively();
        processor.prepareToPlay (44100.0, 512);
        processor.setStateInformation (noState.getData(), (int) noState.getSize());
        EXPECT_FALSE (ownPresets.exists());
    }

    StatefulInstrument next;
    next.prepareToPlay (44100.0, 512);
    EXPECT_TRUE (ownPresets.isDirectory());
}
