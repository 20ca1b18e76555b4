/*
 * Tests the preset browser page opened on the pad instrument. It covers the page's window and
 * layout, which name a row's Load takes, and how unreadable or unnamable presets are reported
 * while Major keeps playing. It also covers how tags, descriptions and the author, producer and
 * picture boxes are shown, and which requests reach the local test service. BrowserTest writes
 * three loadable presets, scans them and loads Major before each test. openPage keeps a
 * SafePointer to the page, which becomes null once a successful load deletes it. focus drives the
 * search screen's table the way a click does and waits for the page to follow, so details-box
 * checks come after it.
 */
#include "screens/PresetBrowserLayout.h"
#include "support/DesktopComponents.h"
#include "support/RealPointer.h"
#include "screens/SearchScreenTesting.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"

#include <limits>

namespace
{
    // Builds a table row: a ValueTree of type object with the given key and value pairs set in
    // order, so a repeated key keeps its last value.
    juce::ValueTree rowOf (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree row ("object");

        for (const auto& [key, value] : properties)
            row.setProperty (key, value, nullptr);

        return row;
    }

    // An 8 x 8 orange PNG; the 8-pixel width is how the picture tests tell the served image apart
    // from a box's own empty one.
    std::string pngBytes()
    {
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }

    // A script with only its status set, for a path that must fail with that HTTP status.
    LocalTestService::Script failingWithStatus (int status)
    {
        LocalTestService::Script s;
        s.status = status;
        return s;
    }

    // A preset written to disk: its name, plus the scale and base stored in it, which decide the
    // note each pad plays.
    struct PresetScale
    {
        const char* name;
        int scale, base;
    };

    // Major is loaded in SetUp, so every refused or failed load must leave Major playing.
    constexpr PresetScale major { "Major", 2741, 48 }, minor { "Minor", 1453, 50 }, dorian { "Dorian", 1709, 53 };
} // namespace

/** The pad instrument with three presets on disk, "Major" loaded, and the browser page opened as
    the editor's browse button opens it, searching the local test service.
*/
class BrowserTest : public SearchScreenTest
{
protected:
    void SetUp() override
    {
        SearchScreenTest::SetUp();

        // Installs a StyleSheet as the default look and feel only when StyleSheet::getDefault
        // finds none.
        if (StyleSheet::getDefault() == nullptr)
            juce::LookAndFeel::setDefaultLookAndFeel (new StyleSheet());

        // Each file's preset_name attribute equals its file name.
        for (const auto& p : { major, minor, dorian })
            writeLoadablePreset (folder().getChildFile (juce::String (p.name) + ".fx"), p.scale, p.base,
                                 attributes ({ { "preset_name", p.name } }));

        // The scan must finish before Major can be loaded by name.
        scanAndWait();
        loadProgram (major.name);
    }

    void TearDown() override
    {
        // Deletes every Screen overlay still on the desktop and runs the messages that posts,
        // before the base teardown.
        for (auto* overlay : componentsOnDesktop<Screen>())
            delete overlay;

        runPostedMessages();
        SearchScreenTest::TearDown();
    }

    PresetBrowserLayout& openPage()
    {
        // The page is reached only through the SafePointer, so tests can tell when it has been
        // deleted.
        page = PresetBrowserLayout::open (*processor);
        runPostedMessages();
        return *page;
    }

    /** Focuses a row as a press on the table's cell does, and waits until the page follows. */
    void focus (juce::ValueTree row)
    {
        // A reference to the table's focusedItem, read afresh at each poll, since the table may
        // replace the tree it holds.
        auto& focused = page->getSearchScreen().getItemTable().focusedItem;
        page->getSearchScreen().getItemTable().setFocusedItem (row, false);
        // The wait is needed because the page takes the new row only after messages have run.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return page->preset == ItemRows::focusedRow (focused); }));
    }

    // Types as a user would: opens the label's editor, sets its text without a change message,
    // then closes the editor keeping the text, which commits it to the search box.
    void typeIntoSearch (const juce::String& text)
    {
        auto& box = page->getSearchScreen().getSearchBox();
        box.showEditor();
        ASSERT_NE (box.getCurrentTextEditor(), nullptr);
        box.getCurrentTextEditor()->setText (text, false);
        box.hideEditor (false);
    }

    // Checks the current preset's name, and that all 64 pads play the notes given by the preset's
    // scale and base.
    void expectPadsPlay (const PresetScale& p)
    {
        EXPECT_EQ (processor->getCurrentPresetName(), p.name);

        // ASSERT stops at the first wrong pad, so a wrong preset reports a single line.
        for (int pad = 0; pad < 64; ++pad)
            ASSERT_EQ (processor->getNoteForPad (pad), Padmira_AP::getNoteForPad (pad, p.scale, p.base)) << p.name << " pad " << pad;
    }

    /** Waits until the service has had no new request for a few polls (the page's first requests). */
    void waitUntilQuiet()
    {
        auto last = service.requests().size();
        int quietPolls = 0;

        // Each poll pumps 50 ms and counts polls in a row with no new request; four such polls
        // give about 200 ms of quiet. A timeout is not reported, and the caller goes on.
        pumpMessagesUntil ([&] {
            pumpMessagesFor (50);
            const auto now = service.requests().size();
            quietPolls = now == last ? quietPolls + 1 : 0;
            last = now;
            return quietPolls >= 4;
        });
    }

    std::vector<std::string> requestedUserIds() const
    {
        std::vector<std::string> ids;

        // The user_id of each user-info request, in the order the service received them.
        for (const auto& r : service.requestsTo ("/registration/get_user_info/"))
            ids.push_back (r.field ("user_id"));

        return ids;
    }

    // Null until openPage runs, and null again once the page is deleted.
    juce::Component::SafePointer<PresetBrowserLayout> page;
};

