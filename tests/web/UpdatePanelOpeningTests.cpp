#include "support/LocalTestService.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"
#include "ui/support/EditorTesting.h"
#include "web/AutoUpdaterUI.h"

namespace
{
    /** The overlay on the desktop that shows the update panel, or nullptr. */
    Screen* findUpdateOverlay()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* screen = dynamic_cast<Screen*> (desktop.getComponent (i)))
                if (auto* window = dynamic_cast<SettingsWindow*> (screen->getContent()))
                    if (dynamic_cast<AutoUpdaterUI*> (window->getContent()) != nullptr)
                        return screen;

        return nullptr;
    }
} // namespace

TEST_F (EditorTest, TheEditorsSharedDataOpensTheUpdatePanelOverTheEditor)
{
    LocalTestService service;
    service.activate();
    LocalTestService::Script versions;
    versions.body = "[{\"product\": \"Padmira\", \"version\": \"6.85\", \"download\": \"" + (service.getAddress() + "/files/Padmira%20Setup.exe").toStdString() + "\"}]";
    versions.contentType = "application/json";
    service.script (API_Adaptor::currentVersionsPath, versions);

    auto editor = makeEditor();
    editor->addToDesktop (0);
    editor->setVisible (true);

    AutoUpdaterUI::openUpdatePanel (shared());

    juce::Component::SafePointer<Screen> screen (findUpdateOverlay());
    ASSERT_NE (screen, nullptr);
    auto* window = dynamic_cast<SettingsWindow*> (screen->getContent());
    juce::Component::SafePointer<AutoUpdaterUI> panel (dynamic_cast<AutoUpdaterUI*> (window->getContent()));

    EXPECT_EQ (window->getTitle(), AutoUpdaterUI::windowTitle);
    EXPECT_EQ (panel->getBounds().getWidth(), 500);
    EXPECT_EQ (panel->getBounds().getHeight(), 550);
    EXPECT_TRUE (screen->isShowing());

    // The panel reads this program's own version from the shared user data, and its own
    // timer paints the row once the reply is in.
    EXPECT_EQ (panel->getInstalledVersion ("Padmira"), 6.85f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return panel->getActionButton (0) != nullptr; }));
    EXPECT_EQ (panel->getActionButton (0)->getButtonText(), "Up To Date");

    // "X" closes the overlay with its window and panel.
    window->getCloseButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen == nullptr && panel == nullptr; }));
    EXPECT_EQ (findUpdateOverlay(), nullptr);
}
