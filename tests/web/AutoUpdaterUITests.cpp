/*
 * Checks the update panel AutoUpdaterUI. The panel asks the service for the current product
 * versions, shows one row per product with a link and an action button, and downloads, opens or
 * deletes installers in the updates folder. The UpdatePanel fixture wipes the user folders,
 * activates its local service, and on teardown destroys the panel before it closes desktop notices
 * and resets the active addresses. A fake clock and a recording launcher stand for time and for
 * opening files. Tests script the versions reply with serveVersions before making a panel, because
 * a new panel sends its request at once; openWithRows then waits for the rows and paints once.
 */
#include "core/FolderLayout.h"
#include "support/DesktopNotices.h"
#include "support/FakeSystemClock.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "support/RealPointer.h"
#include "support/RecordingLauncher.h"
#include "support/Snapshots.h"
#include "support/StandInOpener.h"
#include "support/UserFolders.h"
#include "ui/support/PixelTesting.h"
#include "web/AutoUpdaterUI.h"
#include "web/ServiceAddresses.h"

namespace
{
    // One entry of the versions reply. download is the installer's address exactly as the reply
    // gives it.
    struct Row
    {
        juce::String product, version, download;
    };

    // Quotes and escapes the text as a JSON string, so names holding quotes or control characters
    // still produce valid JSON.
    juce::String jsonText (const juce::String& text)
    {
        return juce::JSON::toString (juce::var (text));
    }

    // Builds the JSON array the panel reads. Each row becomes an object whose product, version and
    // download are strings in that order, and an empty vector gives "[]".
    juce::String rowsJson (const std::vector<Row>& rows)
    {
        juce::StringArray objects;

        for (const auto& r : rows)
            objects.add ("{\"product\": " + jsonText (r.product) + ", \"version\": " + jsonText (r.version)
                         + ", \"download\": " + jsonText (r.download) + "}");

        return "[" + objects.joinIntoString (", ") + "]";
    }

    /** A user data tree in which each named product is installed at a version. */
    juce::ValueTree userDataWith (std::initializer_list<std::pair<const char*, double>> installed)
    {
        juce::ValueTree userData ("userData");

        // Each product becomes a child tree named after it with a version property, which is the
        // shape the panel reads installed versions from.
        for (const auto& [name, version] : installed)
            userData.appendChild (juce::ValueTree (name).setProperty ("version", version, nullptr), nullptr);

        return userData;
    }

    juce::Array<juce::File> everythingIn (const juce::File& folder)
    {
        // Symbolic links are not followed, so a link inside the folder is listed but the folder it
        // points to is not searched.
        return folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
    }

    class UpdatePanel : public StyleSheetTest
    {
    protected:
        void SetUp() override
        {
            StyleSheetTest::SetUp();
            // The folders are wiped before the service starts, so files left by an earlier test
            // never decide a row's state.
            wipeUserFolders();
            service.activate();
        }

        void TearDown() override
        {
            // The panel is destroyed first, while its service and addresses are still in place,
            // and only then are the notices closed and the addresses reset.
            panel = nullptr;
            closeNoticesOnDesktop();
            ServiceAddresses::setActive (ServiceAddresses());
            wipeUserFolders();
        }

        // The full address of a path on the fixture's service, in the form the reply's download
        // members must hold.
        juce::String address (const juce::String& path) const { return service.getAddress() + path; }

        // Replaces any earlier script for the versions path, and serves the body as JSON.
        void serveVersions (const juce::String& json)
        {
            LocalTestService::Script s;
            s.body = json.toStdString();
            s.contentType = "application/json";
            service.script (API_Adaptor::currentVersionsPath, s);
        }

        /** Opens a panel over the user data and waits for the rows of the reply. */
        AutoUpdaterUI& openWithRows (juce::ValueTree userData, int expectedRows)
        {
            // The panel is made here, so its first request uses the addresses already active. The
            // EXPECT lets a test go on and report what it sees when the row count never matches.
            panel = std::make_unique<AutoUpdaterUI> (userData);
            panel->setVisible (true);
            EXPECT_TRUE (pumpMessagesUntil ([this, expectedRows] { return panel->getNumRows() == expectedRows; }));
            // Several checks read button texts only after a paint, so one paint is done here
            // before the panel is handed back.
            paintPanel();
            return *panel;
        }

        juce::Image paintPanel() { return renderComponent (*panel); }

        // Writes a small file under the updates folder, creating any parent folders first, as if
        // an installer had been downloaded. The name may include a subfolder.
        static juce::File installerNamed (const juce::String& name)
        {
            auto file = updatesFolder.getChildFile (name);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("installer");
            return file;
        }

        LocalTestService service;
        // Stands in for system time. The tests move it forward to age installers and to pass the
        // pause between version requests.
        FakeSystemClock clock;
        // Records what the panel asks to open instead of opening it. documentsOpen decides whether
        // an opening counts as a success.
        RecordingLauncher launcher;
        std::unique_ptr<AutoUpdaterUI> panel;
    };
} // namespace

