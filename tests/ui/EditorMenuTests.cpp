/*
 * Tests the instrument editor's top bar and main menu against a processor with presets on disk.
 * EditorMenuTest sets a staff list, signs a user in and builds an AP_Editor. The tests cover the
 * preset buttons' layout, icons and wrap-around stepping, and which menu items appear for each
 * wrapper type and for staff. They also check the hue that turns from item to item and what each
 * chosen item opens. Pages open on Screen overlays or in TempWindows found on the desktop, and
 * TearDown deletes any left before the editor is released.
 */
#include "library/ScannerTesting.h"
#include "support/DesktopComponents.h"
#include "screens/AccountUI.h"
#include "screens/PresetBrowserLayout.h"
#include "screens/PresetSavePanel.h"
#include "support/MessagePump.h"
#include "support/RealPointer.h"
#include "support/Snapshots.h"
#include "support/Utf8Locale.h"
#include "ui/AP_Editor.h"
#include "ui/ColorShifter.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"
#include "ui/StyleSheet.h"
#include "ui/TempWindow.h"
#include "ui/support/EditorTesting.h"
#include "web/AutoUpdaterUI.h"

namespace
{
    const juce::String staffList { "staff@varnwell.example;; Admin@Varnwell.example ;" };

    /** The page shown on an overlay, directly or inside a titled panel with that title. */
    template <typename PageType>
    PageType* pageOnOverlay (const juce::String& title = {})
    {
        // Each overlay's content is checked in turn. A SettingsWindow is unwrapped only when its
        // title equals the one asked for; otherwise the overlay's content itself is tested as the
        // page.
        for (auto* screen : componentsOnDesktop<Screen>())
        {
            auto* content = screen->getContent();

            if (auto* window = dynamic_cast<SettingsWindow*> (content); window != nullptr && window->getTitle() == title)
                content = window->getContent();

            if (auto* page = dynamic_cast<PageType*> (content))
                return page;
        }

        return nullptr;
    }

    struct MenuEntry
    {
        int id;
        juce::String text;
        juce::Colour colour;
        bool isSubMenu;
    };

    // Lists only the top level's items, keeping each one's id, text, colour and whether it opens a
    // submenu.
    std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;

        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        {
            const auto& item = items.getItem();
            entries.push_back ({ item.itemID, item.text, item.colour, item.subMenu != nullptr });
        }

        return entries;
    }

    // Returns the submenu under the item whose text is Admin, or nullptr when the menu has no such
    // item.
    const juce::PopupMenu* staffMenuOf (const juce::PopupMenu& menu)
    {
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().text == "Admin")
                return items.getItem().subMenu.get();

        return nullptr;
    }

    /** Hue distance around the colour circle, for hues from 0 up to 2. */
    float hueDistance (float a, float b)
    {
        // a - b minus its floor is the forward gap in the range 0 to 1, and the smaller of it and
        // 1 - d is the gap either way. For a = 0.01 and b = 0.99: -0.98 - (-1) = 0.02, and the
        // smaller of 0.02 and 0.98 is 0.02.
        const auto d = std::abs (a - b - std::floor (a - b));
        return juce::jmin (d, 1.0f - d);
    }
} // namespace

/** The instrument with presets on disk and the local test service, its editor, and a staff list
    whose entries are the only staff accounts.
*/
class EditorMenuTest : public ScannerTest
{
protected:
    // The staff list and the signed-in address are set before the editor exists, so the menus it
    // builds see them.
    void SetUp() override
    {
        ScannerTest::SetUp();
        shared().staffEmails = staffList;
        signIn ("player@example.org");
        editor = std::make_unique<AP_Editor> (new PlainPanel (600, 400), processor.get());
    }

    void TearDown() override
    {
        // Open menus are dismissed first, so no modal menu is left over from the test.
        juce::PopupMenu::dismissAllActiveMenus();

        for (auto* screen : componentsOnDesktop<Screen>())
            delete screen;

        for (auto* window : componentsOnDesktop<TempWindow>())
            delete window;

        // The editor is released before the base class's TearDown runs.
        editor = nullptr;
        ScannerTest::TearDown();
    }

