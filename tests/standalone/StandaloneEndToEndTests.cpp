#include "standalone/StandaloneAppFixture.h"
#include "support/DesktopComponents.h"

#include "core/PadmiraUI.h"
#include "core/PresetFile.h"
#include "core/ValueTreeFile.h"
#include "screens/AccountUI.h"
#include "screens/ItemRows.h"
#include "screens/PresetBrowserLayout.h"
#include "screens/PresetSavePanel.h"
#include "screens/SectionSelector.h"
#include "screens/UserProfileLayout.h"
#include "support/DesktopNotices.h"
#include "support/RealKeyboard.h"
#include "support/Snapshots.h"
#include "ui/AP_Editor.h"
#include "ui/AudioSettingsLayout.h"
#include "ui/ColorShifter.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"

#include <array>
#include <map>
#include <vector>

namespace
{
    constexpr const char* searchPath = "/presets/get_presets/";
    constexpr const char* downloadPath = "/presets/download_preset/";
    constexpr const char* uploadPath = "/presets/upload_preset/";
    constexpr const char* startingPreset = "Default";

    /** The preset the service offers: its name, and the scale its state plays. */
    struct OnlinePreset
    {
        const char* name;
        int scale, base;
    };

    constexpr OnlinePreset nightDrive { "Night Drive", 1453, 50 };
    constexpr int changedScale = 1709; // "Dorian" in the panel's scale box

    /** Key "E " and octave "0" in the panel's boxes: the E above note 48. */
    constexpr struct
    {
        int keyItemId, octaveItemId, base;
    } changedKey { 5, 3, 52 };
    const juce::String savedName { "Evening Set" };

    const juce::String userEmail { "player@example.test" };

    /** The titled window on an overlay, with the page in it. */
    SettingsWindow* windowOnOverlay (const juce::String& title)
    {
        for (auto* screen : componentsOnDesktop<Screen>())
            if (auto* window = dynamic_cast<SettingsWindow*> (screen->getContent()); window != nullptr && window->getTitle() == title)
                return window;

        return nullptr;
    }

    template <typename PageType>
    PageType* pageIn (SettingsWindow* window)
    {
        return window != nullptr ? dynamic_cast<PageType*> (window->getContent()) : nullptr;
    }

    int openModals() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    /** A press and release at a component's centre, through its window as a person clicks. */
    void click (juce::Component& target)
    {
        mouseAtCentre (target, true);
        mouseAtCentre (target, false);
    }

    /** The keys that reach an item of a menu from its opening: the item's place among the items
        that can be chosen, at each level of sub-menus.
    */
    bool findItem (const juce::PopupMenu& menu, const juce::String& text, std::vector<int>& path)
    {
        int place = 0;

        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        {
            const auto& item = items.getItem();

            if (item.isSeparator || ! item.isEnabled)
                continue;

            path.push_back (place++);

            if (item.subMenu != nullptr ? findItem (*item.subMenu, text, path) : item.text == text)
                return true;

            path.pop_back();
        }

        return false;
    }

    void pressKey (juce::Component& menuWindow, int keyCode) { menuWindow.keyPressed (juce::KeyPress (keyCode)); }

    float meanBrightness (const juce::Image& image)
    {
        double sum = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += (double) image.getPixelAt (x, y).getBrightness();

        return (float) (sum / juce::jmax (1, image.getWidth() * image.getHeight()));
    }

    std::array<int, Padmira_AP::numPads> notesOf (int scale, int base)
    {
        std::array<int, Padmira_AP::numPads> notes {};

        for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
            notes[(size_t) pad] = Padmira_AP::getNoteForPad (pad, scale, base);

        return notes;
    }

} // namespace

/** The program started as a signed-in user, with its settings pointing at the local test service,
    which offers one preset in its search and delivers it when the processor asks for it.
*/
class StandaloneEndToEnd : public StandaloneApp
{
protected:
    void SetUp() override
    {
        StandaloneApp::SetUp();
        pointWebServiceHere();
        signIn();
        service.script (searchPath, searchReply());
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessagesUntil ([] { return openModals() == 0; }, 2000);

        for (auto* overlay : componentsOnDesktop<Screen>())
            delete overlay;

        closeNoticesOnDesktop();
        StandaloneApp::TearDown();
    }