//==============================================================================
TEST_F (UpdatePanel, EachRowsButtonFollowsInstalledAndAvailableVersions)
{
    struct Case
    {
        const char* product;
        double installed; // < 0: not installed
        const char* available;
        bool installerPresent;
        const char* text;
        bool enabled;
        juce::uint32 buttonColour, accentColour;
    };

    // notSet marks a case whose accent colour is not checked. Orange is the button colour of a row
    // with no pending update, and of a product that is not installed.
    constexpr juce::uint32 orange = 0xffffa500, notSet = 0;

    // Versions are compared by their leading number, so 6.9.1 reads as 6.9 and counts as up to
    // date against an installed 6.9. An installed version newer than the one available shows
    // Download. An installer already present turns Get Update or Download into Install.
    const Case cases[] {
        { "Padmira", 6.85, "6.85", true, "Up To Date", false, orange, 0xffd3d3d3 },
        { "Harmonix", 6.9, "6.9.1", false, "Up To Date", false, orange, 0xffd3d3d3 },
        { "Older", 7.0, "6.5", false, "Download", true, orange, notSet },
        { "Strummer", 5.0, "5.5", false, "Get Update", true, 0xff008000, 0xff9acd32 },
        { "Chorder", 5.0, "5.5", true, "Install", true, 0xff0000ff, 0xff008000 },
        { "Newcomer", -1.0, "1.0", false, "Download", true, orange, notSet },
        { "Arpeggio", -1.0, "1.0", true, "Install", true, orange, notSet },
    };

    juce::ValueTree userData ("userData");
    std::vector<Row> rows;

    for (const auto& c : cases)
    {
        // A negative installed version leaves the product out of the user data, so it counts as
        // not installed.
        if (c.installed >= 0.0)
            userData.appendChild (juce::ValueTree (c.product).setProperty ("version", c.installed, nullptr), nullptr);

        if (c.installerPresent)
            installerNamed (juce::String (c.product) + " Setup.exe");

        // The space in the file name travels as %20. The panel's installer name decodes it again,
        // which matches the file written above.
        rows.push_back ({ c.product, c.available, address ("/files/" + juce::String (c.product) + "%20Setup.exe") });
    }

    serveVersions (rowsJson (rows));
    auto& p = openWithRows (userData, (int) std::size (cases));

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.product);
        auto* button = p.getActionButton (i);
        ASSERT_NE (button, nullptr);

        EXPECT_EQ (button->getButtonText(), c.text);
        EXPECT_EQ (button->isEnabled(), c.enabled);
        // Every action button is in its toggled state, whatever its text says.
        EXPECT_TRUE (button->getToggleState());
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId).getARGB(), c.buttonColour);

        if (c.accentColour != notSet)
        {
            EXPECT_EQ (button->findColour (StyleSheet::controlColourId).getARGB(), c.accentColour);
        }

        // A product that is not installed reports version 0.
        EXPECT_EQ (p.getInstalledVersion (c.product), c.installed < 0.0 ? 0.0f : (float) c.installed);
        EXPECT_EQ (p.isInstalled (c.product), c.installed >= 0.0);
        EXPECT_EQ (p.getProductLink (i)->getButtonText(), c.product);
    }

    // An up-to-date product's installer goes; the others' stay.
    EXPECT_FALSE (updatesFolder.getChildFile ("Padmira Setup.exe").exists());
    EXPECT_TRUE (updatesFolder.getChildFile ("Chorder Setup.exe").existsAsFile());
    EXPECT_TRUE (updatesFolder.getChildFile ("Arpeggio Setup.exe").existsAsFile());

    // Disabled stays disabled, whatever the versions say later.
    userData.getChildWithName ("Padmira").setProperty ("version", 1.0, nullptr);
    // The paint would carry any change in state to the button, yet the button stays disabled.
    paintPanel();
    EXPECT_FALSE (p.getActionButton (0)->isEnabled());
}

TEST_F (UpdatePanel, OnlyAProductsVersionMakesItInstalledAndThisProgramIsFoundUnderItsDisplayName)
{
    // As the shared data keeps them: this program's settings with its version, and editor sizes
    // under the processors' display names.
    juce::ValueTree userData ("userData");
    userData.appendChild (juce::ValueTree ("Padmira").setProperty ("version", 6.85, nullptr), nullptr);
    userData.appendChild (juce::ValueTree ("VWPadmira").setProperty ("width", 600, nullptr).setProperty ("height", 420, nullptr), nullptr);
    userData.appendChild (juce::ValueTree ("Strummer").setProperty ("width", 500, nullptr), nullptr);

    struct Case
    {
        const char* product;
        bool installed;
        float version;
        const char* text;
    };

    // VW Padmira is found through the Padmira child, which has a version. VWPadmira holds only
    // editor sizes and Strummer only a width, so neither one counts as installed.
    const Case cases[] {
        { "VW Padmira", true, 6.85f, "Up To Date" },
        { "Padmira", true, 6.85f, "Up To Date" },
        { "Strummer", false, 0.0f, "Download" },
    };

    std::vector<Row> rows;

    for (const auto& c : cases)
        rows.push_back ({ c.product, "6.85", address ("/files/" + juce::String (c.product).removeCharacters (" ") + ".exe") });

    serveVersions (rowsJson (rows));
    auto& p = openWithRows (userData, (int) std::size (cases));

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (p.isInstalled (c.product), c.installed) << c.product;
        EXPECT_EQ (p.getInstalledVersion (c.product), c.version) << c.product;
        ASSERT_NE (p.getActionButton (i), nullptr) << c.product;
        EXPECT_EQ (p.getActionButton (i)->getButtonText(), c.text) << c.product;
    }
}

TEST_F (UpdatePanel, VersionTextsAreReadFromTheirStart)
{
    // Reading stops at the second dot, and text that does not start with a number reads as 0.
    EXPECT_EQ (AutoUpdaterUI::readVersion ("6.9.1"), 6.9f);
    EXPECT_EQ (AutoUpdaterUI::readVersion ("6.85"), 6.85f);
    EXPECT_EQ (AutoUpdaterUI::readVersion ("7"), 7.0f);
    EXPECT_EQ (AutoUpdaterUI::readVersion ("beta"), 0.0f);
}

TEST_F (UpdatePanel, ColumnsFollowTheWidthAndThePanelGrowsWithItsRows)
{
    // 21 rows fit inside the smallest height of 550. A 22nd row adds one 22-pixel row: 34 + 22 ×
    // 22 + 45 = 563.
    for (const auto& [rowCount, expectedHeight] : { std::pair { 21, 550 }, std::pair { 22, 563 } })
    {
        SCOPED_TRACE (rowCount);
        std::vector<Row> rows;

        for (int i = 0; i < rowCount; ++i)
            rows.push_back ({ "Product" + juce::String (i), "1.0", address ("/files/p" + juce::String (i) + ".exe") });

        serveVersions (rowsJson (rows));
        auto& p = openWithRows (juce::ValueTree ("userData"), rowCount);

        EXPECT_EQ (p.getWidth(), 500);
        EXPECT_EQ (p.getHeight(), expectedHeight);

        for (int i : { 0, rowCount - 1 })
        {
            // Rows start 34 pixels down and sit 22 apart: row 0 is at 34, row 20 at 474 and row 21
            // at 496.
            const auto y = 34 + 22 * i;
            EXPECT_EQ (p.getProductLink (i)->getBounds(), juce::Rectangle<int> (20, y, 113, 20));
            EXPECT_EQ (p.getActionButton (i)->getBounds(), juce::Rectangle<int> (365, y, 113, 20));
        }

        // The installed and available cells start at 135 and 250 and are 113 wide.
        const auto image = paintPanel();
        // Cells are filled with the deepest background colour at brightness 0.3.
        const auto cell = styleSheet().findColour (StyleSheet::deepestBackgroundColourId).withBrightness (0.3f);

        // These are the first and last columns of each cell: 135 + 113 − 1 = 247 and 250 + 113 − 1
        // = 362.
        for (int x : { 135, 247, 250, 362 })
            EXPECT_TRUE (coloursClose (image.getPixelAt (x, 35), cell)) << x;

        // The pixels just outside each cell on this line are fully transparent.
        for (int x : { 134, 248, 249, 363 })
            EXPECT_EQ (image.getPixelAt (x, 35).getAlpha(), 0) << x;
    }
}