//==============================================================================
TEST_F (BrowserTest, OpensInAWindowTitledWithTheProcessorsNameAndLaysOutThePage)
{
    auto& p = openPage();

    // The page's parent is the settings window, titled with the processor's name plus " Presets",
    // and the only Screen on the desktop holds that window.
    auto* window = dynamic_cast<SettingsWindow*> (p.getParentComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTitle(), processor->getName() + " Presets");
    ASSERT_EQ (componentsOnDesktop<Screen>().size(), 1);
    EXPECT_EQ (componentsOnDesktop<Screen>()[0]->getContent(), window);

    // A 700 x 450 page with the search screen on the left and the details box beside it above the
    // Load button, which is 8 narrower than the box. Both columns end 4 pixels above the bottom
    // (30 + 416 = 420 + 26 = 446).
    EXPECT_EQ (p.getBounds().getWidth(), 700);
    EXPECT_EQ (p.getBounds().getHeight(), 450);
    EXPECT_EQ (p.getSearchScreen().getBounds(), juce::Rectangle<int> (4, 30, 458, 416));
    EXPECT_EQ (p.getDetailsBox().getBounds(), juce::Rectangle<int> (466, 30, 229, 386));
    EXPECT_EQ (p.loadButton.getBounds(), juce::Rectangle<int> (470, 420, 221, 26));
    EXPECT_EQ (p.loadButton.getButtonText(), "Load");
    EXPECT_TRUE (p.loadButton.isAlwaysOnTop());

    // The author box sits below two thirds of the details box.
    EXPECT_EQ (p.getDetailsBox().authorBox.getBounds(), juce::Rectangle<int> (4, 277, 221, 101));
}

TEST_F (BrowserTest, StartsWithTheWelcomeViewAndAnEnabledLoadThatDoesNothingWithoutAName)
{
    auto& p = openPage();
    auto& details = p.getDetailsBox();
    EXPECT_FALSE (details.authorBox.isVisible()) << "welcome view";
    EXPECT_EQ (details.getShownTree(), p.preset);

    // The first tick takes the table's still empty focus tree as the row shown.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.loadButton.isEnabled(); }));
    EXPECT_EQ (p.preset, p.getSearchScreen().getItemTable().focusedItem);
    EXPECT_FALSE (details.authorBox.isVisible());
    pumpMessagesFor (300);
    EXPECT_TRUE (requestedUserIds().empty()) << "the welcome view asks for nobody";

    // The empty focus row has no name, so Load leaves the page open and Major playing.
    p.loadButton.triggerClick();
    runPostedMessages();
    EXPECT_TRUE (page != nullptr && page->isShowing());
    expectPadsPlay (major);
}

