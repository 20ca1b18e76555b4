/*
 * Checks the editor's automation panel and the tool window that shows it. The panel targets the
 * processor but is no child of the editor. The Automation menu item puts the panel in a single
 * tool window, brings that window forward when asked again, and builds a new one after it is
 * closed. The editor deletes the window along with itself. Helpers find tool windows and read a
 * window's place in the desktop's stacking order.
 */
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

    /** A window's place among the desktop's windows, the frontmost last. */
    int desktopIndexOf (juce::Component& window)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (desktop.getComponent (i) == &window)
                return i;

        // Returns -1 for a component that is not on the desktop.
        return -1;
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
    // The panel is only shown inside a tool window, never inside the editor.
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
    // Closing the window gives the panel back unparented, ready to be shown again.
    EXPECT_EQ (panel.getParentComponent(), nullptr) << "the panel stays the editor's";
}

TEST_F (AutomationWindowTest, TheInstrumentsEmptyParameterListOffersNoAddMenu)
{
    auto editor = makeEditor();
    auto& list = editor->getAutomationControl().getList();
    ASSERT_EQ (processor->getNumParams(), 0);

    list.setSize (200, 150);
    list.getAddButton().triggerClick();
    // Allows time for any asynchronous menu to appear before checking that no modal component
    // opened.
    pumpMessagesFor (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (list.getNumRows(), 0);
}

TEST_F (AutomationWindowTest, TheEditorKeepsOneToolWindowBringsItForwardAndTakesItAlong)
{
    auto editor = makeEditor();
    editor->setTopLeftPosition (50, 50);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    auto& panel = editor->getAutomationControl();

    ASSERT_NO_FATAL_FAILURE (chooseFromMainMenu (*editor, "Automation"));
    const auto first = toolWindowsOnDesktop();
    ASSERT_EQ (first.size(), 1);
    ASSERT_TRUE (first[0]->isParentOf (&panel));

    // Another window beside it; asked again, the editor brings its own window back to the front.
    juce::Component beside;
    beside.setBounds (first[0]->getBounds());
    beside.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    beside.setAlwaysOnTop (true);
    beside.setVisible (true);
    beside.toFront (false);
    ASSERT_LT (desktopIndexOf (*first[0]), desktopIndexOf (beside));

    ASSERT_NO_FATAL_FAILURE (chooseFromMainMenu (*editor, "Automation"));
    const auto second = toolWindowsOnDesktop();
    ASSERT_EQ (second.size(), 1) << "one tool window";
    // The same window object comes back, not a second one.
    EXPECT_EQ (second[0], first[0]);
    EXPECT_TRUE (second[0]->isParentOf (&panel)) << "not an empty window";
    EXPECT_TRUE (second[0]->isVisible());
    EXPECT_GT (desktopIndexOf (*second[0]), desktopIndexOf (beside)) << "brought to the front";
    beside.removeFromDesktop();

    // Closed, it is gone; asked again, it comes back with the same panel.
    second[0]->closeButtonPressed();
    EXPECT_TRUE (toolWindowsOnDesktop().isEmpty());
    ASSERT_NO_FATAL_FAILURE (chooseFromMainMenu (*editor, "Automation"));
    ASSERT_EQ (toolWindowsOnDesktop().size(), 1);
    EXPECT_TRUE (toolWindowsOnDesktop()[0]->isParentOf (&panel));

    // The editor takes its tool window along.
    editor = nullptr;
    EXPECT_TRUE (toolWindowsOnDesktop().isEmpty());
    pumpMessagesFor (100);
}
