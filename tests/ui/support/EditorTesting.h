#pragma once

#include "support/DesktopNotices.h"
#include "core/Padmira_AP.h"
#include "core/SharedDataTesting.h"
#include "support/FakeMidiDevices.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "ui/AP_Editor.h"
#include "ui/DisplayWindow.h"
#include "ui/StyleSheet.h"

/** The user data's child in which the editor keeps its stored sizes. */
inline const juce::Identifier sizeChild { "VWPadmira" };

/** A plain main panel of a given design size, painted in one colour. */
struct PlainPanel : public juce::Component
{
    PlainPanel (int width, int height, juce::Colour fillColour = juce::Colours::red) : colour (fillColour)
    {
        setSize (width, height);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colour); }

    juce::Colour colour;
};

/** Opens the editor's main menu with its button and picks the item with that text with the keys,
    as a user does; the item's action has run when it returns.
*/
inline void chooseFromMainMenu (AP_Editor& editor, const juce::String& text)
{
    int place = 0;
    const auto menu = editor.createMainMenu();

    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();

        if (item.text == text)
            break;

        if (item.itemID != 0 || item.subMenu != nullptr)
            ++place;
    }

    editor.getMenuButton().triggerClick();
    juce::Component* menuWindow = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "menu" && c->isVisible())
                menuWindow = c;

        return menuWindow != nullptr;
    }, 3000));

    // The first down key reaches the first item.
    for (int i = 0; i <= place; ++i)
        menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000));

    // The menu's callback arrives as a posted message.
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    ASSERT_TRUE (pumpMessagesUntil ([ran] { return *ran; }));
}

/** The instrument processor without a host, on fake MIDI ports and a web service that answers
    nowhere; the desktop reports one wide display unless a test says otherwise.
*/
class EditorTest : public SharedDataTest
{
protected:
    void SetUp() override
    {
        SharedDataTest::SetUp();
        useDisplayWidths ({ 1920 });
        processor = std::make_unique<Padmira_AP>();

        const auto nowhere = LocalTestService::deadAddress();
        ServiceAddresses::setActive (ServiceAddresses (nowhere, nowhere, nowhere));
    }

    void TearDown() override
    {
        closeNotices();
        processor = nullptr;
        AP_Editor::setDisplayAreaSource (nullptr);
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        SharedDataTest::TearDown();
    }

    void prepare() { processor->prepareToPlay (44100.0, 512); }

    std::unique_ptr<AP_Editor> makeEditor (int panelWidth = 600, int panelHeight = 400)
    {
        return std::make_unique<AP_Editor> (new PlainPanel (panelWidth, panelHeight), processor.get());
    }

    MySharedData& shared() { return processor->getSharedData(); }
    StyleSheet& styleSheet() { return *StyleSheet::getDefault(); }

    /** Displays of these physical widths (their user areas 40 px shorter than 1080). */
    static void useDisplayWidths (std::initializer_list<int> widths)
    {
        juce::Array<juce::Rectangle<int>> areas;
        int x = 0;

        for (auto w : widths)
        {
            areas.add (juce::Rectangle<int> (x, 0, w, w > 0 ? 1040 : 0));
            x += w;
        }

        AP_Editor::setDisplayAreaSource ([areas] { return areas; });
    }

    /** The notices shown since the test began or its last closeNotices. */
    static juce::StringArray noticesShown()
    {
        return noticesShownSinceMark();
    }

    static void closeNotices()
    {
        closeNoticesOnDesktop();
    }

    FakeMidiDevices midiDevices;
    std::unique_ptr<Padmira_AP> processor;
};