//==============================================================================
TEST_F (UpdatePanel, AClickDownloadsTheInstallerAndTheNextOneOpensItThroughTheLauncher)
{
    // The file is served under its path with a plain space, while the reply names it with %20.
    service.serveFile ("/files/Strummer Setup.exe", "installer bytes");
    serveVersions (rowsJson ({ { "Strummer", "5.5", address ("/files/Strummer%20Setup.exe") } }));
    openWithRows (userDataWith ({ { "Strummer", 5.0 } }), 1);
    juce::Component::SafePointer<AutoUpdaterUI> safePanel (panel.get());

    // Nothing is fetched before the click.
    pumpMessagesFor (300);
    EXPECT_TRUE (service.requestsTo ("/files/Strummer%20Setup.exe").empty());
    // Both spellings of the path are checked, so neither form of the request went out.
    EXPECT_TRUE (service.requestsTo ("/files/Strummer Setup.exe").empty());

    auto* button = panel->getActionButton (0);
    EXPECT_EQ (button->getButtonText(), "Get Update");
    button->triggerClick();

    const auto installer = updatesFolder.getChildFile ("Strummer Setup.exe");
    // The file can exist before the downloader's thread has ended, so the wait covers both
    // conditions before the text is read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return installer.existsAsFile() && ! panel->getDownloader (0)->isThreadRunning(); }));
    EXPECT_EQ (installer.loadFileAsString(), "installer bytes");
    paintPanel();
    EXPECT_EQ (button->getButtonText(), "Install");
    // The download alone opens nothing. Only the second click hands the installer to the launcher.
    EXPECT_TRUE (launcher.openedDocuments.isEmpty());

    // The panel hides itself after opening the installer; here nobody deletes it but the test.
    button->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! launcher.openedDocuments.isEmpty(); }));
    EXPECT_EQ (launcher.openedDocuments, juce::StringArray (installer.getFullPathName()));
    EXPECT_FALSE (panel->isVisible());
    // Opening keeps the installer file, and the running program's file stays where it is.
    EXPECT_TRUE (installer.existsAsFile());
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::currentExecutableFile).existsAsFile());
}

TEST_F (UpdatePanel, AnInstallerThatDoesNotOpenIsReportedAndDeleted)
{
    // The launcher answers that the document did not open.
    launcher.documentsOpen = false;
    const auto installer = installerNamed ("Chorder Setup.exe");
    serveVersions (rowsJson ({ { "Chorder", "5.5", address ("/files/Chorder%20Setup.exe") } }));
    auto& p = openWithRows (userDataWith ({ { "Chorder", 5.0 } }), 1);

    p.getActionButton (0)->triggerClick();
    // The failure is sent to the service's error report path, which is what the wait watches for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! service.requestsTo (API_Adaptor::errorReportPath).empty(); }));

    const auto report = service.requestsTo (API_Adaptor::errorReportPath).front();
    EXPECT_EQ (report.field ("subject"), "ERROR");
    EXPECT_EQ (report.field ("message"), "Could not run installer");
    // The failed installer is deleted, so the next click fetches it again, and the panel stays
    // open.
    EXPECT_FALSE (installer.exists());
    EXPECT_TRUE (p.isVisible());
}

TEST_F (UpdatePanel, TheSystemsOpenerDecidesWhetherTheInstallerRan)
{
    Launcher::install (nullptr); // the system's launcher, with a stand-in opener on PATH

    for (const auto status : { 4, 0 })
    {
        const StandInOpener opener (status);
        const auto installer = installerNamed ("Chorder Setup.exe");
        service.clearRecords();
        serveVersions (rowsJson ({ { "Chorder", "5.5", address ("/files/Chorder%20Setup.exe") } }));
        auto& p = openWithRows (userDataWith ({ { "Chorder", 5.0 } }), 1);
        ASSERT_EQ (p.getActionButton (0)->getButtonText(), "Install");

        p.getActionButton (0)->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return opener.hasRun(); })) << status;
        // The installer's full path is the opener's only argument.
        EXPECT_EQ (opener.arguments(), juce::StringArray ("[" + installer.getFullPathName() + "]")) << status;

        if (status != 0)
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! service.requestsTo (API_Adaptor::errorReportPath).empty(); }));
            EXPECT_EQ (service.requestsTo (API_Adaptor::errorReportPath).front().field ("message"), "Could not run installer");
            EXPECT_FALSE (installer.exists()) << "the next click downloads it again";
            EXPECT_TRUE (p.isVisible());
        }
        else
        {
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.isVisible(); }));
            EXPECT_TRUE (installer.existsAsFile());
            // Pumps a little longer so that a late error report would have time to show.
            pumpMessagesFor (300);
            EXPECT_TRUE (service.requestsTo (API_Adaptor::errorReportPath).empty());
        }

        // Destroyed before the next status, so that case starts with a new panel and its own
        // versions request.
        panel = nullptr;
    }
}