    void pointWebServiceHere()
    {
        auto settings = openSettings();

        for (const auto* key : { ServiceAddresses::serviceAddressKey, ServiceAddresses::marketplaceAddressKey, ServiceAddresses::siteAddressKey })
            settings->setValue (key, service.getAddress());

        ASSERT_TRUE (settings->save());
    }

    static void signIn()
    {
        juce::ValueTree user ("userData");
        user.setProperty ("id", 7, nullptr);
        user.setProperty ("email", userEmail, nullptr);
        user.setProperty ("name", "Pat Player", nullptr);
        ASSERT_TRUE (ValueTreeFile::write (MySharedData::userDataFile(), user, ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse));
    }

    static LocalTestService::Script searchReply()
    {
        LocalTestService::Script s;
        s.body = std::string ("{\"presets\": [{\"id\": 31, \"name\": \"") + nightDrive.name + "\", \"preset_name\": \"" + nightDrive.name
                 + "\", \"tags\": \"dark \\\"slow pad\\\"\", \"comments\": \"For the last song.\", \"userId\": 5}], "
                   "\"pagination\": {\"page\": 1, \"pages\": 1}}";
        s.contentType = "application/json";
        return s;
    }

    /** Once the program runs: the service delivers a preset file with a state of that scale. */
    void offerPresetForDownload()
    {
        Padmira_AP source;
        source.setScale (nightDrive.scale, nightDrive.base);
        juce::MemoryBlock state;
        source.getStateInformation (state);

        juce::ValueTree meta ("meta");
        meta.setProperty ("product_name", processor().getName(), nullptr);
        meta.setProperty ("preset_name", nightDrive.name, nullptr);
        meta.setProperty ("name", nightDrive.name, nullptr);

        LocalTestService::Script s;
        s.body = PresetFile::toText (PresetFile::build (meta, PresetFile::stateToText (state))).toStdString();
        s.contentType = "application/octet-stream";
        service.script (downloadPath, s);
    }

    /** A first start has no preset of its own: the first blocks fetch the default one. */
    void waitForTheStartingPreset()
    {
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            return ! service.requestsTo (downloadPath).empty() && processor().getProgramNames().contains (startingPreset)
                   && ! processor().isLoading();
        }));
    }

    AP_Editor& editor()
    {
        return dynamic_cast<AP_Editor&> (*app->getWindow()->getEditor());
    }

    std::array<int, Padmira_AP::numPads> padNotes()
    {
        std::array<int, Padmira_AP::numPads> notes {};

        for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
            notes[(size_t) pad] = processor().getNoteForPad (pad);

        return notes;
    }

    juce::String currentProgramName() { return processor().getProgramName (processor().getCurrentProgram()); }

    bool loaded (const juce::String& name)
    {
        return pumpMessagesUntil ([&] { return processor().getCurrentPresetName() == name && ! processor().isLoading(); });
    }

    SettingsWindow* openBrowser()
    {
        click (editor().getBrowseButton());
        const auto title = processor().getName() + PresetBrowserLayout::titleSuffix;
        pumpMessagesUntil ([&] { return windowOnOverlay (title) != nullptr; });
        return windowOnOverlay (title);
    }

    /** Types a word into the page's search box through its editor, and waits for the rows. */
    void search (PresetBrowserLayout& page, const juce::String& word, int expectedRows)
    {
        auto& box = page.getSearchScreen().getSearchBox();
        box.showEditor();
        ASSERT_NE (box.getCurrentTextEditor(), nullptr);
        box.getCurrentTextEditor()->setText (word, false);
        box.hideEditor (false);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return page.getSearchScreen().getResults().getNumChildren() == expectedRows; }));
    }

    SettingsWindow* openSavePanel()
    {
        click (editor().getSaveButton());
        pumpMessagesUntil ([&] { return windowOnOverlay (PresetSavePanel::windowTitle) != nullptr; });
        return windowOnOverlay (PresetSavePanel::windowTitle);
    }

    void openChooserMenu()
    {
        click (editor().getPresetsBox());
        ASSERT_TRUE (pumpMessagesUntil ([] { return openModals() > 0 && ! menuWindowsOnDesktop().isEmpty(); }));
    }

    /** Picks a chooser item by the keys a person presses in the open menu. */
    void chooseFromOpenMenu (const juce::String& text)
    {
        std::vector<int> path;
        ASSERT_TRUE (findItem (editor().getPresetsBox().getMenu(), text, path)) << text;

        for (size_t level = 0; level < path.size(); ++level)
        {
            if (level > 0)
            {
                pressKey (*menuWindowsOnDesktop().getLast(), juce::KeyPress::rightKey);
                ASSERT_TRUE (pumpMessagesUntil ([&] { return menuWindowsOnDesktop().size() == (int) level + 1; }));
            }

            // The first down key of the top menu reaches its first item; a sub-menu opens on it.
            for (int i = 0; i < path[level] + (level == 0 ? 1 : 0); ++i)
                pressKey (*menuWindowsOnDesktop().getLast(), juce::KeyPress::downKey);
        }

        pressKey (*menuWindowsOnDesktop().getLast(), juce::KeyPress::returnKey);
        ASSERT_TRUE (pumpMessagesUntil ([] { return openModals() == 0; }));
    }

    LocalTestService service;
};

