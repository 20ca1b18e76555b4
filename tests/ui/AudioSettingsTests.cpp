/*
 * Checks the audio settings page and the editor menu entry that opens it. The fixture puts fake
 * MIDI ports and the fake audio device type on the shared device manager before each page is
 * built. Helpers find the page's combo boxes by the item text they offer, and find the page's
 * overlays among the desktop's top-level components. TearDown deletes any overlay a test leaves
 * open. A last test covers the tool window that shows a component it does not own.
 */
#include "ui/support/EditorTesting.h"
#include "support/FakeAudioDeviceType.h"
#include "ui/AudioSettingsLayout.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"
#include "ui/TempWindow.h"

namespace
{
    // Depth-first search that leaves out the parent itself and adds each child before that child's
    // own descendants.
    template <typename Type>
    juce::Array<Type*> descendantsOf (juce::Component& parent)
    {
        juce::Array<Type*> found;

        for (auto* child : parent.getChildren())
        {
            if (auto* typed = dynamic_cast<Type*> (child))
                found.add (typed);

            found.addArray (descendantsOf<Type> (*child));
        }

        return found;
    }

    juce::StringArray itemsOf (juce::ComboBox& box)
    {
        juce::StringArray items;

        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));

        return items;
    }

    /** The selector's combo box that offers this item. */
    juce::ComboBox* boxOffering (juce::Component& page, const juce::String& item)
    {
        // Takes the first box in depth-first order, so when two boxes offer the same text the
        // earlier one wins.
        for (auto* box : descendantsOf<juce::ComboBox> (page))
            if (itemsOf (*box).contains (item))
                return box;

        return nullptr;
    }

    // Only top-level desktop components are searched, which is where an opened settings overlay
    // sits.
    juce::Array<Screen*> overlaysOnDesktop()
    {
        juce::Array<Screen*> found;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* screen = dynamic_cast<Screen*> (desktop.getComponent (i)))
                found.add (screen);

        return found;
    }

    // The wrapper type applies to the next processor that is built. Setting it back to Undefined
    // keeps later processors, in this test or in others, from taking this type.
    std::unique_ptr<Padmira_AP> processorOfType (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        auto made = std::make_unique<Padmira_AP>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return made;
    }

    struct ChangeCounter : public juce::ChangeListener
    {
        // Broadcasts arrive through the message loop, so a count only grows while messages are
        // pumped.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };
}

/** The settings page on the shared device manager, with the fake device type chosen and a
    controller and a synthesiser among the MIDI ports.
*/
class AudioSettingsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The ports are set before any page is built, so each page's output box lists them.
        midiDevices.setOutputs ({ juce::MidiDeviceInfo ("Launchpad X", "lpx-out"), juce::MidiDeviceInfo ("Synth", "synth-out") });
        midiDevices.setInputs ({ juce::MidiDeviceInfo ("Launchpad X", "lpx-in") });

        auto& manager = shared().getAudioDeviceManager();
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
        manager.setCurrentAudioDeviceType ("Fake", true);
        // An ASSERT in SetUp stops the test, so no test runs without a current device.
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    }

    void TearDown() override
    {
        // A test that opens the page leaves its Screen on the desktop. It is deleted here, before
        // the base fixture's teardown.
        for (auto* screen : overlaysOnDesktop())
            delete screen;

        EditorTest::TearDown();
    }
};

TEST_F (AudioSettingsTest, PageListsTheDeviceItsRatesAndBlockSizesAndTheMidiOutputs)
{
    AudioSettingsLayout page;
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
    EXPECT_EQ (page.getSelector().getX(), 10);
    EXPECT_EQ (page.getSelector().getWidth(), 380);

    EXPECT_NE (boxOffering (page, FakeAudioDeviceType::deviceName), nullptr);
    EXPECT_NE (boxOffering (page, "48000 Hz"), nullptr);
    EXPECT_NE (boxOffering (page, "256 samples (5.8 ms)"), nullptr);

    auto& outputs = page.getSelector().getMidiOutputBox();
    // The no-output entry comes first, followed by the ports in the order the fake device list
    // gives them.
    EXPECT_EQ (itemsOf (outputs), juce::StringArray ({ VW_AudioDevSelector::noOutputText, "Launchpad X", "Synth" }));
    EXPECT_EQ (outputs.getText(), VW_AudioDevSelector::noOutputText);
    EXPECT_TRUE (outputs.isVisible());
    EXPECT_TRUE (page.getSelector().getLocalBounds().contains (outputs.getBounds()));
}