TEST_F (UpdatePanel, ProgressWithoutALengthOrOutOfRangeShowsAsNoProgressAndNeverOverflows)
{
    struct Case
    {
        double progress; // as the downloader reports it
        float shown;
        const char* text;
    };

    // Values below 0, NaN and minus infinity show as 0, and values above 1 show as 1. The text
    // rounds down, so 0.999 gives 99%.
    const Case cases[] = {
        { 0.0, 0.0f, "0%" },
        { 0.5, 0.5f, "50%" },
        { 0.999, 0.999f, "99%" },
        { 1.0, 1.0f, "100%" },
        { 1.5, 1.0f, "100%" },
        { -1.0, 0.0f, "0%" },    // a reply without a length
        { -22.0e6, 0.0f, "0%" }, // what the bytes of such a reply once made
        { 22.0e6, 1.0f, "100%" },
        { std::numeric_limits<double>::quiet_NaN(), 0.0f, "0%" },
        { std::numeric_limits<double>::infinity(), 1.0f, "100%" },
        { -std::numeric_limits<double>::infinity(), 0.0f, "0%" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (AutoUpdaterUI::shownProgress (c.progress), c.shown) << c.progress;
        EXPECT_EQ (AutoUpdaterUI::progressText (c.progress), c.text) << c.progress;
    }
}

TEST_F (UpdatePanel, CancelStopsTheDownloadAndLeavesNoPartialFile)
{
    // The file arrives 16 bytes every 50 ms, so 100000 bytes would take over five minutes, and the
    // cancel lands long before the end.
    LocalTestService::Script slow;
    slow.failure = LocalTestService::Failure::trickle;
    slow.trickleChunkBytes = 16;
    slow.trickleIntervalMs = 50;
    service.script ("/files/Big Setup.exe", slow);
    service.serveFile ("/files/Big Setup.exe", std::string (100000, 'x'));

    serveVersions (rowsJson ({ { "Big", "2.0", address ("/files/Big%20Setup.exe") } }));
    auto& p = openWithRows (juce::ValueTree ("userData"), 1);
    auto* button = p.getActionButton (0);
    auto* downloader = p.getDownloader (0);

    button->triggerClick();
    // Waits until bytes have arrived, so the cancel stops a copy in progress rather than one that
    // has not yet started.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return downloader->isThreadRunning() && downloader->getProgress() > 0.0; }));
    ASSERT_FALSE (everythingIn (updatesFolder).isEmpty()) << "the copy in progress";

    paintPanel();
    EXPECT_EQ (button->getButtonText(), "Cancel");
    button->triggerClick();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader->isThreadRunning(); }));
    EXPECT_TRUE (everythingIn (updatesFolder).isEmpty());

    paintPanel();
    EXPECT_EQ (button->getButtonText(), "Download");
}

TEST_F (UpdatePanel, AnInstallerThatTricklesPastItsBoundEndsAndSaysSoOnce)
{
    // 40000 bytes over about four seconds, against a least rate that gives them two.
    LocalTestService::Script slow;
    slow.failure = LocalTestService::Failure::trickle;
    slow.trickleChunkBytes = 500;
    slow.trickleIntervalMs = 50;
    slow.body = std::string (40000, 'x');
    slow.contentType = "application/octet-stream";
    service.script ("/files/Slow Setup.exe", slow);

    serveVersions (rowsJson ({ { "Slow", "2.0", address ("/files/Slow%20Setup.exe") } }));
    auto& p = openWithRows (juce::ValueTree ("userData"), 1);
    auto* button = p.getActionButton (0);
    auto* downloader = p.getDownloader (0);
    // At 500 bytes every 50 ms, the 40000 bytes need 80 chunks, about 4 seconds.
    downloader->setLimits (40000, Downloader::defaultStallSeconds, 40000);

    button->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! service.requestsTo ("/files/Slow Setup.exe").empty(); }));
    // Allows up to 30 seconds for the download to end by itself.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader->isBusy(); }, 30000));
    pumpMessagesFor (300);

    // The download shows exactly one notice, the ended-early one.
    EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (Downloader::endedEarlyNotice));
    EXPECT_TRUE (everythingIn (updatesFolder).isEmpty());
    paintPanel();
    EXPECT_EQ (button->getButtonText(), "Download");
}

TEST_F (UpdatePanel, InstallersOlderThanThreeDaysGoWhenThePanelOpens)
{
    // Two installers sit in a subfolder, and one file has a .zip extension.
    const auto exe = installerNamed ("old/Tool Setup.exe");
    const auto pkg = installerNamed ("old/Tool.pkg");
    const auto zip = installerNamed ("Pack.zip");
    serveVersions ("[]");

    // At two days old the installers are kept. At four days, past three, the .exe and .pkg are
    // removed while the .zip stays.
    clock.advanceTimeOfDay (juce::RelativeTime::days (2.0));
    // Each new panel checks the installers' ages as it is constructed.
    panel = std::make_unique<AutoUpdaterUI> (juce::ValueTree ("userData"));
    EXPECT_TRUE (exe.existsAsFile());
    EXPECT_TRUE (pkg.existsAsFile());

    clock.advanceTimeOfDay (juce::RelativeTime::days (2.0));
    panel = std::make_unique<AutoUpdaterUI> (juce::ValueTree ("userData"));
    EXPECT_FALSE (exe.exists());
    EXPECT_FALSE (pkg.exists());
    EXPECT_TRUE (zip.existsAsFile());
}

TEST_F (UpdatePanel, ProductLinksOpenTheSitesProductPageThroughTheLauncher)
{
    serveVersions (rowsJson ({ { "VW Padmira", "6.85", address ("/files/p.exe") } }));
    auto& p = openWithRows (juce::ValueTree ("userData"), 1);
    // The product page is the site address, then /products/, then the product name with its space
    // removed.
    const auto page = ServiceAddresses::getActive().getSiteAddress() + "/products/VWPadmira";

    EXPECT_EQ (p.getProductLink (0)->getTooltip(), page);
    p.getProductLink (0)->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! launcher.opened.isEmpty(); }));
    EXPECT_EQ (launcher.opened, juce::StringArray (page));
}

