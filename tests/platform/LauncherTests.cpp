#include "platform/Launcher.h"
#include "support/MessagePump.h"
#include "support/StandInOpener.h"

#include <gtest/gtest.h>

namespace
{
    juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    /** Names that a shell would turn into commands, each of which would create "pwned". */
    const juce::StringArray hostileNames {
        "Setup$(touch${IFS}pwned).exe",
        "Setup`touch pwned`.exe",
        "Setup\";touch pwned;\".exe",
        "Setup';touch pwned;'.exe",
        "Setup && touch pwned.exe",
        "Setup | touch pwned.exe",
        "Setup\ntouch pwned\n.exe",
    };

    /** The system's launcher runs in a folder of its own, where a command would leave "pwned". */
    class SystemLauncher : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (home().getFileName().startsWith ("padmira-home.")) << "run the tests through tests/support/run-test";
            ASSERT_EQ (Launcher::install (nullptr), nullptr) << "the system's launcher is current";
            work.createDirectory();
            previousFolder = juce::File::getCurrentWorkingDirectory();
            ASSERT_TRUE (work.setAsCurrentWorkingDirectory());
        }

        void TearDown() override
        {
            previousFolder.setAsCurrentWorkingDirectory();
            work.deleteRecursively();
        }

        /** Waits until the opener has run (or the bound has passed): an opener started without
            waiting for it may still be on its way. */
        bool openerRan (const StandInOpener& opener) { return pumpMessagesUntil ([&] { return opener.hasRun(); }, 5000); }

        /** Whether a name ran as a command; forgets it, so that each name is judged alone. */
        static bool commandRan()
        {
            const auto left = home().findChildFiles (juce::File::findFiles, true, "pwned*");

            for (const auto& f : left)
                f.deleteFile();

            return ! left.isEmpty();
        }

        juce::File work = home().getChildFile ("launcher-work");
        juce::File previousFolder;
    };
} // namespace

TEST_F (SystemLauncher, ADocumentReachesTheOpenerAsOneArgumentAndNoShellRunsItsName)
{
    for (const auto& name : hostileNames)
    {
        const StandInOpener opener;
        const auto document = work.getChildFile (name);
        ASSERT_TRUE (document.replaceWithText ("installer")) << name;

        Launcher::current().openDocument (document);
        ASSERT_TRUE (openerRan (opener)) << name;

        EXPECT_EQ (opener.arguments().joinIntoString ("\n"), "[" + document.getFullPathName() + "]") << name;
        EXPECT_FALSE (commandRan()) << name;
        document.deleteFile();
    }
}

TEST_F (SystemLauncher, OnlyWebAddressesReachTheBrowserEachAsOneArgument)
{
    for (const auto& name : hostileNames)
    {
        const StandInOpener opener;
        const juce::URL page ("https://site.example/products/" + name);

        Launcher::current().openInBrowser (page);
        ASSERT_TRUE (openerRan (opener)) << name;

        EXPECT_EQ (opener.arguments().joinIntoString ("\n"), "[" + page.toString (true) + "]") << name;
        EXPECT_FALSE (commandRan()) << name;
    }

    const StandInOpener opener;

    for (const auto* address : { "file:///etc/passwd", "javascript:alert(1)", "ftp://site.example/x.exe", "-h", "--help",
                                 "mailto:someone@site.example", "smb://site.example/share", "https://" })
        EXPECT_FALSE (Launcher::current().openInBrowser (juce::URL (address))) << address;

    pumpMessagesFor (300);
    EXPECT_FALSE (opener.hasRun()) << opener.arguments().joinIntoString (" ");
}

TEST_F (SystemLauncher, TheOpenersOwnOutcomeIsTheAnswer)
{
    const auto document = work.getChildFile ("Tool Setup.exe");
    ASSERT_TRUE (document.replaceWithText ("installer"));

    // xdg-open: 0 opened; 1 bad arguments; 2 no such file; 3 no tool to open it; 4 the tool failed.
    for (const auto status : { 0, 1, 2, 3, 4 })
    {
        const StandInOpener opener (status);

        EXPECT_EQ (Launcher::current().openDocument (document), status == 0) << status;
        EXPECT_EQ (Launcher::current().openInBrowser (juce::URL ("https://site.example/products/Tool")), status == 0) << status;
        EXPECT_EQ (opener.arguments().size(), 2) << status;
    }

    const StandInOpener opener;
    EXPECT_FALSE (Launcher::current().openDocument (work.getChildFile ("missing.exe"))) << "nothing to open";
    EXPECT_FALSE (opener.hasRun());
}