    MySharedData& shared() { return processor->getSharedData(); }

    void signIn (const juce::String& email) { shared().getUserData().setProperty ("email", email, nullptr); }

    /** The editor in a window that has the keyboard focus, as a user sees it. */
    void showEditorWithFocus() { showWithFocus (*editor); }

    /** Clicks a button as the mouse does and lets the click's message run. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts the click, so the posted messages must run before the button's
        // handler has acted.
        button.triggerClick();
        runPostedMessages();
    }

    void chooseFromMainMenu (const juce::String& text) { ::chooseFromMainMenu (*editor, text); }

    std::unique_ptr<AP_Editor> editor;
};

//==============================================================================
TEST_F (EditorMenuTest, PresetButtonsSitAroundTheChooserWithTheirTooltipsEdgesAndIcons)
{
    editor->setSize (860, 616);
    // The expected bounds come from layOutTopBar for the same 860 width the editor was given.
    const auto bar = AP_Editor::layOutTopBar (860);

    struct Case
    {
        juce::Button& button;
        juce::Rectangle<int> bounds;
        const char* tooltip;
        int edges;
    };

    const Case cases[] {
        { editor->getPreviousButton(), bar.previous, "Previous Preset", juce::Button::ConnectedOnRight },
        { editor->getNextButton(), bar.next, "Next Preset", juce::Button::ConnectedOnLeft },
        { editor->getSaveButton(), bar.save, "Save preset", juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight },
        { editor->getBrowseButton(), bar.browse, "Browse presets", juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.button.getParentComponent(), editor.get()) << c.tooltip;
        EXPECT_TRUE (c.button.isVisible()) << c.tooltip;
        EXPECT_EQ (c.button.getBounds(), c.bounds) << c.tooltip;
        EXPECT_EQ (c.button.getTooltip(), c.tooltip);
        EXPECT_EQ (c.button.getConnectedEdgeFlags(), c.edges) << c.tooltip;
        // Each button reports itself toggled on and draws no control fill, its control colour
        // being transparent black.
        EXPECT_TRUE (c.button.getToggleState()) << c.tooltip;
        EXPECT_EQ (c.button.findColour (StyleSheet::controlColourId), juce::Colours::transparentBlack) << c.tooltip;
    }

    EXPECT_EQ (editor->getPreviousButton().getButtonText(), "<");
    EXPECT_EQ (editor->getNextButton().getButtonText(), ">");
    EXPECT_EQ (editor->getSaveButton().getName(), "save program");
    EXPECT_EQ (editor->getBrowseButton().getName(), "browse presets");

    // The drawable buttons show copies of the look-and-feel's icons, toggled on and off.
    const std::pair<juce::DrawableButton*, int> icons[] {
        { &editor->getSaveButton(), 6 },
        { &editor->getBrowseButton(), 48 },
    };

    // The normal image is read while the button is on, then again after it is turned off without
    // notification. Two distinct DrawablePaths, both with the style sheet's icon path, show that
    // each state has its own copy.
    for (const auto& [button, slot] : icons)
    {
        const auto expected = StyleSheet::getDefault()->getIcon (slot)->getPath().toString();
        auto* on = dynamic_cast<juce::DrawablePath*> (button->getNormalImage());
        button->setToggleState (false, juce::dontSendNotification);
        auto* off = dynamic_cast<juce::DrawablePath*> (button->getNormalImage());

        ASSERT_NE (on, nullptr) << slot;
        ASSERT_NE (off, nullptr) << slot;
        EXPECT_NE (on, off) << "the toggled-on image is set as well, slot " << slot;
        EXPECT_EQ (on->getPath().toString(), expected) << slot;
        EXPECT_EQ (off->getPath().toString(), expected) << slot;
    }
}

TEST_F (EditorMenuTest, NextAndPreviousStepThroughThePresetsAndWrapAround)
{
    struct Case
    {
        int programs, current, afterNext, afterPrevious;
    };

    // Each case gives the preset count, the preset current before the click (-1 for none) and the
    // index expected after Next and after Previous. From the last of 5, Next wraps to 0; from the
    // first, Previous wraps to 4; from none, Next goes to 0 and Previous to 4.
    const Case cases[] {
        { 1, 0, 0, 0 },
        { 1, -1, 0, 0 },
        { 5, 4, 0, 3 },
        { 5, 0, 1, 4 },
        { 5, 2, 3, 1 },
        { 5, -1, 0, 4 },
    };

    // JUCE's VST3 client is told the first program while no preset is current: the arrows step
    // from none all the same.
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (wrapper));
        // The editor goes before the processor it was built on. The preset folder is deleted so
        // each wrapper starts with no presets, and the wrapper type is reset after creation so
        // later processors are made undefined again.
        editor = nullptr;
        folder().deleteRecursively();
        processor = nullptr;
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        processor = std::make_unique<PresetProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->finishCreation();
        editor = std::make_unique<AP_Editor> (new PlainPanel (600, 400), processor.get());

        for (const auto& c : cases)
        {
            // Presets are only ever added, never removed, so the cases must run in order of rising
            // count.
            for (int i = processor->getProgramNames().size(); i < c.programs; ++i)
                addPreset ("Preset " + juce::String (i));

            scanAndWait();
            ASSERT_EQ (processor->getNumPrograms(), c.programs);

            for (auto [button, expected] : { std::pair (&editor->getNextButton(), c.afterNext), std::pair (&editor->getPreviousButton(), c.afterPrevious) })
            {
                // The starting state is set again before each of the two buttons: reset for no
                // current preset, otherwise the preset is loaded.
                if (c.current < 0)
                    processor->resetStateTrees();
                else
                    loadProgram (processor->getProgramNames()[c.current]);

                ASSERT_EQ (processor->getCurrentPresetIndex(), c.current);

                click (*button);
                // The click starts a load; the test waits for it to end and then runs the messages
                // the load posted.
                ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isLoading(); }));
                runPostedMessages();

                EXPECT_EQ (processor->getCurrentPresetIndex(), expected)
                    << button->getButtonText() << " of " << c.programs << " from " << c.current;
                EXPECT_EQ (processor->getCurrentProgram(), expected) << "what a host is told";
            }
        }
    }
}

TEST_F (EditorMenuTest, MenuHasTheAudioPageOnlyOutsideThePlugInsAndTurnsTheHuePerItem)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        std::vector<int> ids;
    };

    const Case cases[] {
        { juce::AudioProcessor::wrapperType_VST3, { 1, 3, 4, 5 } },
        { juce::AudioProcessor::wrapperType_AAX, { 1, 3, 4, 5 } },
        { juce::AudioProcessor::wrapperType_Standalone, { 1, 2, 3, 4, 5 } },
        { juce::AudioProcessor::wrapperType_Undefined, { 1, 2, 3, 4, 5 } },
    };

    const std::map<int, juce::String> texts {
        { 1, "My Account" }, { 2, "Audio & Midi" }, { 3, "Change Colors" }, { 4, "Automation" }, { 5, "Get Updates" }
    };

    // The start colour comes from the test's own editor; every typed editor is expected to start
    // from the same accent colour.
    const auto start = editor->findColour (StyleSheet::accentColourId);

    for (const auto& c : cases)
    {
        // The wrapper type is fixed when a processor is made, as the plug-in clients make it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.type);
        // Making the processor here fixes its wrapper type; the type is put back straight away so
        // no other processor takes it.
        Padmira_AP typed;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        AP_Editor typedEditor (new PlainPanel (600, 400), &typed);

        const auto name = juce::AudioProcessor::getWrapperTypeDescription (c.type);
        const auto entries = entriesOf (typedEditor.createMainMenu());

        ASSERT_EQ (entries.size(), c.ids.size()) << name;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& e = entries[i];
            EXPECT_EQ (e.id, c.ids[i]) << name;
            EXPECT_EQ (e.text, texts.at (c.ids[i])) << name;

            // One step of 0.02 per item added, whichever items there are.
            const auto steps = (float) (i + 1);
            // The hue moves by position, not by id: item i is start + 0.02 * (i + 1). Under VST3,
            // Change Colors (id 3) is second, at start + 0.04; in the standalone list it is third,
            // at start + 0.06. hueDistance wraps, so a start near 1 still compares correctly.
            EXPECT_LT (hueDistance (e.colour.getHue(), start.getHue() + 0.02f * steps), 0.003f) << name << " item " << i;
            EXPECT_NEAR (e.colour.getSaturation(), start.getSaturation(), 0.01f) << name;
            EXPECT_NEAR (e.colour.getBrightness(), start.getBrightness(), 0.01f) << name;
            EXPECT_EQ (e.colour.getAlpha(), start.getAlpha()) << name;
        }
    }
}

TEST_F (EditorMenuTest, MenuButtonShowsTheMenuAndADismissedMenuOpensNothing)
{
    showEditorWithFocus();
    // Counts taken before the click, to show afterwards that the dismissed menu added nothing.
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    const auto children = editor->getNumChildComponents();

    click (editor->getMenuButton());
    // The menu opens as a modal component; the wait gives it up to 3 s.
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 3000));

    // The framework's menu window hangs below the button it is attached to.
    juce::Component* menuWindow = nullptr;

    // The editor is skipped, and the last visible desktop component named menu is taken as the
    // menu window.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* c = juce::Desktop::getInstance().getComponent (i); c != editor.get() && c->getName() == "menu" && c->isVisible())
            menuWindow = c;

    ASSERT_NE (menuWindow, nullptr);
    const auto menuArea = menuWindow->getScreenBounds();
    // The menu's top may overlap the button's bottom by one pixel.
    EXPECT_GE (menuArea.getY(), editor->getMenuButton().getScreenBounds().getBottom() - 1);

    // A picture of the top bar with the menu open, for a person to look at.
    const auto area = editor->getScreenBounds().withHeight (AP_Editor::topBarHeight).getUnion (menuArea);
    juce::Image picture (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (picture);
        g.drawImageAt (editor->createComponentSnapshot (editor->getLocalBounds()), editor->getScreenX() - area.getX(), editor->getScreenY() - area.getY());
        g.drawImageAt (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()), menuArea.getX() - area.getX(), menuArea.getY() - area.getY());
    }
    // The picture is only written out; the test checks just that writeSnapshot gave a valid file.
    EXPECT_TRUE (writeSnapshot (picture, "editor-menu-open.png").isValid());

    // Dismissing hands the menu's callback a 0.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000));
    runPostedMessages();

    // Nothing new on the desktop or in the editor and no rescan running show the 0 opened nothing.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    EXPECT_EQ (editor->getNumChildComponents(), children);
    EXPECT_EQ (processor->isContentRescanRunning(), false);
}

TEST_F (EditorMenuTest, EachChosenItemOpensItsPage)
{
    showEditorWithFocus();

    // "Change Colors": a page at the top centre of the editor, which takes the focus.
    AP_Editor::menuItemChosen (AP_Editor::colourPageItem, editor.get());
    // A SafePointer, since the page may close itself; it is deleted below so the next item starts
    // with no colour page.
    juce::Component::SafePointer<ColorShifter> colours (colourPageOf (*editor));
    ASSERT_NE (colours, nullptr);
    // A 150 by 150 page at the top, whose horizontal centre is the editor's.
    EXPECT_EQ (colours->getBounds(), juce::Rectangle<int> (editor->getWidth() / 2 - 75, 0, 150, 150));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return colours != nullptr && colours->hasKeyboardFocus (true); }, 3000));
    delete colours.getComponent();

    // "My Account": the account page directly on an overlay.
    AP_Editor::menuItemChosen (AP_Editor::accountItem, editor.get());
    EXPECT_NE (pageOnOverlay<AccountUI>(), nullptr);

    // "Automation": the automation panel in its own window.
    AP_Editor::menuItemChosen (AP_Editor::automationItem, editor.get());
    const auto toolWindows = componentsOnDesktop<TempWindow>();
    ASSERT_EQ (toolWindows.size(), 1);
    EXPECT_TRUE (toolWindows[0]->isParentOf (&editor->getAutomationControl()));

    // "Get Updates": the update panel in its titled panel on an overlay.
    AP_Editor::menuItemChosen (AP_Editor::updatesItem, editor.get());
    EXPECT_NE (pageOnOverlay<AutoUpdaterUI> (AutoUpdaterUI::windowTitle), nullptr);
    EXPECT_EQ (juce::String (AutoUpdaterUI::windowTitle), "Varnwell Software Plugins");

    // The colour page was deleted and the automation panel is in a TempWindow, so only the account
    // page and the update panel count.
    EXPECT_EQ (componentsOnDesktop<Screen>().size(), 2) << "one overlay per page";
}

// A host deletes the editor whenever it likes; the pages the editor opened go with it.
TEST_F (EditorMenuTest, ThePagesOpenedFromTheEditorCloseWithIt)
{
    showEditorWithFocus();
    AP_Editor::menuItemChosen (AP_Editor::updatesItem, editor.get());
    AP_Editor::menuItemChosen (AP_Editor::accountItem, editor.get());
    click (editor->getSaveButton());
    click (editor->getBrowseButton());
    ASSERT_EQ (componentsOnDesktop<Screen>().size(), 4) << "update panel, account page, save panel and browser";

    // Releasing the editor must take every overlay it opened with it once posted messages have
    // run.
    editor = nullptr;
    runPostedMessages();

    EXPECT_EQ (componentsOnDesktop<Screen>().size(), 0);
}

TEST_F (EditorMenuTest, TheColourPageChosenWithTheMouseStaysUntilTheUserClicksElsewhere)
{
    // The click on the menu button focuses it, the menu's window takes the display server's
    // focus and gives it back once it closes: the window then hands its focus to the button.
    showEditorWithFocus();
    ASSERT_NO_FATAL_FAILURE (chooseFromMainMenu ("Change Colors"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return colourPageOf (*editor) != nullptr; }));
    juce::Component::SafePointer<ColorShifter> colours (colourPageOf (*editor));

    // Two seconds of messages give the page time to close itself, were it going to, after the
    // menu's window gave up the focus.
    pumpMessagesFor (2000);
    ASSERT_NE (colours, nullptr) << "the page closed by itself";
    EXPECT_TRUE (colours->hasKeyboardFocus (true)) << "the page holds the focus once the menu has gone";

    // Its own controls work and keep it open.
    const auto light = colours->getModeButton().getToggleState();
    ASSERT_TRUE (RealPointer::click (colours->getModeButton()));
    // Three close checks' worth of time, so the page's check has run after the click.
    pumpMessagesFor (3 * ColorShifter::closeCheckMilliseconds);
    ASSERT_NE (colours, nullptr) << "a click on the toggle closed the page";
    EXPECT_NE (colours->getModeButton().getToggleState(), light);

    // A drag on the hue slider: the scheme follows the hue.
    auto& hue = colours->getHueSlider();
    // A real pointer presses near the slider's left end, setting a low hue, and then drags to its
    // middle, raising it past 0.35.
    ASSERT_TRUE (RealPointer::press (hue, juce::Point<int> (8, hue.getHeight() / 2)));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hue.getValue() < 0.15; })) << "the press sets the hue";
    RealPointer::moveTo (hue, juce::Point<int> (hue.getWidth() / 2, hue.getHeight() / 2));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hue.getValue() > 0.35; })) << "the drag moves the hue";
    ASSERT_TRUE (RealPointer::release());
    pumpMessagesFor (3 * ColorShifter::closeCheckMilliseconds);
    ASSERT_NE (colours, nullptr) << "a drag on a slider closed the page";
    // The style sheet's base colour takes the slider's hue, within 0.02.
    EXPECT_NEAR (StyleSheet::getDefault()->tableColour (StyleSheet::baseColourId).getHue(), hue.getValue(), 0.02);

    // A click on the main panel beside it, where the pads are, closes it.
    ASSERT_TRUE (RealPointer::click (*editor, juce::Point<int> (10, editor->getHeight() - 10)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return colours == nullptr; }));
}

TEST_F (EditorMenuTest, WithoutSeeThroughWindowsAPageOverlayShowsTheProgramDimmed)
{
    // Plain Xvfb has no compositor: a window's see-through pixels would show black.
    ASSERT_FALSE (juce::Desktop::canUseSemiTransparentWindows());

    editor->setTopLeftPosition (50, 50);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    ASSERT_NO_FATAL_FAILURE (chooseFromMainMenu ("My Account"));
    const auto overlays = componentsOnDesktop<Screen>();
    ASSERT_EQ (overlays.size(), 1);
    auto* overlay = overlays.getFirst();
    EXPECT_TRUE (overlay->isOpaque()) << "its window shows every pixel as painted";

    // A point of the editor's main panel beside the page: the editor's own colour, dimmed.
    const auto inEditor = juce::Point<int> (40, 120);
    const auto onScreen = editor->localPointToGlobal (inEditor);
    // The point must lie outside the account page, so the overlay shows the editor there, dimmed.
    ASSERT_FALSE (overlay->getContent()->getScreenBounds().contains (onScreen));

    const auto editorPixel = editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (inEditor.x, inEditor.y);
    const auto overlayPixel = overlay->createComponentSnapshot (overlay->getLocalBounds()).getPixelAt (onScreen.x - overlay->getScreenX(), onScreen.y - overlay->getScreenY());
    // The expected pixel is the editor's own pixel with dimColour laid over it.
    const auto dimmed = editorPixel.overlaidWith (juce::Colour (Screen::dimColour));

    EXPECT_EQ (overlayPixel.getAlpha(), 255);
    // Up to 3 per channel allows for rounding in the blend.
    EXPECT_NEAR (overlayPixel.getRed(), dimmed.getRed(), 3) << overlayPixel.toString() << " for " << editorPixel.toString();
    EXPECT_NEAR (overlayPixel.getGreen(), dimmed.getGreen(), 3);
    EXPECT_NEAR (overlayPixel.getBlue(), dimmed.getBlue(), 3);
    EXPECT_GT (overlayPixel.getRed(), 20) << "not black: the panel is red";
}

TEST_F (EditorMenuTest, OnlyTheStaffListsWholeAddressesSeeTheAdminMenu)
{
    // The lookalikes with non-ASCII letters test case folding only under a UTF-8 locale, so the
    // test stops if one could not be set.
    const Utf8Locale utf8;
    ASSERT_TRUE (utf8.active);

    const char* lookalikes[] {
        "xstaff@varnwell.example",
        "staff@varnwell.example.evil",
        "staff@varnwell",
        " staff@varnwell.example",
        "staff@varnwell.example\n",
        "staff@varnwell.example;admin@varnwell.example",
        "\xc5\xbftaff@varnwell.example", // long s, which upper-cases to S
        "adm\xc4\xb1n@varnwell.example", // dotless i, which upper-cases to I
        "",
        "player@example.org",
    };

    // None of these, from a padded or suffixed address to two joined addresses, may bring up the
    // Admin submenu.
    for (const auto* email : lookalikes)
    {
        signIn (juce::String::fromUTF8 (email));
        EXPECT_EQ (staffMenuOf (editor->createMainMenu()), nullptr) << "[" << email << "]";
    }

    // With no address at all, there is no Admin submenu either.
    shared().getUserData().removeProperty ("email", nullptr);
    EXPECT_EQ (staffMenuOf (editor->createMainMenu()), nullptr) << "signed out";

    for (const auto* email : { "staff@varnwell.example", "STAFF@Varnwell.Example", "admin@varnwell.example" })
    {
        signIn (email);
        const auto main = editor->createMainMenu();
        const auto entries = entriesOf (main);
        ASSERT_FALSE (entries.empty());
        // The Admin submenu is the last item of the main menu.
        EXPECT_EQ (entries.back().text, "Admin") << email;
        EXPECT_TRUE (entries.back().isSubMenu) << email;
    }

    const auto main = editor->createMainMenu();
    const auto* staff = staffMenuOf (main);
    ASSERT_NE (staff, nullptr);
    const auto entries = entriesOf (*staff);

    const std::vector<std::pair<int, juce::String>> expected {
        { 6, "Show Debug" }, { 7, "Refresh Current Preset" }, { 8, "Refresh All Presets" }, { 9, "Download All Pack Presets" }, { 10, "Export Current" }, { 11, "Export All Packs" }
    };

    ASSERT_EQ (entries.size(), expected.size());
    EXPECT_EQ (entries[0].colour, juce::Colour (0xffeee8aa)) << "pale gold first";

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].id, expected[i].first);
        EXPECT_EQ (entries[i].text, expected[i].second);

        // Each staff item after the first turns the hue 0.02 further than the item before it,
        // wrapping around the colour circle.
        if (i > 0)
        {
            EXPECT_LT (hueDistance (entries[i].colour.getHue(), entries[i - 1].colour.getHue() + 0.02f), 0.003f) << entries[i].text;
        }
    }
}

TEST_F (EditorMenuTest, StaffChoicesCallTheDebugHookAndStartTheExportJobs)
{
    addPreset ("Lead", {}, "Keys");
    scanAndWait();
    // A packs tree with one pack, Keys, holding the preset Lead, gives the export jobs something
    // to write.
    processor->packsTree = juce::ValueTree ("packs");
    juce::ValueTree pack ("Keys");
    pack.setProperty ("name", "Keys", nullptr);
    pack.appendChild (juce::ValueTree ("presets").setProperty ("p0", "Lead", nullptr), nullptr);
    processor->packsTree.appendChild (pack, nullptr);

    // The archive expected from either export, under the desktop export folder.
    const auto archive = Preset_Scanner::exportFolderOnDesktop().getChildFile ("VW_Padmira/Keys/Keys.zip");

    // Not for anyone else, even when a choice arrives.
    for (auto result : { AP_Editor::showDebugItem, AP_Editor::exportCurrentItem, AP_Editor::exportAllPacksItem })
    {
        AP_Editor::menuItemChosen (result, editor.get());
        EXPECT_FALSE (processor->isContentRescanRunning()) << result;
    }

    EXPECT_FALSE (shared().debugMode);

    signIn ("staff@varnwell.example");
    const auto desktopComponents = juce::Desktop::getInstance().getNumComponents();
    AP_Editor::menuItemChosen (AP_Editor::showDebugItem, editor.get());
    EXPECT_TRUE (shared().debugMode);
    // The debug choice only sets debugMode; nothing new appears on the desktop.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents) << "the instrument has nothing to show";

    for (auto result : { AP_Editor::exportCurrentItem, AP_Editor::exportAllPacksItem })
    {
        // The export folder is cleared before each job, so an archive found afterwards was written
        // by that job.
        Preset_Scanner::exportFolderOnDesktop().deleteRecursively();

        AP_Editor::menuItemChosen (result, editor.get());
        EXPECT_TRUE (processor->isContentRescanRunning()) << result;
        // Each export runs as a content rescan; up to 60 s are allowed for it to end.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor->isContentRescanRunning(); }, 60000)) << result;
        EXPECT_TRUE (archive.existsAsFile()) << result;
    }
}

TEST_F (EditorMenuTest, SaveButtonOpensTheSavePanelOnAnOverlay)
{
    editor->setSize (860, 616);
    click (editor->getSaveButton());

    auto* panel = pageOnOverlay<PresetSavePanel> ("Save Preset");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (componentsOnDesktop<Screen>().size(), 1);
    // Opening the panel leaves the save button where the top bar layout puts it.
    EXPECT_EQ (editor->getSaveButton().getBounds(), AP_Editor::layOutTopBar (860).save);
}

TEST_F (EditorMenuTest, BrowseButtonOpensThePresetBrowserTitledAfterTheProcessor)
{
    click (editor->getBrowseButton());

    // The browser's panel is titled with the processor's name followed by Presets.
    const auto title = processor->getName() + " Presets";
    auto* page = pageOnOverlay<PresetBrowserLayout> (title);
    ASSERT_NE (page, nullptr) << title;
    // The browser page is 700 wide.
    EXPECT_EQ (page->getBounds().getWidth(), 700);
    EXPECT_EQ (componentsOnDesktop<Screen>().size(), 1);
}
