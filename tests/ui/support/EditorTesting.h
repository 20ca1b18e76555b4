#pragma once

#include "support/DesktopComponents.h"
#include "support/DesktopNotices.h"
#include "core/Padmira_AP.h"
#include "core/SharedDataTesting.h"
#include "support/FakeMidiDevices.h"
#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "support/RealPointer.h"
#include "ui/AP_Editor.h"
#include "ui/ColorShifter.h"
#include "ui/DisplayWindow.h"
#include "ui/StyleSheet.h"

#include <atomic>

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

/** An editor around a plain panel that counts its re-targetings of the automation panel; the
    count outlives the editor. */
struct CountingEditor : public AP_Editor
{
    CountingEditor (InternalPlugin* p, std::atomic<int>& countToRaise)
        : AP_Editor (new PlainPanel (600, 400), p),
          count (countToRaise) {}

    void refreshAutomationTarget() override
    {
        AP_Editor::refreshAutomationTarget();
        ++count;
    }

    std::atomic<int>& count;
};

/** Puts the editor on the desktop in a window of its own and waits until the display server has
    handed that window the keyboard focus, which the window passes to the editor: a page opened
    before that would lose the focus at once.
*/
inline void showWithFocus (AP_Editor& editor)
{
    editor.setTopLeftPosition (50, 50);
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    editor.toFront (false);

    juce::Component::unfocusAllComponents();
    editor.getPeer()->grabFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&editor] { return editor.hasKeyboardFocus (false); }));
}

/** The colour page the editor shows as its child, or nullptr. */
inline ColorShifter* colourPageOf (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* page = dynamic_cast<ColorShifter*> (child))
            return page;

    return nullptr;
}

/** Opens the editor's main menu with a click on its button and clicks the item with that text,
    as a user does with the mouse; the item's action has run when it returns. The editor must be
    on the desktop and uncovered.
*/
inline void chooseFromMainMenu (AP_Editor& editor, const juce::String& text)
{
    ASSERT_TRUE (RealPointer::isAvailable());
    ASSERT_TRUE (RealPointer::click (editor.getMenuButton())) << "the menu button took no click";
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! menuWindowsOnDesktop().isEmpty(); })) << "no menu opened";
    ASSERT_TRUE (RealPointer::chooseMenuItem (text)) << "the menu did not take \"" << text << "\"";
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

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