TEST_F (UpdatePanel, AProductNameOfAnyLengthShowsOnlyItsStartInTheLinkAndItsTooltip)
{
    // 1 MB of a reply's text as a product's name: ten thousand times what a row shows, and
    // still within the versions request's bound on a loaded machine.
    const auto huge = juce::String::repeatedString ("Padmira ", 131072);
    serveVersions (rowsJson ({ { huge, "6.85", address ("/files/p.exe") } }));
    auto& p = openWithRows (juce::ValueTree ("userData"), 1);

    auto* link = p.getProductLink (0);
    ASSERT_NE (link, nullptr);

    const auto text = link->getButtonText();
    // The link shows at most longestProductName characters, followed by three dots.
    EXPECT_LE (text.length(), AutoUpdaterUI::longestProductName + 3);
    EXPECT_TRUE (text.endsWith ("...") && huge.startsWith (text.dropLastCharacters (3))) << text.substring (0, 40);

    const auto pages = ServiceAddresses::getActive().getSiteAddress() + AutoUpdaterUI::productsPath;
    EXPECT_LE (link->getTooltip().length(), pages.length() + AutoUpdaterUI::longestProductName + 3);
    // The tooltip is the products page plus the name with spaces removed, cut to the same length.
    EXPECT_TRUE (link->getTooltip().startsWith (pages + "PadmiraPadmira")) << link->getTooltip().substring (0, 80);
    EXPECT_LE (link->getWidth(), p.getWidth());
}

TEST_F (UpdatePanel, SnapshotsOfFourRowsInBothColourModes)
{
    installerNamed ("Chorder Setup.exe");
    serveVersions (rowsJson ({ { "Chorder", "5.5", address ("/files/Chorder%20Setup.exe") },
                               { "Newcomer", "1.0", address ("/files/Newcomer%20Setup.exe") },
                               { "Strummer", "5.5", address ("/files/Strummer%20Setup.exe") },
                               { "Padmira", "6.85", address ("/files/Padmira%20Setup.exe") } }));
    auto& p = openWithRows (userDataWith ({ { "Chorder", 5.0 }, { "Strummer", 5.0 }, { "Padmira", 6.85 } }), 4);
    juce::Image images[2];

    for (bool light : { false, true })
    {
        // Switches the style sheet between dark and light using the default base colour. The
        // look-and-feel change makes the panel pick up the new colours.
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        p.sendLookAndFeelChange();

        juce::Image image (juce::Image::ARGB, p.getWidth(), p.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            // The background is filled first because the panel leaves parts of itself transparent,
            // as the cell check above shows.
            g.fillAll (styleSheet().findColour (StyleSheet::backgroundColourId));
            p.paintEntireComponent (g, true);
        }

        // images[false] is the dark snapshot and images[true] the light one.
        images[light] = writeSnapshot (image, light ? "update-panel-light.png" : "update-panel-dark.png");
        ASSERT_TRUE (images[light].isValid());
        EXPECT_EQ (images[light].getBounds(), p.getLocalBounds());
    }

    EXPECT_EQ (p.getActionButton (0)->getButtonText(), "Install");
    EXPECT_EQ (p.getActionButton (1)->getButtonText(), "Download");
    EXPECT_EQ (p.getActionButton (2)->getButtonText(), "Get Update");
    EXPECT_EQ (p.getActionButton (3)->getButtonText(), "Up To Date");
    // The two colour modes give different pixels.
    EXPECT_FALSE (sameImages (images[0], images[1]));
}

//==============================================================================
TEST_F (UpdatePanel, TheVersionsRequestNamesTheRunningSystem)
{
    serveVersions ("[]");
    panel = std::make_unique<AutoUpdaterUI> (juce::ValueTree ("userData"));
    ASSERT_TRUE (service.waitForRequests (API_Adaptor::currentVersionsPath, 1));

    const auto request = service.requestsTo (API_Adaptor::currentVersionsPath).front();
    EXPECT_EQ (request.method, "GET");
    // OS is the only field, and it holds the name the running system reports for itself.
    EXPECT_EQ (request.fieldNames(), std::vector<std::string> { "OS" });
    EXPECT_EQ (request.field ("OS"), juce::SystemStats::getOperatingSystemName().toStdString());
}

TEST_F (UpdatePanel, InstallerNamesFromTheReplyNeverReachOutsideTheUpdatesFolder)
{
    // Each address's last part names no plain file in the updates folder: dot names, encoded
    // slashes and backslashes, drive and root paths, encoded byte sequences, nulls, blanks, and
    // empty or missing names.
    const char* paths[] {
        "/..",
        "/.",
        "/%2e%2e",
        "/%2E%2E",
        "/files/%2e",
        "/a/../../x.exe",
        "/a%2F..%2F..%2Fx.exe",
        "/files\\..\\..\\x.exe",
        "/files%5C..%5C..%5Cx.exe",
        "/%2Fetc%2Fpasswd",
        "/C:%5CWindows%5Cx.exe",
        "/",
        "",
        "/files/",
        "/%C0%AE%C0%AE",
        "/files/%C0%AE%C0%AE%2F%C0%AE%C0%AE",
        "/files/%00.exe",
        "/files/%20",
        "/files/%FF%FE.exe",
        "/files/%C0",
    };

    // What must survive: the user's own files beside "Updates", a folder inside it, and the folder.
    const auto userFile = settingsFolder.getChildFile ("user");
    userFile.create();
    const auto innerFolder = updatesFolder.getChildFile ("Tools");
    innerFolder.getChildFile ("keep.txt").create();

    std::vector<Row> rows;
    juce::ValueTree userData ("userData");

    for (int i = 0; i < (int) std::size (paths); ++i)
    {
        const auto product = "P" + juce::String (i);
        rows.push_back ({ product, "1.0", address (paths[i]) });
        userData.appendChild (juce::ValueTree (product).setProperty ("version", 1.0, nullptr), nullptr);

        const auto file = AutoUpdaterUI::getInstallerFile (juce::URL (address (paths[i])));
        // Each address gives either no file or a file directly inside the updates folder.
        EXPECT_TRUE (file == juce::File() || file.getParentDirectory() == updatesFolder) << paths[i] << " -> " << file.getFullPathName();
    }

    // A name that matches a folder inside the updates folder is refused too.
    EXPECT_EQ (AutoUpdaterUI::getInstallerFile (juce::URL (address ("/files/Tools"))), juce::File());

    // Every row is up to date, which deletes its installer.
    serveVersions (rowsJson (rows));
    // Opening the panel deletes the installers of up-to-date rows. The user's file, the updates
    // folder and the Tools folder with its content must all survive.
    openWithRows (userData, (int) std::size (paths));

    EXPECT_TRUE (userFile.existsAsFile());
    EXPECT_TRUE (updatesFolder.isDirectory());
    EXPECT_TRUE (innerFolder.getChildFile ("keep.txt").existsAsFile());
}