TEST_F (BrowserTest, LoadTakesPresetNameThenPresetNameOfOlderFilesThenName)
{
    struct Case
    {
        const char* what;
        juce::ValueTree row;
        const PresetScale* expected; // nullptr: nothing is loaded and the page stays
    };

    // The name is taken from preset_name, then presetName, then name, and an empty value counts as
    // absent; a row with no non-empty name loads nothing.
    const Case cases[] {
        { "all three", rowOf ({ { "preset_name", "Minor" }, { "presetName", "Dorian" }, { "name", "Major" } }), &minor },
        { "empty preset_name", rowOf ({ { "preset_name", "" }, { "presetName", "Dorian" }, { "name", "Minor" } }), &dorian },
        { "only name left", rowOf ({ { "preset_name", "" }, { "presetName", "" }, { "name", "Minor" } }), &minor },
        { "only older key", rowOf ({ { "presetName", "Dorian" } }), &dorian },
        { "no name at all", rowOf ({ { "tags", "warm" }, { "userId", 3 } }), nullptr },
        { "empty names", rowOf ({ { "preset_name", "" }, { "presetName", "" }, { "name", "" } }), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from Major on a fresh page, so the name changes only when a load
        // happened.
        loadProgram (major.name);
        openPage();
        focus (c.row);
        ASSERT_TRUE (page->loadButton.isEnabled());

        page->loadButton.triggerClick();
        const auto expectedName = juce::String (c.expected != nullptr ? c.expected->name : major.name);
        // For the cases that load nothing this holds at once, since Major is already current.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getCurrentPresetName() == expectedName && ! processor->isLoading(); }));
        runPostedMessages();

        if (c.expected == nullptr)
        {
            EXPECT_TRUE (page != nullptr && page->isShowing());
            expectPadsPlay (major);

            // The page stayed open, so its overlay is removed here before the next case opens
            // another.
            for (auto* overlay : componentsOnDesktop<Screen>())
                delete overlay;
        }
        else
        {
            EXPECT_TRUE (page == nullptr) << "the page hid itself and went with its window";
            EXPECT_TRUE (componentsOnDesktop<Screen>().isEmpty());
            expectPadsPlay (*c.expected);
        }
    }
}

TEST_F (BrowserTest, APresetTheProcessorCannotLoadLeavesThePageOpenAndWritesNothing)
{
    // Every download the page might try fails with 404, so none of these names can be fetched.
    service.script ("/presets/download_preset/", failingWithStatus (404));
    auto& p = openPage();

    // Names with path steps, quotes, wildcards and a leading minus.
    for (const auto* name : { "Missing", "../../outside", "it's \"quoted\"", "*?", "-1" })
    {
        SCOPED_TRACE (name);
        // A list of files below the home folder; a failed load must leave it unchanged.
        const auto before = filesBelowHome();
        focus (rowOf ({ { "name", name } }));

        p.loadButton.triggerClick();
        runPostedMessages();

        ASSERT_TRUE (page != nullptr);
        EXPECT_TRUE (p.isShowing());
        EXPECT_EQ (filesBelowHome(), before);
        expectPadsPlay (major);
        // Closes the failure notices so the next name starts with none open.
        closeNotices();
    }
}

/** A preset that the service sends, or that an earlier visit stored, and that cannot be read,
    loaded through the page's "Load", as a double-click on the account page loads it (by name),
    or stepped to as the chooser's arrows and hosts do (a listed program). */
struct UnreadablePresetCase
{
    enum Way
    {
        // The three ways the preset is reached, in the order PrintTo names them.
        pageLoad,
        byName,
        stepTo
    };

    const char* what;
    std::string body;   // the preset file's text
    bool alreadyOnDisk; // stored at an earlier visit; otherwise downloaded now
    Way way;
};

// Names the parameter in gtest's output; the ways array is indexed by the enum, so its order must
// match the enum's.
void PrintTo (const UnreadablePresetCase& c, std::ostream* os)
{
    const char* ways[] { ", the page's Load", ", a load by name", ", stepped to" };
    *os << c.what << ways[c.way];
}

// A parameterised BrowserTest; each instance runs with one UnreadablePresetCase.
class UnreadablePresetTest : public BrowserTest, public ::testing::WithParamInterface<UnreadablePresetCase>
{
};

TEST_P (UnreadablePresetTest, IsNamedOnceAndNeitherChosenNorLoaded)
{
    const auto& c = GetParam();
    // The file a download would write, or the one stored beforehand.
    const auto target = folder().getChildFile ("Night Drive.fx");
    // Closes any notices open before the case runs.
    closeNotices();

    // A stored file is on disk before any load; otherwise the download path replies with the body.
    if (c.alreadyOnDisk)
        target.replaceWithText (c.body);
    else
        service.script ("/presets/download_preset/", searchReply (c.body));

    if (c.way == UnreadablePresetCase::pageLoad)
    {
        openPage();
        focus (rowOf ({ { "preset_name", "Night Drive" } }));
        page->loadButton.triggerClick();
    }
    else if (c.way == UnreadablePresetCase::byName)
    {
        // loadPresetByName must return false for the unreadable file.
        EXPECT_FALSE (processor->loadPresetByName ("Night Drive", true));
    }
    else
    {
        // A rescan lists the stored file as a program, which setCurrentProgram then steps to.
        scanAndWait();
        const auto index = processor->getProgramNames().indexOf ("Night Drive");
        ASSERT_GE (index, 0) << "listed";
        processor->setCurrentProgram (index);
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
    runPostedMessages();
    // Waits two DisplayWindow ticks so anything shown on a tick has run before the checks.
    pumpMessagesFor (2 * DisplayWindow::tickMilliseconds);

    // Exactly one notice naming the file, whichever way the load came.
    EXPECT_EQ (noticesShownSinceMark(), juce::StringArray ("Could not read the preset file Night Drive.fx"));
    // The chooser still names Major, so the unreadable preset was never made current.
    EXPECT_EQ (processor->getProgramName (processor->getCurrentProgram()), juce::String (major.name)) << "what the chooser names";
    expectPadsPlay (major);
    // The unreadable file is neither deleted nor replaced.
    EXPECT_TRUE (target.existsAsFile()) << "the file is left where it is";

    if (c.way == UnreadablePresetCase::pageLoad)
    {
        EXPECT_TRUE (page != nullptr && page->isShowing()) << "the page stays open";
    }
}

namespace
{
    // The XML declaration with CRLF that the preset bodies start with.
    const std::string xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const std::string noState = xmlHeader + "<Preset preset_name=\"Night Drive\"/>";
    // A state attribute whose text is not a usable state.
    const std::string wrongState = xmlHeader + "<Preset preset_name=\"Night Drive\" state=\"0123456789abcdef0123\"/>";
    const std::string noXml = "this is no preset";
} // namespace

// Downloaded bodies are tried through the page and by name; stored ones are also tried by
// stepping, which needs a file the scan can list.
INSTANTIATE_TEST_SUITE_P (Cases,
                          UnreadablePresetTest,
                          ::testing::Values (UnreadablePresetCase { "downloaded without a state", noState, false, UnreadablePresetCase::pageLoad },
                                             UnreadablePresetCase { "downloaded without a state", noState, false, UnreadablePresetCase::byName },
                                             UnreadablePresetCase { "downloaded with a state that is none", wrongState, false, UnreadablePresetCase::pageLoad },
                                             UnreadablePresetCase { "downloaded with a state that is none", wrongState, false, UnreadablePresetCase::byName },
                                             UnreadablePresetCase { "downloaded and no XML", noXml, false, UnreadablePresetCase::pageLoad },
                                             UnreadablePresetCase { "downloaded and no XML", noXml, false, UnreadablePresetCase::byName },
                                             UnreadablePresetCase { "stored without a state", noState, true, UnreadablePresetCase::pageLoad },
                                             UnreadablePresetCase { "stored and no XML", noXml, true, UnreadablePresetCase::byName },
                                             UnreadablePresetCase { "stored without a state", noState, true, UnreadablePresetCase::stepTo },
                                             UnreadablePresetCase { "stored with a state that is none", wrongState, true, UnreadablePresetCase::stepTo }));

TEST_F (BrowserTest, NamesBeyondTheBasicPlaneReachTheRowAndLoadHoweverTheServiceWritesThem)
{
    // U+1F600 lies beyond the basic plane, so UTF-16 needs a surrogate pair for it; U+FFFD is the
    // replacement character.
    const auto grin = juce::String::charToString ((juce::juce_wchar) 0x1f600);
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);

    struct Case
    {
        const char* what;
        std::string jsonName; // as the reply spells it
        juce::String expected;
    };

    // The same character escaped as a surrogate pair or written as raw UTF-8 must arrive intact; a
    // lone high surrogate becomes the replacement character.
    const Case cases[] {
        { "escaped pair", R"(\ud83d\ude00 Night)", grin + " Night" },
        { "raw UTF-8", "\xF0\x9F\x98\x80 Dawn", grin + " Dawn" },
        { "lone half", R"(\ud83d Dusk)", replacement + " Dusk" },
    };

    // Every download replies with a preset holding Minor's scale and base, so a load under any
    // name plays Minor's pads.
    auto presetFile = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset state=\"") + stateText (minor.scale, minor.base) + "\"/>";
    service.script ("/presets/download_preset/", searchReply (presetFile.toStdString()));
    // Counts searches so each case types a distinct query and can wait for that many to be
    // handled.
    int searches = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadProgram (major.name);
        // One result whose name and preset_name both use the case's spelling.
        service.script (searchPath, searchReply ("{\"presets\": [{\"id\": 1, \"name\": \"" + c.jsonName + "\", \"preset_name\": \"" + c.jsonName
                                                 + "\"}], \"pagination\": {\"page\": 1, \"pages\": 1}}"));
        auto& p = openPage();
        typeIntoSearch ("night " + juce::String (++searches));
        ASSERT_TRUE (searchesHandled ((size_t) searches));
        const auto row = p.getSearchScreen().getResults().getChild (0);
        EXPECT_EQ (row[ItemRows::nameKey].toString(), c.expected) << "what the row shows";

        // Downloads so far, so the check below counts only this case's request.
        const auto downloads = service.requestsTo ("/presets/download_preset/").size();
        focus (row);
        p.loadButton.triggerClick();
        // A successful load deletes the page, so page becomes null.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return page == nullptr && ! processor->isLoading(); }));
        runPostedMessages();

        ASSERT_EQ (service.requestsTo ("/presets/download_preset/").size(), downloads + 1);
        // The download request carries the decoded name as UTF-8.
        EXPECT_EQ (service.requestsTo ("/presets/download_preset/").back().field ("preset_name"), c.expected.toStdString());
        EXPECT_EQ (processor->getCurrentPresetName(), c.expected);
        // The stored file is named by the decoded name plus .fx.
        EXPECT_TRUE (folder().getChildFile (c.expected + ".fx").existsAsFile());
        // Pad 9 must play Minor's note, from the state the downloaded file carried.
        EXPECT_EQ (processor->getNoteForPad (9), Padmira_AP::getNoteForPad (9, minor.scale, minor.base));
        EXPECT_TRUE (notices().isEmpty()) << notices().joinIntoString (" | ");
    }
}

