#pragma once

#include "core/SharedDataTesting.h"
#include "library/VW_PluginListPanel.h"
#include "library/VW_PluginListPanel_Scanner.h"
#include "library/VW_PluginListPanel_TableModel.h"
#include "support/LocalTestService.h"
#include "support/StandardErrorWatch.h"
#include "support/StuckChildren.h"

/** The project's own VST3 bundle, built before the test program. */
inline const juce::File builtBundle { PADMIRA_VST3_BUNDLE };

/** A shared data object whose settings point the web client, and the hosted copies of the
    plug-in, where nothing listens; the plug-in list window opened through its command; and
    helpers that go through the window's own menus.
*/
class PluginListTest : public SharedDataTest
{
protected:
    void SetUp() override
    {
        SharedDataTest::SetUp();
        ASSERT_TRUE (builtBundle.isDirectory()) << builtBundle.getFullPathName();

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (MySharedData::settingsFileLocation(), options);

        for (const auto* key : { ServiceAddresses::serviceAddressKey, ServiceAddresses::marketplaceAddressKey, ServiceAddresses::siteAddressKey })
            settings.setValue (key, LocalTestService::deadAddress());

        ASSERT_TRUE (settings.save());

        sharedData = std::make_unique<SharedData>();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override
    {
        closeAlertWindows();

        for (auto* panel : panelsOnDesktop())
            delete panel;

        delete panelOffDesktop.getComponent();
        sharedData.reset();
        folder.deleteRecursively();
        EXPECT_FALSE (moduleOutput.takeText().contains ("JUCE Assertion failure")) << "an assertion of a hosted module";
        SharedDataTest::TearDown();
    }

    static void TearDownTestSuite() { endChildrenStuckBeforeExec(); }

    MySharedData& shared() { return sharedData->getObject(); }
    juce::KnownPluginList& known() { return shared().getKnownPlugins(); }

    static juce::Array<VW_PluginListPanel*> panelsOnDesktop()
    {
        juce::Array<VW_PluginListPanel*> panels;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* panel = dynamic_cast<VW_PluginListPanel*> (juce::Desktop::getInstance().getComponent (i)))
                panels.add (panel);

        return panels;
    }

    static juce::Array<juce::AlertWindow*> alertWindows()
    {
        juce::Array<juce::AlertWindow*> windows;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                windows.add (window);

        return windows;
    }

    static void closeAlertWindows()
    {
        for (auto* window : alertWindows())
            if (window->isCurrentlyModal (false))
                window->exitModalState (0);

        pumpMessagesFor (20);
    }

    /** The text of an alert window, read from the label it keeps for screen readers. */
    static juce::String messageOf (juce::AlertWindow& window)
    {
        for (auto* child : window.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText().fromFirstOccurrenceOf (window.getName() + ". ", false, false);

        return {};
    }

    /** Opens the window through the command, as the menus do. */
    VW_PluginListPanel& openPanel()
    {
        const auto before = panelsOnDesktop();
        EXPECT_TRUE (shared().perform (juce::ApplicationCommandTarget::InvocationInfo (MySharedData::managePluginsCommand)));

        for (auto* panel : panelsOnDesktop())
            if (! before.contains (panel))
                return *panel;

        ADD_FAILURE() << "the command opened no window";
        panelOffDesktop = new VW_PluginListPanel (shared().formatManager, known(), {}, nullptr);
        return *panelOffDesktop;
    }

    static std::optional<juce::PopupMenu::Item> findItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return it.getItem();

        return std::nullopt;
    }

    static void choose (const juce::PopupMenu& menu, const juce::String& text)
    {
        const auto item = findItem (menu, text);
        ASSERT_TRUE (item.has_value()) << text;
        ASSERT_TRUE (item->isEnabled) << text;
        ASSERT_TRUE (item->action != nullptr) << text;
        item->action();
    }

    /** Runs a VST3 scan of these folders through the window's menu and chooser; returns the text
        of the "Scan complete" box, empty when none was shown.
    */
    juce::String scan (VW_PluginListPanel& panel, const juce::FileSearchPath& folders)
    {
        choose (panel.createOptionsMenu(), "Scan for new or updated VST3 plug-ins");

        auto* scanner = panel.getCurrentScanner();

        if (scanner == nullptr)
        {
            ADD_FAILURE() << "no scan started";
            return {};
        }

        EXPECT_FALSE (panel.isVisible());
        scanner->getFolderList().setPath (folders);
        scanner->getFolderChooser().chooserDoneButton.triggerClick();

        juce::Component::SafePointer<VW_PluginListPanel> safePanel (&panel);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return safePanel == nullptr || safePanel->getCurrentScanner() == nullptr; }, 120000))
            << "the scan did not end";

        pumpMessagesFor (20);

        for (auto* window : alertWindows())
            if (window->getName() == VW_PluginListPanel::scanCompleteTitle)
                return messageOf (*window);

        return {};
    }

    /** A copy of the built bundle below the test folder, under its own name. */
    juce::File copyOfBundle (const juce::String& subfolder)
    {
        const auto target = folder.getChildFile (subfolder).getChildFile (builtBundle.getFileName());
        EXPECT_TRUE (target.getParentDirectory().createDirectory());
        EXPECT_TRUE (builtBundle.copyDirectoryTo (target));
        return target;
    }

    juce::StringArray knownFiles()
    {
        juce::StringArray files;

        for (const auto& d : known().getTypes())
            files.add (d.fileOrIdentifier);

        return files;
    }

    // Made first and destroyed last, so it sees everything a hosted module writes.
    StandardErrorWatch moduleOutput;
    std::unique_ptr<SharedData> sharedData;
    juce::Component::SafePointer<VW_PluginListPanel> panelOffDesktop;
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("plugin folders");
};