TEST_F (UpdatePanel, InstallerNamesKeepToPlainCharactersOrAreRefused)
{
    struct Case
    {
        const char* path;
        const char* name; // nullptr: refused
    };

    // Only letters, digits, blanks, dots, dashes, underscores and parentheses pass. Characters
    // that shells treat specially, quotes, newlines, wildcards, bytes outside ASCII, and names
    // that start with a dash or a dot are refused. An encoded backslash splits the name and leaves
    // x.exe.
    const Case cases[] = {
        { "/files/Strummer%20Setup.exe", "Strummer Setup.exe" },
        { "/files/Setup-1.2_x64.exe", "Setup-1.2_x64.exe" },
        { "/files/Tool%20(2).pkg", "Tool (2).pkg" },
        { "/files/Setup%24%28touch%24%7BIFS%7Dpwned%29.exe", nullptr },
        { "/files/Setup%60touch%20pwned%60.exe", nullptr },
        { "/files/Setup%22%3Btouch%20pwned%3B%22.exe", nullptr },
        { "/files/Setup%27.exe", nullptr },
        { "/files/Setup%26%26x.exe", nullptr },
        { "/files/Setup%7Cx.exe", nullptr },
        { "/files/Setup%0Ax.exe", nullptr },
        { "/files/Setup%5Cx.exe", "x.exe" },
        { "/files/Setup%2A.exe", nullptr },
        { "/files/%C3%A9t%C3%A9.exe", nullptr },
        { "/files/-rf.exe", nullptr },
        { "/files/.hidden.exe", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto file = AutoUpdaterUI::getInstallerFile (juce::URL (address (c.path)));

        if (c.name == nullptr)
            EXPECT_EQ (file, juce::File()) << c.path << " -> " << file.getFullPathName();
        else
            EXPECT_EQ (file, updatesFolder.getChildFile (c.name)) << c.path;
    }
}

TEST_F (UpdatePanel, OldInstallersAreLookedForOnlyInsideTheUpdatesFolder)
{
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("elsewhere");
    const auto outsideInstaller = outside.getChildFile ("Mine.exe");
    outside.createDirectory();
    outsideInstaller.replaceWithText ("not ours");
    updatesFolder.createDirectory();
    // A link inside the updates folder points to a folder outside it, which holds an installer
    // that is past three days old by the fake clock.
    ASSERT_TRUE (outside.createSymbolicLink (updatesFolder.getChildFile ("link"), true));
    serveVersions ("[]");

    clock.advanceTimeOfDay (juce::RelativeTime::days (4.0));
    panel = std::make_unique<AutoUpdaterUI> (juce::ValueTree ("userData"));

    // The cleanup does not follow the link, so the outside file survives.
    EXPECT_TRUE (outsideInstaller.existsAsFile());
    outside.deleteRecursively();
}

TEST_F (UpdatePanel, InstallersAreFetchedOnlyOverSecureOrLoopbackAddresses)
{
    // The rows are plain http to another machine, an address on the local service, and an empty
    // address. The local one is also plain http, yet it is fetched.
    serveVersions (rowsJson ({ { "Remote", "1.0", "http://10.255.255.1/Remote%20Setup.exe" },
                               { "Local", "1.0", address ("/files/Local%20Setup.exe") },
                               { "Nowhere", "1.0", "" } }));
    service.serveFile ("/files/Local Setup.exe", "local");
    auto& p = openWithRows (juce::ValueTree ("userData"), 3);

    // All three clicks happen before any wait, so the two refusals and the local download run side
    // by side.
    for (int i = 0; i < 3; ++i)
        p.getActionButton (i)->triggerClick();

    // The installer is in place before its download's thread has ended; the row shows
    // "Install" only after that.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return updatesFolder.getChildFile ("Local Setup.exe").existsAsFile() && ! p.getDownloader (1)->isThreadRunning()
                                                 && ! noticesShownSinceMark().isEmpty(); }));

    // The plain http address was never handed to the downloader, and the user is told; an
    // address without a file name has nothing to fetch, which the user is told too.
    EXPECT_TRUE (p.getDownloader (0)->getSource().isEmpty());
    EXPECT_FALSE (updatesFolder.getChildFile ("Remote Setup.exe").exists());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return noticesShownSinceMark().size() == 2; }));
    EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (AutoUpdaterUI::insecureDownloadNotice, AutoUpdaterUI::unusableDownloadNotice));
    EXPECT_TRUE (p.getDownloader (2)->getSource().isEmpty());

    paintPanel();
    EXPECT_EQ (p.getActionButton (0)->getButtonText(), "Download");
    EXPECT_EQ (p.getActionButton (1)->getButtonText(), "Install");
}