TEST_F (BrowserTest, ANameThatNoFileCanCarrySaysWhyItIsNotLoaded)
{
    // Wildcards, a parent step and a bare separator cannot be file names. Each is refused before
    // any download, with a notice saying why.
    for (const auto* name : { "*?", "..", "/" })
    {
        SCOPED_TRACE (name);
        auto& p = openPage();
        focus (rowOf ({ { "preset_name", name } }));
        p.loadButton.triggerClick();
        runPostedMessages();

        EXPECT_EQ (notices(), juce::StringArray ("Could not load the preset " + juce::String (name) + ": its name cannot be a file name"));
        EXPECT_TRUE (service.requestsTo ("/presets/download_preset/").empty());
        ASSERT_TRUE (page != nullptr && page->isShowing());
        expectPadsPlay (major);
        closeNotices();

        // The page stays, so its overlay goes here before the next iteration opens another.
        for (auto* overlay : componentsOnDesktop<Screen>())
            delete overlay;
    }
}

//==============================================================================
TEST_F (BrowserTest, TagsBecomeChipsCentredOnOneLineOrWrappedFromTheLeft)
{
    const juce::Font font (PropertiesBox::titleFontHeight);
    // Chip widths are measured with the title font and rounded up to whole pixels, matching the
    // layout's areas.
    const auto widthOf = [&] (const juce::String& t) { return (int) std::ceil (font.getStringWidthFloat (t)); };

    struct Case
    {
        const char* what;
        juce::String tags;
        juce::StringArray chips;
    };

    // Tags split on spaces, tabs and line breaks, and blank text gives no chips. A double-quoted
    // run stays one chip with its quotes, and an unclosed quote takes the rest of the text.
    const Case splits[] {
        { "word, quoted pair, word", "lead \"warm pad\" bright", { "lead", "\"warm pad\"", "bright" } },
        { "tabs and line breaks", "a\tb\r\nc\n", { "a", "b", "c" } },
        { "runs of blanks", "  x   y  ", { "x", "y" } },
        { "nothing", "", {} },
        { "blanks only", " \t\r\n ", {} },
        { "unclosed quote", "one \"two three", { "one", "\"two three" } },
    };

    for (const auto& c : splits)
        EXPECT_EQ (PropertiesBox::tagsOf (c.tags), c.chips) << c.what;

    // Three chips that fit are centred on the line at y = 38, 5 pixels apart.
    constexpr int width = 229;
    // Each chip counts its text width plus 10; the three together must fit within the width less
    // 20 for one line.
    const auto three = PropertiesBox::layOutChips (PropertiesBox::tagsOf ("dub \"lo fi\" bass"), font, width);
    ASSERT_EQ (three.size(), 3);
    int sum = 0;

    for (const auto& chip : three)
        sum += widthOf (chip.text) + 10;

    ASSERT_LE (sum, width - 20);
    // Centring puts the first chip at width / 2 - sum / 2. For example, a sum of 90 at width 229
    // gives 114 - 45 = 69, on the line at y = 38 and 12 tall.
    EXPECT_EQ (three[0].area, juce::Rectangle<int> (width / 2 - sum / 2, 38, widthOf ("dub"), 12));
    EXPECT_EQ (three[1].area.getX(), three[0].area.getRight() + 5);
    EXPECT_EQ (three[2].area.getX(), three[1].area.getRight() + 5);
    EXPECT_EQ (three[1].text, "\"lo fi\"");

    // Too wide for one line: from x = 10, and a chip that would reach width - 10 starts the next line.
    const auto many = PropertiesBox::layOutChips (PropertiesBox::tagsOf ("atmospheric cinematic evolving"), font, width);
    ASSERT_EQ (many.size(), 3);
    EXPECT_EQ (many[0].area.getPosition(), juce::Point<int> (10, 38));
    // Lines are 12 pixels apart, so the second line starts at y = 50.
    EXPECT_EQ (many[1].area.getPosition(), juce::Point<int> (10, 50));
    // Guards the case itself: the first two chips together reach the right margin, so the layout
    // must wrap.
    EXPECT_GE (10 + widthOf ("atmospheric") + 5 + widthOf ("cinematic"), width - 10) << "the case must wrap";

    // Any chip not at the start of a line ends before the right margin.
    for (int i = 1; i < many.size(); ++i)
    {
        if (many[i].area.getX() != 10)
        {
            EXPECT_LT (many[i].area.getRight(), width - 10) << many[i].text;
        }
    }
}