//==============================================================================
TEST_F (StandaloneEndToEnd, FindLoadChangeSaveAndChooseAPresetThroughTheWindow)
{
    startApp();
    ASSERT_NO_FATAL_FAILURE (waitForTheStartingPreset());
    offerPresetForDownload();
    service.clearRecords();
    auto& ui = *findIn<PadmiraUI> (*app->getWindow());
    const auto startNotes = padNotes();
    ASSERT_NE (startNotes, notesOf (nightDrive.scale, nightDrive.base)) << "the fixture needs a preset that changes the pads";

    // The browse button opens the browser page in its titled window.
    auto* browserWindow = openBrowser();
    ASSERT_NE (browserWindow, nullptr);
    EXPECT_EQ (browserWindow->getTitle(), "VW Padmira Presets");
    juce::Component::SafePointer<PresetBrowserLayout> page (pageIn<PresetBrowserLayout> (browserWindow));
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->isShowing());
    EXPECT_TRUE (browserWindow->isShowing());

    // The typed word goes to the service; its row shows in the table.
    ASSERT_NO_FATAL_FAILURE (search (*page, "night", 1));
    EXPECT_EQ (service.requestsTo (searchPath).back().field ("search"), "night");
    auto& table = page->getSearchScreen().getItemTable().getTable();
    ASSERT_EQ (table.getNumRows(), 1);
    auto* cell = table.getCellComponent (1, 0);
    ASSERT_NE (cell, nullptr);
    EXPECT_TRUE (cell->isShowing());

    // A click on the row shows it in the details box, with its uploader asked for.
    click (*cell);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page->preset[ItemRows::nameKey].toString() == nightDrive.name; }));
    auto& details = page->getDetailsBox();
    EXPECT_EQ (details.getShownTree(), page->preset);
    EXPECT_EQ (details.getView(), PropertiesBox::presetView);
    EXPECT_TRUE (details.authorBox.isVisible());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return details.authorBox.nameField.getText() == "Test User"; }));
    ASSERT_TRUE (page->loadButton.isEnabled());

    // "Load" fetches the preset by its name, closes the page and the pads play its scale.
    click (page->loadButton);
    ASSERT_TRUE (loaded (nightDrive.name));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page == nullptr; })) << "the page closed with its window";
    EXPECT_EQ (windowOnOverlay ("VW Padmira Presets"), nullptr);
    ASSERT_EQ (service.requestsTo (downloadPath).size(), 1u);
    EXPECT_EQ (service.requestsTo (downloadPath)[0].field ("preset_name"), nightDrive.name);
    EXPECT_EQ (currentProgramName(), nightDrive.name);
    EXPECT_EQ (padNotes(), notesOf (nightDrive.scale, nightDrive.base));
    EXPECT_NE (padNotes(), startNotes);

    // The panel's boxes change the layout as a person's choices do: key "E ", octave "0", "Dorian".
    ui.keyBox.setSelectedId (changedKey.keyItemId, juce::sendNotificationSync);
    ui.octaveBox.setSelectedId (changedKey.octaveItemId, juce::sendNotificationSync);
    ui.scaleBox.setSelectedId (changedScale, juce::sendNotificationSync);
    ASSERT_EQ (processor().scaleMask.load(), changedScale);
    ASSERT_EQ (processor().baseNote.load(), changedKey.base);
    ASSERT_EQ (padNotes(), notesOf (changedScale, changedKey.base));

    // The save button's panel writes the preset under the new name, uploads it and closes.
    auto* saveWindow = openSavePanel();
    ASSERT_NE (saveWindow, nullptr);
    juce::Component::SafePointer<PresetSavePanel> panel (pageIn<PresetSavePanel> (saveWindow));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->nameEditor.getText(), nightDrive.name);
    ASSERT_TRUE (panel->saveButton.isEnabled()) << "signed in";
    service.clearRecords();

    panel->nameEditor.setText (savedName);
    click (panel->saveButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel == nullptr; })) << "the panel closed";
    EXPECT_EQ (windowOnOverlay (PresetSavePanel::windowTitle), nullptr);
    ASSERT_TRUE (loaded (savedName));

    const auto file = processor().getPluginPresetFolder().getChildFile ("User").getChildFile (savedName + PresetFile::extension);
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto root = PresetFile::read (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("preset_name"), savedName);
    {
        Padmira_AP reader;
        const auto state = PresetFile::stateFromText (root->getStringAttribute (PresetFile::stateKey));
        reader.setStateInformation (state.getData(), (int) state.getSize());

        // The restore may finish on the message thread.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return reader.scaleMask.load() == changedScale && reader.baseNote.load() == changedKey.base; }))
            << "the file holds the changed scale: " << reader.scaleMask.load() << " on " << reader.baseNote.load();
    }

    const auto uploads = service.requestsTo (uploadPath);
    ASSERT_EQ (uploads.size(), 1u);
    EXPECT_EQ (uploads[0].field ("preset_name"), savedName.toStdString());
    EXPECT_EQ (uploads[0].field ("user_email"), userEmail.toStdString());
    const auto* sentFile = uploads[0].part ("preset_file");
    ASSERT_NE (sentFile, nullptr);
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (sentFile->content, std::string (static_cast<const char*> (written.getData()), written.getSize())) << "the upload carries the written file";
    EXPECT_TRUE (pumpMessagesUntil ([] { return noticesShownSinceMark().contains ("Preset Saved"); }));

    // Away to the other preset, then back through the chooser's menu.
    ASSERT_NO_FATAL_FAILURE (openChooserMenu());
    ASSERT_NO_FATAL_FAILURE (chooseFromOpenMenu (nightDrive.name));
    ASSERT_TRUE (loaded (nightDrive.name));
    EXPECT_EQ (padNotes(), notesOf (nightDrive.scale, nightDrive.base));

    ASSERT_NO_FATAL_FAILURE (openChooserMenu());
    ASSERT_NO_FATAL_FAILURE (chooseFromOpenMenu (savedName));
    ASSERT_TRUE (loaded (savedName));
    EXPECT_EQ (currentProgramName(), savedName);
    EXPECT_EQ (padNotes(), notesOf (changedScale, changedKey.base));
}