// A reply's "download" member is outside text of any length and shape: the framework's address
// code walked it from its start for each letter, and a panel that repainted every 66 ms hung on
// a million letters. Each row's address passes the one address rule once, when the reply
// arrives; a refused one names no installer, fetches nothing, and a click says so once.
TEST_F (UpdatePanel, DownloadAddressesOfAnyLengthOrShapeAreJudgedOnceAndAClickOnARefusedOneSaysSo)
{
    // The clicks here must come from a real pointer, so the test is skipped on a display that
    // cannot send one.
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    const auto letters = [] (int n) { return juce::String::repeatedString ("a", n); };

    struct Case
    {
        const char* what;
        juce::String downloadJson;
        const char* notice;
    };

    // Each of these addresses is refused when the reply is read: longer than longestAddress,
    // without a scheme, containing a control or direction character, or not a string at all. Plain
    // http to another machine gets its own notice.
    const Case cases[] {
        { "a secure address past the bound", jsonText (address ("/files/" + letters (ServiceAddresses::longestAddress) + ".exe")), AutoUpdaterUI::unusableDownloadNotice },
        { "a million letters without a scheme", jsonText (letters (1024 * 1024)), AutoUpdaterUI::unusableDownloadNotice },
        { "a million characters after a scheme", jsonText (address ("/") + letters (1024 * 1024)), AutoUpdaterUI::unusableDownloadNotice },
        { "an escape character", jsonText (address ("/files/Tool") + juce::String::charToString (0x1b) + ".exe"), AutoUpdaterUI::unusableDownloadNotice },
        { "a right-to-left override", jsonText (address ("/files/") + juce::String::charToString (0x202e) + "exe.looT"), AutoUpdaterUI::unusableDownloadNotice },
        { "a next-line control", jsonText (address ("/files/Tool") + juce::String::charToString (0x85) + ".exe"), AutoUpdaterUI::unusableDownloadNotice },
        { "a number", "42", AutoUpdaterUI::unusableDownloadNotice },
        { "an object", "{\"href\": \"" + address ("/files/Tool.exe") + "\"}", AutoUpdaterUI::unusableDownloadNotice },
        { "plain http to another machine", jsonText ("http://10.255.255.1/Tool.exe"), AutoUpdaterUI::insecureDownloadNotice },
    };

    juce::StringArray objects;

    for (const auto& c : cases)
        objects.add ("{\"product\": " + jsonText (c.what) + ", \"version\": \"1.0\", \"download\": " + c.downloadJson + "}");

    serveVersions ("[" + objects.joinIntoString (", ") + "]");
    auto& p = openWithRows (juce::ValueTree ("userData"), (int) std::size (cases));
    // Put on the desktop and brought to the front, so the real pointer reaches the button.
    p.addToDesktop (0);
    p.toFront (false);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);

        // A refused address leaves the row with no download and no installer file, but its product
        // name is kept.
        EXPECT_TRUE (p.getRow (i).download.isEmpty());
        EXPECT_EQ (p.getRow (i).installer, juce::File());
        EXPECT_EQ (p.getRow (i).product, c.what);

        // Notices are counted from this point, so each click's notice is checked on its own.
        markNotices();
        ASSERT_NE (p.getActionButton (i), nullptr);
        EXPECT_EQ (p.getActionButton (i)->getButtonText(), "Download");
        ASSERT_TRUE (RealPointer::click (*p.getActionButton (i)));
        ASSERT_TRUE (pumpMessagesUntil ([] { return ! noticesShownSinceMark().isEmpty(); }));
        // An extra 100 ms gives a second notice time to appear, so the check sees exactly one.
        pumpMessagesFor (100);

        EXPECT_EQ (noticesShownSinceMark(), juce::StringArray (c.notice));
        EXPECT_TRUE (p.getDownloader (i)->getSource().isEmpty());
    }

    EXPECT_TRUE (everythingIn (updatesFolder).isEmpty());
    // Every request the service received was a versions request.
    EXPECT_EQ (service.requestsTo (API_Adaptor::currentVersionsPath).size(), service.requests().size()) << "nothing else was fetched";
}

TEST_F (UpdatePanel, StartingAnInstallerNeverMovesTheRunningProgram)
{
    const auto program = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("program").getChildFile ("VW Padmira");
    program.getParentDirectory().createDirectory();
    program.replaceWithText ("the running module");
    const auto tempCopy = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("VW Padmira");
    tempCopy.deleteFile();

    // Called directly, with a file standing for the running program.
    AutoUpdaterUI::afterInstallerStarted (program);
    pumpMessagesFor (200);

    EXPECT_TRUE (program.existsAsFile());
    // No copy of the program appears in the temporary folder.
    EXPECT_FALSE (tempCopy.exists());
    // Instead, the user is told to quit the host.
    EXPECT_TRUE (noticesShownSinceMark().contains (AutoUpdaterUI::quitHostNotice));

    program.getParentDirectory().deleteRecursively();
    tempCopy.deleteFile();
}

//==============================================================================
TEST_F (UpdatePanel, BadRepliesKeepCheckingOrShowSaneRows)
{
    struct Case
    {
        const char* what;
        LocalTestService::Failure failure;
        int status;
        juce::String body;
        int rows; // -1: keeps checking
        const char* told = nullptr; // while it keeps checking: what it says
    };

    const auto failed = AutoUpdaterUI::checkFailedText;
    const auto checking = AutoUpdaterUI::checkingText;
    juce::StringArray many;

    // 5000 rows, each with an empty download; the panel shows only maxRows of them.
    for (int i = 0; i < 5000; ++i)
        many.add ("{\"product\": \"P" + juce::String (i) + "\", \"version\": \"1.0\", \"download\": \"\"}");

    // Replies that cannot be read, error statuses and dropped connections all say the check
    // failed. Rows of the wrong types still become rows, each offering Download or Install.
    const Case cases[] {
        { "HTML page", LocalTestService::Failure::htmlPage, 200, {}, -1, failed },
        { "garbage", LocalTestService::Failure::garbage, 200, {}, -1, failed },
        { "server error", LocalTestService::Failure::none, 500, "[{\"product\": \"A\"}]", -1, failed },
        { "dropped", LocalTestService::Failure::dropConnection, 200, "[{\"product\": \"A\", \"version\": \"1\"}]", -1, failed },
        { "empty", LocalTestService::Failure::none, 200, " ", -1, failed },
        { "truncated", LocalTestService::Failure::none, 200, "[{\"product\": \"A\", \"vers", -1, failed },

        // A readable reply without rows: the service lists nothing yet, which is no failure.
        { "object without rows", LocalTestService::Failure::none, 200, "{\"product\": \"A\"}", -1, checking },
        { "empty list", LocalTestService::Failure::none, 200, "[]", -1, checking },
        { "empty list between blanks", LocalTestService::Failure::none, 200, " \n[ ]\n", -1, checking },
        { "empty object", LocalTestService::Failure::none, 200, "{}", -1, checking },
        { "wrong types", LocalTestService::Failure::none, 200,
          "[{\"product\": 12, \"version\": [1, 2], \"download\": {\"a\": 1}}, [3, \"x\"], {\"product\": null, \"version\": true}]", 3 },
        { "huge row count", LocalTestService::Failure::none, 200, "[" + many.joinIntoString (",") + "]", AutoUpdaterUI::maxRows },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service.clearRecords();
        LocalTestService::Script s;
        s.failure = c.failure;
        s.status = c.status;
        s.body = c.body.toStdString();
        s.contentType = "application/json";
        service.script (API_Adaptor::currentVersionsPath, s);

        // Each case gets a new panel, which replaces the last one and makes its own first request.
        panel = std::make_unique<AutoUpdaterUI> (juce::ValueTree ("userData"));

        if (c.rows < 0)
        {
            // Asked again, after its pause, while nothing usable came.
            for (size_t asked = 1; asked <= 3; ++asked)
            {
                ASSERT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo (API_Adaptor::currentVersionsPath).size() >= asked && ! panel->isAskingForVersions(); }));
                // Moves the fake clock past the longest pause, so the next request is due.
                clock.set (clock.millisecondsSinceStart() + AutoUpdaterUI::longestAskPauseMs);
            }

            paintPanel();
            EXPECT_EQ (panel->getNumRows(), 0);
            EXPECT_EQ (panel->getStatusText(), juce::String (c.told));
            EXPECT_EQ (panel->getActionButton (0), nullptr);
            // With no rows, the panel keeps its smallest height.
            EXPECT_EQ (panel->getHeight(), 550);
            continue;
        }

        ASSERT_TRUE (pumpMessagesUntil ([&] { return panel->getNumRows() == c.rows; }));
        paintPanel();
        // Past 550 the height grows with the rows: 34 at the top, 22 per row and 45 below. Three
        // rows give 145, so the height stays at 550.
        EXPECT_EQ (panel->getHeight(), juce::jmax (550, 34 + 22 * c.rows + 45));

        for (int i = 0; i < c.rows; ++i)
            EXPECT_TRUE (juce::StringArray ({ "Download", "Install" }).contains (panel->getActionButton (i)->getButtonText()));

        // No button exists beyond the last row.
        EXPECT_EQ (panel->getActionButton (c.rows), nullptr);
    }
}