// 500 tags made chips on forty lines, over the description and down past the author box. The
// chips keep to their area under the title, as many as it holds, each no wider than a line.
TEST_F (BrowserTest, TagChipsKeepToTheirAreaAboveTheDescriptionAndTheAuthorBox)
{
    const juce::Font font (PropertiesBox::titleFontHeight);
    juce::StringArray numbered;

    // 500 short numbered tags, far more than the chip area holds.
    for (int i = 0; i < 500; ++i)
        numbered.add ("tag" + juce::String (i));

    // Many tags, one 10,000-character tag, a 300-character tag between short ones, and an ordinary
    // list with a quoted pair.
    const juce::String tagTexts[] {
        numbered.joinIntoString (" "),
        juce::String::repeatedString ("x", 10000),
        "short " + juce::String::repeatedString ("y", 300) + " after",
        "lead \"warm pad\" bright",
    };

    for (const auto width : { 120, 229, 300, 600 })
    {
        // A userId of -1 keeps the box from asking the service for an author.
        PropertiesBox box (rowOf ({ { "preset_name", "Night" }, { "userId", -1 } }));
        box.setSize (width, 400);
        const auto area = PropertiesBox::chipArea (width);

        // The chip area, the description area and the author box must not overlap at any width.
        EXPECT_FALSE (area.intersects (PropertiesBox::descriptionArea (width, box.getHeight()))) << width;
        EXPECT_FALSE (area.intersects (box.authorBox.getBounds())) << width;
        EXPECT_FALSE (PropertiesBox::descriptionArea (width, box.getHeight()).intersects (box.authorBox.getBounds())) << width;

        for (const auto& tags : tagTexts)
        {
            const auto chips = PropertiesBox::layOutChips (PropertiesBox::tagsOf (tags), font, width);
            const auto what = juce::String (width) + " wide, " + tags.substring (0, 30);

            // Even a tag wider than any line still yields a chip, kept inside the area.
            EXPECT_FALSE (chips.isEmpty()) << what;

            for (const auto& chip : chips)
                EXPECT_TRUE (area.contains (PropertiesBox::paintedBounds (chip))) << what << ": " << chip.text.substring (0, 20) << " at " << chip.area.toString();
        }
    }
}

TEST_F (BrowserTest, ThePresetViewShowsTitleChipsAndADescriptionUnlessItIsTheTextComments)
{
    struct Case
    {
        const char* what;
        juce::ValueTree row;
        juce::String description;
    };

    // preset_group wins over comments, and a number is shown as its digits. The literal text
    // "comments" in either field shows nothing.
    const Case cases[] {
        { "group first", rowOf ({ { "preset_group", "Keys" }, { "comments", "warm" } }), "Keys" },
        { "comments when no group", rowOf ({ { "preset_group", "" }, { "comments", "warm" } }), "warm" },
        { "the text comments", rowOf ({ { "preset_group", "" }, { "comments", "comments" } }), "" },
        { "a group named comments", rowOf ({ { "preset_group", "comments" } }), "" },
        { "neither", rowOf ({ { "name", "x" } }), "" },
        { "a number", rowOf ({ { "comments", 5 } }), "5" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PropertiesBox::descriptionOf (c.row), c.description) << c.what;

    auto& details = openPage().getDetailsBox();
    // The description band: 10 pixels in from each side, starting at y = 96 and 150 tall.
    const auto descriptionArea = juce::Rectangle<int> (10, 96, details.getWidth() - 20, 150);
    const auto paintedOf = [&] (juce::ValueTree row) {
        // A userId of -1 stops the author box from asking the service during these snapshots.
        row.setProperty ("userId", -1, nullptr);
        focus (row);
        return details.createComponentSnapshot (descriptionArea);
    };

    const auto without = paintedOf (rowOf ({ { "preset_name", "Night" } }));
    // A comments value of "comments" paints exactly like no description at all.
    EXPECT_TRUE (sameImages (paintedOf (rowOf ({ { "preset_name", "Night" }, { "comments", "comments" } })), without));
    EXPECT_FALSE (sameImages (paintedOf (rowOf ({ { "preset_name", "Night" }, { "comments", "warm" } })), without));
    EXPECT_EQ (details.getView(), PropertiesBox::presetView);
    EXPECT_TRUE (details.authorBox.isVisible());

    // The chips are painted under the title.
    const auto chipBand = juce::Rectangle<int> (0, 36, details.getWidth(), 16);
    // The band from y = 36 to 52 holds the chips, which start at y = 38.
    const auto noTags = details.createComponentSnapshot (chipBand);
    focus (rowOf ({ { "preset_name", "Night" }, { "tags", "lead \"warm pad\" bright" }, { "userId", -1 } }));
    EXPECT_FALSE (sameImages (details.createComponentSnapshot (chipBand), noTags));
}

//==============================================================================
TEST_F (BrowserTest, TheAuthorBoxAsksForTheUploaderByUserIdAndNeverForNegativeIds)
{
    struct Case
    {
        const char* what;
        juce::var userId;      // void: the key is missing
        const char* requested; // nullptr: no request
    };

    // The id is read as a whole number. A missing key or non-numeric text gives 0, numeric text
    // gives its value, and 1e12 is clamped to the largest 32-bit int. Negative ids are never
    // requested.
    const Case cases[] {
        { "a user", 12, "12" },
        { "missing", juce::var(), "0" },
        { "no uploader", -1, nullptr },
        { "negative", -5, nullptr },
        { "text", "abc", "0" },
        { "huge", 1.0e12, "2147483647" },
        { "numeric text", "34", "34" },
    };

    openPage();
    // Lets the page's first requests settle, so clearRecords below starts each case from nothing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page->loadButton.isEnabled(); }));
    waitUntilQuiet();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service.clearRecords();

        auto row = rowOf ({ { "preset_name", "Night" } });

        // A void userId leaves the key out entirely.
        if (! c.userId.isVoid())
            row.setProperty ("userId", c.userId, nullptr);

        focus (row);

        // The box's requests go out in order: once the marker's has arrived, any of the row's has too.
        focus (rowOf ({ { "preset_name", "Marker" }, { "userId", 9999 } }));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! requestedUserIds().empty() && requestedUserIds().back() == "9999"; }));

        std::vector<std::string> expected;

        if (c.requested != nullptr)
            expected.push_back (c.requested);

        expected.push_back ("9999");
        EXPECT_EQ (requestedUserIds(), expected);
        // A preset row never asks for producer info.
        EXPECT_TRUE (service.requestsTo ("/producer/get_producer_info/").empty());
    }
}