TEST_F (AudioSettingsTest, ChoicesReachTheDeviceManagerAndTheSharedMidiOutput)
{
    AudioSettingsLayout page;
    auto& manager = shared().getAudioDeviceManager();
    ChangeCounter changes;
    manager.addChangeListener (&changes);

    auto* rates = boxOffering (page, "48000 Hz");
    ASSERT_NE (rates, nullptr);
    // Synchronous notification runs the selector's handler before the next check reads the device
    // setup.
    rates->setText ("48000 Hz", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (manager.getAudioDeviceSetup().sampleRate, 48000.0);

    auto* blocks = boxOffering (page, "256 samples (5.8 ms)");
    ASSERT_NE (blocks, nullptr);
    blocks->setText ("256 samples (5.8 ms)", juce::sendNotificationSync);
    EXPECT_EQ (manager.getAudioDeviceSetup().bufferSize, 256);

    auto& outputs = page.getSelector().getMidiOutputBox();
    outputs.setText ("Synth", juce::sendNotificationSync);
    EXPECT_EQ (shared().getMidiOutputIdentifier(), "synth-out");

    // The port is the standalone program's to open, not the device manager's.
    EXPECT_TRUE (manager.getDefaultMidiOutputIdentifier().isEmpty());
    EXPECT_EQ (midiDevices.getNumOpens ("synth-out"), 0);
    // The manager's change message only comes through the message loop, hence the pump.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return changes.count > 0; }));

    outputs.setText (VW_AudioDevSelector::noOutputText, juce::sendNotificationSync);
    EXPECT_TRUE (shared().getMidiOutputIdentifier().isEmpty());

    manager.removeChangeListener (&changes);
}

TEST_F (AudioSettingsTest, OutputChooserShowsTheChoiceMadeElsewhereAndAVanishedPortAsNone)
{
    // A page built after the choice was made shows it at once, with no pumping.
    shared().setMidiOutputIdentifier ("lpx-out");
    AudioSettingsLayout page;
    auto& outputs = page.getSelector().getMidiOutputBox();
    EXPECT_EQ (outputs.getText(), "Launchpad X");

    shared().setMidiOutputIdentifier ("synth-out");
    // Later changes reach the open page through messages.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return outputs.getText() == "Synth"; }));

    midiDevices.setOutputs ({ juce::MidiDeviceInfo ("Launchpad X", "lpx-out") });
    // The port is gone from the list, so the box falls back to the no-output text. The shared
    // identifier keeps the choice as it was made.
    shared().setMidiOutputIdentifier ("gone-out");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return outputs.getText() == VW_AudioDevSelector::noOutputText; }));
    EXPECT_EQ (shared().getMidiOutputIdentifier(), "gone-out");
}

TEST_F (AudioSettingsTest, SelectorPassesItsColoursToChildrenAndGrandchildren)
{
    AudioSettingsLayout page;
    auto& selector = page.getSelector();

    selector.setColour (juce::Label::textColourId, juce::Colours::yellow);

    for (auto* child : selector.getChildren())
    {
        EXPECT_EQ (child->findColour (juce::Label::textColourId), juce::Colours::yellow);
        // This test never sets the thumb colour, so it must come from the page or the selector
        // themselves.
        EXPECT_EQ (child->findColour (juce::Slider::thumbColourId), juce::Colour (0xff008000));

        for (auto* grandChild : child->getChildren())
            EXPECT_TRUE (grandChild->isColourSpecified (juce::Slider::thumbColourId));
    }

    // The page's layout makes the label backgrounds transparent.
    EXPECT_EQ (selector.findColour (juce::Label::backgroundColourId), juce::Colour (0x00000000));
}