TEST_F (UpdatePanel, ThePanelSaysTheCheckFailedOnlyWhileTheLastReplyWasUnreadableOrMissing)
{
    const auto asked = [this] { return service.requestsTo (API_Adaptor::currentVersionsPath).size(); };
    // answered waits until the request count reaches count and no request is in flight.
    const auto answered = [&] (size_t count) { return pumpMessagesUntil ([&] { return asked() == count && ! panel->isAskingForVersions(); }); };

    LocalTestService::Script down;
    down.failure = LocalTestService::Failure::dropConnection;
    service.script (API_Adaptor::currentVersionsPath, down);

    panel = std::make_unique<AutoUpdaterUI> (juce::ValueTree ("userData"));
    ASSERT_TRUE (answered (1));
    EXPECT_EQ (panel->getStatusText(), juce::String (AutoUpdaterUI::checkFailedText));

    const struct
    {
        const char* what;
        const char* body;
        const char* told;
    } replies[] {
        { "no products listed yet", "[]", AutoUpdaterUI::checkingText },
        { "a cut-off list", "[{\"product\": ", AutoUpdaterUI::checkFailedText },
        { "no products listed again", "[]", AutoUpdaterUI::checkingText },
    };

    size_t count = 1;

    for (const auto& reply : replies)
    {
        SCOPED_TRACE (reply.what);
        serveVersions (reply.body);
        // The pause is passed and the timer called directly, so the next request goes out without
        // waiting for the panel's own tick.
        clock.set (clock.millisecondsSinceStart() + AutoUpdaterUI::longestAskPauseMs);
        panel->timerCallback();
        ASSERT_TRUE (answered (++count));
        EXPECT_EQ (panel->getNumRows(), 0);
        // The status follows only the latest reply, so an empty list brings back the checking text
        // even after a failure.
        EXPECT_EQ (panel->getStatusText(), juce::String (reply.told));
    }
}

TEST_F (UpdatePanel, AnUnreadableReplyIsToldOnceAndAskedForAgainAfterAPauseThatDoublesToAMinuteUntilThePanelCloses)
{
    LocalTestService::Script badGateway;
    badGateway.status = 502;
    badGateway.failure = LocalTestService::Failure::htmlPage;
    service.script (API_Adaptor::currentVersionsPath, badGateway);
    // Notices are counted from here, which shows that the panel's repeated failures add none of
    // their own.
    markNotices();

    const auto asked = [this] { return service.requestsTo (API_Adaptor::currentVersionsPath).size(); };
    const auto answered = [&] (size_t count) { return pumpMessagesUntil ([&] { return asked() == count && ! panel->isAskingForVersions(); }); };

    panel = std::make_unique<AutoUpdaterUI> (juce::ValueTree ("userData"));
    ASSERT_TRUE (answered (1));
    EXPECT_EQ (panel->getStatusText(), juce::String (AutoUpdaterUI::checkFailedText));

    // The panel's own ticks come on top of these; the clock alone says when to ask again.
    auto failedAt = clock.millisecondsSinceStart();
    size_t count = 1;

    // The pauses double from one second. After 32000, doubling would give 64000, so the pause is
    // held at 60000.
    for (const auto pause : { 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000 })
    {
        SCOPED_TRACE (pause);
        // One millisecond before the pause ends, three ticks send no request.
        clock.set (failedAt + (juce::uint32) pause - 1);

        for (int tick = 0; tick < 3; ++tick)
            panel->timerCallback();

        EXPECT_FALSE (panel->isAskingForVersions());
        EXPECT_EQ (asked(), count);

        // The last request's thread may still be ending on a loaded machine: then the panel's
        // own next tick asks.
        clock.set (failedAt + (juce::uint32) pause);
        panel->timerCallback();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return panel->isAskingForVersions() || asked() > count; }));
        ASSERT_TRUE (answered (++count));

        EXPECT_EQ (panel->getStatusText(), juce::String (AutoUpdaterUI::checkFailedText));
        // The next pause is counted from the time of this request.
        failedAt += (juce::uint32) pause;
    }

    // Told in the panel, never in notices of their own.
    EXPECT_TRUE (noticesShownSinceMark().isEmpty());

    // Closed while a request is on its way: nothing more is asked.
    clock.set (failedAt + 60000);
    // A request is due and goes out, and the panel is destroyed before its reply arrives.
    panel->timerCallback();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return asked() == count + 1; }));
    panel = nullptr;
    // Ten minutes later, far past any pause, no further request has arrived.
    clock.set (failedAt + 600000);
    pumpMessagesFor (300);
    EXPECT_EQ (asked(), count + 1);
}