//==============================================================================
TEST_F (BrowserTest, AProducersRowShowsTheProducerViewWithItsPicturesAndNeverAsksForItsUserId)
{
    const auto thumbPath = std::string ("/media/thumbs/night.png");
    service.serveFile (thumbPath, pngBytes(), "image/png");
    // The thumbnail and the pack picture are both served as the 8 x 8 PNG.
    service.serveFile (PropertiesBox::packPicturePath, pngBytes(), "image/png");

    auto& details = openPage().getDetailsBox();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page->loadButton.isEnabled(); }));
    waitUntilQuiet();
    service.clearRecords();

    // producer_id makes this a producer row, whose userId of 5 must not be asked for.
    focus (rowOf ({ { "producer_id", 77 }, { "userId", 5 }, { "title", "Night Drive" }, { "pack", "Keys" }, { "pack_id", 31 }, { "thumb_link", service.getAddress() + thumbPath.c_str() } }));

    EXPECT_EQ (details.getView(), PropertiesBox::producerView);
    EXPECT_TRUE (details.authorBox.isVisible());
    EXPECT_TRUE (details.thumbnailBox.isVisible());
    EXPECT_TRUE (details.packPictureBox.isVisible());
    // The thumbnail spans the top, 10 pixels in from each side. The pack picture starts at 386 / 3
    // + 22 = 128 + 22 = 150, using integer division.
    EXPECT_EQ (details.thumbnailBox.getBounds(), juce::Rectangle<int> (10, 30, 209, 30));
    EXPECT_EQ (details.packPictureBox.getBounds(), juce::Rectangle<int> (10, 386 / 3 + 22, 209, 80));

    // Exactly one producer-info request, carrying producer_id 77 as its id field.
    ASSERT_TRUE (service.waitForRequests ("/producer/get_producer_info/", 1));
    const auto producerRequests = service.requestsTo ("/producer/get_producer_info/");
    ASSERT_EQ (producerRequests.size(), 1u);
    EXPECT_EQ (producerRequests[0].field ("id"), "77");
    EXPECT_TRUE (requestedUserIds().empty()) << "the row's userId is not asked for";

    // The box shows the producer, whatever user replies its client still holds.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return details.authorBox.nameField.getText() == "Test Label"; }, 3000))
        << details.authorBox.nameField.getText();

    // Both pictures come from the service; the pack's by its id as the only form field.
    // The served picture is 8 x 8; the boxes start with an empty one of their own.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return details.thumbnailBox.getPicture().getWidth() == 8 && details.packPictureBox.getPicture().getWidth() == 8; }));
    const auto packRequests = service.requestsTo (PropertiesBox::packPicturePath);
    ASSERT_EQ (packRequests.size(), 1u);
    // The pack picture request has pack_id as its only field.
    EXPECT_EQ (packRequests[0].fieldNames(), std::vector<std::string> { "pack_id" });
    EXPECT_EQ (packRequests[0].field ("pack_id"), "31");
    EXPECT_EQ (service.requestsTo (thumbPath).size(), 1u);

    // A preset row afterwards hides the pictures again.
    focus (rowOf ({ { "preset_name", "Night" }, { "userId", 5 } }));
    EXPECT_EQ (details.getView(), PropertiesBox::presetView);
    EXPECT_FALSE (details.thumbnailBox.isVisible());
    EXPECT_FALSE (details.packPictureBox.isVisible());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return details.authorBox.nameField.getText() == "Test User"; }, 3000))
        << details.authorBox.nameField.getText();
    // A late producer reply must not replace the user's name.
    pumpMessagesFor (300);
    EXPECT_EQ (details.authorBox.nameField.getText(), "Test User") << "the producer's reply no longer counts";
}