//==============================================================================
TEST_F (StandaloneEndToEnd, EveryPageTheEditorOpensIsPicturedInTheDarkAndTheLightScheme)
{
    startApp();
    ASSERT_NO_FATAL_FAILURE (waitForTheStartingPreset());
    auto& e = editor();
    std::map<juce::String, float> darkBrightness;

    const auto picture = [&] (const juce::String& page, bool light, const juce::Image& image) {
        SCOPED_TRACE (page.toStdString());
        ASSERT_TRUE (image.isValid());
        const auto readBack = writeSnapshot (image, "e2e-" + page + (light ? "-light.png" : "-dark.png"));
        ASSERT_EQ (readBack.getBounds(), image.getBounds());

        // Each page follows the scheme the colour page chose.
        const auto brightness = meanBrightness (image);

        if (! light)
            darkBrightness[page] = brightness;
        else
            EXPECT_GT (brightness, darkBrightness[page] + 0.05f) << "the light page is not lighter than the dark one";
    };

    const auto pictureWindow = [&] (const juce::String& page, bool light, SettingsWindow* window) {
        ASSERT_NE (window, nullptr) << page;
        picture (page, light, window->createComponentSnapshot (window->getLocalBounds()));
        click (window->getCloseButton());
        ASSERT_TRUE (pumpMessagesUntil ([] { return componentsOnDesktop<Screen>().isEmpty(); })) << page;
    };

    for (const auto light : { false, true })
    {
        // The colour page's mode button sets the scheme for the whole window. The page stays
        // until the user clicks beside it, wherever the display server puts the focus.
        AP_Editor::menuItemChosen (AP_Editor::colourPageItem, &e);
        juce::Component::SafePointer<ColorShifter> colours (findIn<ColorShifter> (e));
        ASSERT_NE (colours, nullptr);
        pumpMessagesFor (200);
        ASSERT_NE (colours, nullptr) << "the page closed by itself";

        if (colours->getModeButton().getToggleState() != light)
            click (colours->getModeButton());

        ASSERT_EQ (colours->getModeButton().getToggleState(), light);
        EXPECT_EQ (colours->getModeButton().getButtonText(), light ? ColorShifter::lightText : ColorShifter::darkText);
        pumpMessagesFor (200);
        ASSERT_NE (colours, nullptr) << "the page closed by itself";
        picture ("colour-page", light, colours->createComponentSnapshot (colours->getLocalBounds()));
        picture ("program", light, app->getWindow()->createComponentSnapshot (app->getWindow()->getLocalBounds()));
        delete colours.getComponent();

        // The browser page with the service's rows.
        auto* browserWindow = openBrowser();
        auto* page = pageIn<PresetBrowserLayout> (browserWindow);
        ASSERT_NE (page, nullptr);
        ASSERT_NO_FATAL_FAILURE (search (*page, "night", 1));
        pumpMessagesFor (200);
        pictureWindow ("browser", light, browserWindow);

        pictureWindow ("save-panel", light, openSavePanel());

        // The chooser with its menu open below it.
        ASSERT_NO_FATAL_FAILURE (openChooserMenu());
        {
            auto& box = e.getPresetsBox();
            auto* menu = menuWindowsOnDesktop().getLast();
            const auto area = box.getScreenBounds().getUnion (menu->getScreenBounds());
            juce::Image sheet (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
            juce::Graphics g (sheet);
            g.drawImageAt (box.createComponentSnapshot (box.getLocalBounds()), box.getScreenX() - area.getX(), box.getScreenY() - area.getY());
            g.drawImageAt (menu->createComponentSnapshot (menu->getLocalBounds()), menu->getScreenX() - area.getX(), menu->getScreenY() - area.getY());
            picture ("chooser-menu", light, sheet);
        }
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpMessagesUntil ([] { return openModals() == 0; }));

        // The account page, directly on its overlay.
        auto* account = e.showAccountPage();
        ASSERT_NE (account, nullptr);
        pumpMessagesFor (200);
        picture ("account-page", light, account->createComponentSnapshot (account->getLocalBounds()));

        for (auto* overlay : componentsOnDesktop<Screen>())
            delete overlay;

        AP_Editor::menuItemChosen (AP_Editor::audioSettingsItem, &e);
        auto* audioWindow = windowOnOverlay ("Audio & Midi");
        ASSERT_NE (pageIn<AudioSettingsLayout> (audioWindow), nullptr);
        pictureWindow ("audio-midi-settings", light, audioWindow);
    }
}

