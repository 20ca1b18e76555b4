#include "support/MessagePump.h"
#include "ui/TempWindow.h"
#include "ui/support/EditorTesting.h"

namespace
{
    juce::Array<TempWindow*> toolWindowsOnDesktop()
    {
        juce::Array<TempWindow*> windows;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<TempWindow*> (desktop.getComponent (i)))
                windows.add (window);

        return windows;
    }
}

class AutomationWindowTest : public EditorTest
{
};

TEST_F (AutomationWindowTest, EditorPointsItsPanelAtTheProcessorAndItsMenuOpensIt)
{
    auto editor = makeEditor();
    auto& panel = editor->getAutomationControl();
    EXPECT_EQ (panel.getList().getTarget(), processor.get());
    EXPECT_FALSE (panel.isShowing()) << "not a child of the editor";

    auto menu = editor->createMainMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    juce::StringArray texts;
    while (items.next())
        texts.add (items.getItem().text);
    EXPECT_TRUE (texts.contains ("Automation"));

    AP_Editor::menuItemChosen (AP_Editor::automationItem, editor.get());
    const auto windows = toolWindowsOnDesktop();
    ASSERT_EQ (windows.size(), 1);
    EXPECT_TRUE (panel.isShowing());
    EXPECT_TRUE (windows[0]->isParentOf (&panel));

    windows[0]->closeButtonPressed();
    EXPECT_TRUE (toolWindowsOnDesktop().isEmpty());
    EXPECT_EQ (panel.getParentComponent(), nullptr) << "the panel stays the editor's";
}

TEST_F (AutomationWindowTest, TheInstrumentsEmptyParameterListOffersNoAddMenu)
{
    auto editor = makeEditor();
    auto& list = editor->getAutomationControl().getList();
    ASSERT_EQ (processor->getNumParams(), 0);

    list.setSize (200, 150);
    list.getAddButton().triggerClick();
    pumpMessagesFor (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (list.getNumRows(), 0);
}