TEST_F (BrowserTest, ThePackPictureAddressCarriesTheRowsPackIdAsAWholeNumber)
{
    struct Case
    {
        const char* what;
        juce::var packId; // void: the key is missing
        const char* sent; // nullptr: no picture is asked for
    };

    // pack_id is read as a whole number. Non-numeric text gives 0, leading digits of text are
    // kept, fractions are truncated, and out-of-range values are clamped to the 32-bit int bounds.
    // A missing key hides the box and fetches nothing.
    const Case cases[] {
        { "number", 31, "31" },
        { "text", "abc", "0" },
        { "negative", -3, "-3" },
        { "huge", 1.0e30, "2147483647" },
        { "hugely negative text", "-99999999999999999999", "-2147483648" },
        { "quoted text", "7' OR '1'='1", "7" },
        { "fraction", 4.7, "4" },
        { "missing", juce::var(), nullptr },
    };

    auto& details = openPage().getDetailsBox();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Lets the previous case's fetch end before clearing records, so its request is not
        // counted here.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! details.packPictureBox.isFetching(); }));
        service.clearRecords();

        auto row = rowOf ({ { "producer_id", 1 }, { "pack", "Keys" } });

        if (! c.packId.isVoid())
            row.setProperty ("pack_id", c.packId, nullptr);

        focus (row);
        EXPECT_EQ (details.packPictureBox.isVisible(), c.sent != nullptr);

        if (c.sent == nullptr)
            continue;

        // The source is the service address, then the pack picture path, then the converted id as
        // the query.
        EXPECT_EQ (details.packPictureBox.getSource(),
                   service.getAddress() + PropertiesBox::packPicturePath + "?pack_id=" + juce::String (c.sent));
        ASSERT_TRUE (service.waitForRequests (PropertiesBox::packPicturePath, 1));
        const auto sent = service.requestsTo (PropertiesBox::packPicturePath);
        EXPECT_EQ (sent.front().fieldNames(), std::vector<std::string> { "pack_id" });
        EXPECT_EQ (sent.front().field ("pack_id"), c.sent);
    }
}

TEST_F (BrowserTest, AThumbnailLinkThatIsNoWebAddressIsNeitherFetchedNorRead)
{
    // A picture on this computer that a reply must not make the box show.
    const auto local = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("private.png");
    const auto bytes = pngBytes();
    local.replaceWithData (bytes.data(), bytes.size());

    // Local paths, relative and rooted paths, other schemes, another host, an address with no
    // host, an empty string, a number, overlong text, and service addresses refused for length or
    // for a control or direction character.
    const juce::var hostile[] {
        local.getFullPathName(),
        "file://" + local.getFullPathName(),
        "thumbs/night.png",
        "/media/thumbs/night.png",
        "ftp://127.0.0.1/night.png",
        "http://pictures.example/night.png",
        "javascript:alert('x')",
        "https://",
        "",
        5,
        juce::String::repeatedString ("x", 10000),
        service.getAddress() + "/media/" + juce::String::repeatedString ("x", ServiceAddresses::longestAddress) + ".png",
        service.getAddress() + "/media/" + juce::String::repeatedString ("x", 1024 * 1024),
        service.getAddress() + "/media/" + juce::String::charToString (0x202e) + "gnp.x",
        service.getAddress() + "/media/x" + juce::String::charToString (0x85) + ".png",
    };

    auto& details = openPage().getDetailsBox();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page->loadButton.isEnabled(); }));
    waitUntilQuiet();
    service.clearRecords();

    for (const auto& link : hostile)
    {
        SCOPED_TRACE (link.toString().substring (0, 60).toStdString());
        focus (rowOf ({ { "producer_id", 2 }, { "title", "Odd" }, { "thumb_link", link } }));

        EXPECT_EQ (details.getView(), PropertiesBox::producerView);
        // The box is hidden, has no source and does not hold the 8 x 8 picture, so nothing was
        // fetched or read; the rest of the view still paints.
        EXPECT_FALSE (details.thumbnailBox.isVisible());
        EXPECT_TRUE (details.thumbnailBox.getSource().isEmpty());
        EXPECT_NE (details.thumbnailBox.getPicture().getWidth(), 8);
        EXPECT_FALSE (isBlank (details.createComponentSnapshot (details.getLocalBounds())));
    }

    // Only the producer's info and picture were asked for.
    for (const auto& r : service.requests())
        EXPECT_TRUE (r.path == "/producer/get_producer_info/" || r.path == "/producer/get_producer_image/") << r.path;
}

//==============================================================================
TEST_F (BrowserTest, ThePageFollowsRowsClickedInTheSearchScreensTableAndLoadsTheLastOne)
{
    // Two results: Minor with tags and a userId, and Dorian with only a user name.
    service.script (searchPath, searchReply ("{\"presets\": [{\"id\": 1, \"name\": \"Minor\", \"preset_name\": \"Minor\", \"tags\": \"dark\", "
                                             "\"userId\": 5}, {\"id\": 2, \"name\": \"Dorian\", \"user_name\": \"maker\"}], "
                                             "\"pagination\": {\"page\": 1, \"pages\": 1}}"));
    auto& p = openPage();
    auto& table = p.getSearchScreen().getItemTable();
    typeIntoSearch ("scale");
    ASSERT_TRUE (searchesHandled (1));
    ASSERT_EQ (p.getSearchScreen().getResults().getNumChildren(), 2);
    EXPECT_EQ (service.requestsTo (searchPath).back().field ("search"), "scale");
    // Builds the table's cells so that getCellComponent can return them.
    table.getTable().updateContent();
    runPostedMessages();

    // Clicks the row's cell in column 1 with a real pointer press and release, then waits until
    // the page shows a new preset with the expected name.
    const auto clickRow = [&] (int row, const juce::String& expectedName) {
        auto* cell = table.getTable().getCellComponent (1, row);
        ASSERT_NE (cell, nullptr);
        const auto before = p.preset;
        // Clicks apart, as a person picks rows: two on one place within the interval are a double-click, which loads.
        pumpMessagesFor (juce::MouseEvent::getDoubleClickTimeout() + 100);
        ASSERT_TRUE (RealPointer::click (*cell)) << "the program missed the press or the release";
        ASSERT_TRUE (pumpMessagesUntil ([&] { return p.preset != before && p.preset[ItemRows::nameKey].toString() == expectedName; }));
        // ValueTree equality compares the shared object, so this checks that the page holds the
        // focused row itself.
        EXPECT_EQ (p.preset, ItemRows::focusedRow (table.focusedItem)) << "the focused row itself, not a copy";
        EXPECT_EQ (p.getDetailsBox().getShownTree(), p.preset);
        EXPECT_TRUE (p.loadButton.isEnabled());
    };

    clickRow (1, "Dorian");
    clickRow (0, "Minor");
    clickRow (0, "Minor"); // the table makes a fresh copy at every click, so the same row is shown again

    // The last clicked row, Minor, is loaded, and the page closes.
    p.loadButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page == nullptr && ! processor->isLoading(); }));
    runPostedMessages();
    expectPadsPlay (minor);
}