//==============================================================================
TEST_F (StandaloneEndToEnd, AnAccountRefreshAnsweredAfterASignOutAndAnotherLoginLeavesTheNewAccountInTheUserFile)
{
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    constexpr const char* userInfoPath = "/registration/get_user_info/";
    const juce::String bob ("bob@example.test");

    // The refresh for the signed-in user is held at the service; later user-info requests (the
    // login's) are answered for the account that asks.
    LocalTestService::Script held;
    held.held = true;
    held.body = "{\"userId\": 42, \"email\": \"" + userEmail.toStdString() + "\", \"name\": \"Pat Player\", \"headline\": \"Pat's keys\"}";
    held.contentType = "application/json";
    service.scriptInTurn (userInfoPath, { held });
    service.script (userInfoPath, [&] {
        LocalTestService::Script s;
        s.body = "{\"userId\": 77, \"email\": \"" + bob.toStdString() + "\", \"name\": \"Bob\"}";
        s.contentType = "application/json";
        return s;
    }());
    service.script ("/customer/login/", [&] {
        LocalTestService::Script s;
        s.body = "{\"id\": 77, \"email\": \"" + bob.toStdString() + "\", \"name\": \"Bob\"}";
        s.contentType = "application/json";
        return s;
    }());

    // Stored with the service's id, the start asks for nothing; the refresh is asked below, as a
    // start without the id asks it (once per module, which an earlier program may have used up).
    auto stored = ValueTreeFile::read (MySharedData::userDataFile()).tree;
    ASSERT_TRUE (ValueTreeFile::write (MySharedData::userDataFile(), stored.setProperty ("userId", 7, nullptr), ValueTreeFile::smallFile, ValueTreeFile::Excess::refuse));

    startApp();
    ASSERT_NO_FATAL_FAILURE (waitForTheStartingPreset());
    shared().userData.removeProperty ("userId", nullptr);
    processor().refreshUserInfo();
    ASSERT_TRUE (service.waitForRequests (userInfoPath, 1));

    // The account page from the editor's menu.
    ASSERT_TRUE (RealPointer::click (editor().getMenuButton()));
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! menuWindowsOnDesktop().isEmpty(); }));
    ASSERT_TRUE (RealPointer::chooseMenuItem ("My Account"));
    AccountUI* account = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        for (auto* screen : componentsOnDesktop<Screen>())
            if ((account = dynamic_cast<AccountUI*> (screen->getContent())) != nullptr)
                return account->isShowing();

        return false;
    }));

    // "MY ACCOUNT", then "Logout".
    auto& selector = account->getSelector();
    const auto band = selector.getHeight() / 3;
    ASSERT_TRUE (RealPointer::click (selector, juce::Point<int> (selector.getWidth() / 2, band + band / 2)));
    auto* profile = dynamic_cast<UserProfileLayout*> (account->getPage (SectionSelector::myAccount));
    ASSERT_NE (profile, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return profile->signInButton.isShowing(); }));
    ASSERT_TRUE (RealPointer::click (profile->signInButton));
    auto& form = account->getLoginForm();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return form.isShowing(); })) << "no login form after the logout";

    // Another account logs in, typed as a person types.
    if (form.isSignUpMode())
    {
        ASSERT_TRUE (RealPointer::click (form.getLoginToggle()));
    }

    ASSERT_TRUE (RealPointer::click (form.getUserField()));
    ASSERT_TRUE (RealKeyboard::type (bob));
    ASSERT_TRUE (RealKeyboard::pressReturn());
    ASSERT_TRUE (RealPointer::click (form.getPasswordField()));
    ASSERT_TRUE (RealKeyboard::type ("Secret-2"));
    ASSERT_TRUE (RealKeyboard::pressReturn());
    EXPECT_EQ (form.getUserField().getText(), bob);
    ASSERT_TRUE (RealPointer::click (form.getActionButton()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return account->getSelector().isShowing(); })) << "no signed-in face after the login";
    EXPECT_EQ (service.requestsTo ("/customer/login/").back().field ("email"), bob.toStdString());

    // Now the first account's refresh is answered.
    service.release (userInfoPath);
    auto& client = processor().getWebClient();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! client.isThreadRunning() && client.results.size() == 0; }));
    pumpMessagesFor (100);

    EXPECT_EQ (shared().getUserEmail(), bob);
    EXPECT_EQ ((int) shared().userData["userId"], 77);
    EXPECT_FALSE (shared().userData.hasProperty ("headline"));

    // What the program leaves in the user file when it ends, the page closed first.
    const juce::Component::SafePointer<AccountUI> page (account);
    ASSERT_TRUE (RealPointer::click (account->getCloseButton()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page == nullptr && componentsOnDesktop<Screen>().isEmpty(); }));
    quitApp();
    stored = ValueTreeFile::read (MySharedData::userDataFile()).tree;
    EXPECT_EQ (stored["email"].toString(), bob);
    EXPECT_EQ ((int) stored["userId"], 77);
    EXPECT_EQ ((int) stored["id"], 77);
    EXPECT_FALSE (stored.hasProperty ("headline"));
}