TEST_F (AudioSettingsTest, MenuOffersTheSettingsPageOnlyOutsideThePlugIns)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        bool offered;
    };

    // Standalone and Undefined are offered the settings item, and the two plug-in types are not.
    const Case cases[] {
        { juce::AudioProcessor::wrapperType_Standalone, true },
        { juce::AudioProcessor::wrapperType_Undefined, true },
        { juce::AudioProcessor::wrapperType_VST3, false },
        { juce::AudioProcessor::wrapperType_AAX, false },
    };

    for (const auto& c : cases)
    {
        auto typed = processorOfType (c.type);
        const auto name = juce::AudioProcessor::getWrapperTypeDescription (c.type);

        {
            AP_Editor editor (new PlainPanel (600, 400), typed.get());
            auto menu = editor.createMainMenu();
            juce::StringArray texts;

            for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
                texts.add (items.getItem().itemID == AP_Editor::audioSettingsItem ? items.getItem().text : juce::String());

            EXPECT_EQ (texts.contains ("Audio & Midi"), c.offered) << name;
            EXPECT_EQ (texts.size(), c.offered ? 5 : 4) << "the other items are always offered, " << name;

            // The page opener refuses in a plug-in even when called.
            AP_Editor::menuItemChosen (2, &editor);
            EXPECT_EQ (overlaysOnDesktop().size(), c.offered ? 1 : 0) << name;
        }

        // Deleted after each case so that the next case's overlay count starts from zero.
        for (auto* screen : overlaysOnDesktop())
            delete screen;
    }
}

TEST_F (AudioSettingsTest, ChosenMenuItemOpensThePageInATitledPanelOnAnOverlay)
{
    auto typed = processorOfType (juce::AudioProcessor::wrapperType_Standalone);
    AP_Editor editor (new PlainPanel (600, 400), typed.get());

    // Item 0 is no menu choice, and it opens nothing.
    AP_Editor::menuItemChosen (0, &editor);
    EXPECT_TRUE (overlaysOnDesktop().isEmpty());

    AP_Editor::menuItemChosen (AP_Editor::audioSettingsItem, &editor);
    ASSERT_EQ (overlaysOnDesktop().size(), 1);

    // The overlay holds the titled SettingsWindow, and the page is that window's content.
    auto* panel = dynamic_cast<SettingsWindow*> (overlaysOnDesktop()[0]->getContent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getTitle(), "Audio & Midi");

    auto* page = dynamic_cast<AudioSettingsLayout*> (panel->getContent());
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getWidth(), 400);
    EXPECT_EQ (page->getHeight(), 500);
    EXPECT_NE (boxOffering (*page, FakeAudioDeviceType::deviceName), nullptr);

    // Closing the panel takes the overlay and the page with it.
    panel->getCloseButton().triggerClick();
    // Removal happens through messages, not within the click itself.
    EXPECT_TRUE (pumpMessagesUntil ([] { return overlaysOnDesktop().isEmpty(); }));
}

//==============================================================================
TEST_F (EditorTest, ToolWindowShowsAComponentItDoesNotOwn)
{
    PlainPanel shown (300, 200);
    // Closing deletes the window, and the SafePointer lets the test see that as null.
    juce::Component::SafePointer<TempWindow> window (new TempWindow (shown));

    EXPECT_EQ (window->getName(), "Debug Window");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_EQ (window->getTitleBarHeight(), 15);

    auto* holder = window->getContentComponent();
    ASSERT_NE (holder, nullptr);
    // 300 by 200 plus a 4-pixel margin on each side gives 308 by 208, with the component placed at
    // (4, 4).
    EXPECT_EQ (holder->getWidth(), 308);
    EXPECT_EQ (holder->getHeight(), 208);
    EXPECT_EQ (shown.getParentComponent(), holder);
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (4, 4, 300, 200));

    window->closeButtonPressed();
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (shown.getParentComponent(), nullptr);

    // Shown again, the same component in its state.
    shown.colour = juce::Colours::blue;
    auto* again = new TempWindow (shown);
    EXPECT_EQ (shown.getParentComponent(), again->getContentComponent());
    again->closeButtonPressed();
}