TEST_F (BrowserTest, HostileRowsAreShownAsFarAsTheyGo)
{
    // Every download fails with 500, so no row's Load can write a preset.
    service.script ("/presets/download_preset/", failingWithStatus (500));
    const auto huge = juce::String::repeatedString ("x", 10000);
    const auto manyTags = juce::String::repeatedString ("t ", 5000);
    // A DynamicObject used below as an object-typed comments value.
    auto* object = new juce::DynamicObject();
    object->setProperty ("a", 1);

    struct Case
    {
        const char* what;
        juce::ValueTree row;
        PropertiesBox::View view;
    };

    // Empty, huge, wrongly typed and control-character values. Only the row with a producer_id
    // shows the producer view, even though that id is not a number.
    const Case cases[] {
        { "empty row", rowOf ({}), PropertiesBox::presetView },
        { "empty values",
          rowOf ({ { "preset_name", "" }, { "tags", "" }, { "comments", "" }, { "userId", "" }, { "title", "" } }),
          PropertiesBox::presetView },
        { "huge values",
          rowOf ({ { "preset_name", huge }, { "tags", manyTags }, { "comments", huge }, { "preset_group", huge }, { "userId", huge } }),
          PropertiesBox::presetView },
        { "one huge tag", rowOf ({ { "name", "x" }, { "tags", huge } }), PropertiesBox::presetView },
        { "wrong types",
          rowOf ({ { "preset_name", juce::Array<juce::var> { 1, 2 } }, { "tags", 42 }, { "comments", juce::var (object) }, { "userId", true }, { "name", 3.5 } }),
          PropertiesBox::presetView },
        { "hostile producer",
          rowOf ({ { "producer_id", "abc" }, { "title", huge }, { "pack", "../../*?\"'" }, { "pack_id", true }, { "thumb_link", juce::Array<juce::var> { "https://127.0.0.1/x.png" } } }),
          PropertiesBox::producerView },
        { "control characters", rowOf ({ { "preset_name", "a\x01\x1f\x7f\"'*?/../b" }, { "tags", "\"\x02\" '" } }), PropertiesBox::presetView },
    };

    auto& p = openPage();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! p.getDetailsBox().packPictureBox.isFetching(); }));
        focus (c.row);
        EXPECT_EQ (p.getDetailsBox().getView(), c.view);
        // Whatever the row held, the page still paints something.
        EXPECT_FALSE (isBlank (p.createComponentSnapshot (p.getLocalBounds())));

        const auto before = filesBelowHome();
        p.loadButton.triggerClick();
        runPostedMessages();
        ASSERT_TRUE (page != nullptr) << "nothing loadable: the page stays";
        // Load with these rows writes no file and leaves Major playing.
        EXPECT_EQ (filesBelowHome(), before);
        expectPadsPlay (major);
        closeNotices();
    }
}

//==============================================================================
TEST_F (BrowserTest, SnapshotsOfTheWelcomeAndThePresetViewInBothColourSchemes)
{
    service.script (searchPath, searchReply (presetPage ("Evening", 6, 1, 1, 1)));
    auto& p = openPage();
    typeIntoSearch ("evening");
    ASSERT_TRUE (searchesHandled (1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.loadButton.isEnabled(); }));
    ASSERT_EQ (p.getSearchScreen().getResults().getNumChildren(), 6);
    // Builds the table's cells before the snapshots are taken.
    p.getSearchScreen().getItemTable().getTable().updateContent();
    waitUntilQuiet();

    auto* sheet = StyleSheet::getDefault();
    ASSERT_NE (sheet, nullptr);

    // Renders the whole page in the dark scheme, then the light one, and writes each as a named
    // snapshot.
    const auto snapshots = [&] (const char* view) {
        for (auto light : { false, true })
        {
            sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), light, 0.0f);
            p.sendLookAndFeelChange();
            const auto image = p.createComponentSnapshot (p.getLocalBounds());
            EXPECT_FALSE (isBlank (image));
            const auto name = juce::String ("preset-browser-") + view + (light ? "-light.png" : "-dark.png");
            EXPECT_TRUE (writeSnapshot (image, name).isValid()) << name;
        }
    };

    snapshots ("welcome");

    // A copy of the third result given a name, tags and comments, so the preset view shows a
    // title, chips and a description.
    auto row = p.getSearchScreen().getResults().getChild (2).createCopy();
    row.setProperty ("preset_name", "Evening Lead", nullptr);
    row.setProperty ("tags", "lead \"warm pad\" bright", nullptr);
    row.setProperty ("comments", "A soft lead for the second set.", nullptr);
    focus (row);
    // Waits for the author's name from the service before taking the preset snapshots.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.getDetailsBox().authorBox.nameField.getText() == "Test User"; }));
    waitUntilQuiet();
    snapshots ("preset");

    // Puts the shared default sheet back to the dark scheme so later tests do not start in the
    // light one.
    sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);
}
