#include "standalone/StandaloneAppFixture.h"

#include "core/PadmiraGrid.h"
#include "core/Padmira_AP.h"
#include "standalone/TopLevelWindowWatch.h"
#include "standalone/VW_PluginStandaloneApp.h"
#include "support/FakeAudioDeviceType.h"
#include "support/FakeMidiDevices.h"
#include "support/FakeSystemClock.h"
#include "support/MessagePump.h"
#include "support/Snapshots.h"
#include "support/RealPointer.h"
#include "support/UserFolders.h"
#include "ui/AP_Editor.h"
#include "ui/ColorShifter.h"
#include "ui/Screen.h"
#include "ui/support/EditorTesting.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace
{
    bool sent (const juce::Array<juce::MidiMessage>& messages, bool noteOn, int note)
    {
        for (const auto& m : messages)
            if ((noteOn ? m.isNoteOn() : m.isNoteOff()) && m.getNoteNumber() == note && m.getChannel() == 1)
                return true;

        return false;
    }

    juce::AlertWindow* shownAlert (const juce::String& title)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->getName() == title)
                return alert;

        return nullptr;
    }

    /** A point of the overlay's dimmed area that lies outside its page and every window of the
        program under it, as where a person clicks to close a page; the press falls on the
        overlay and nothing is left under the pointer once the overlay has gone.
    */
    std::optional<juce::Point<int>> dimmedPointBesideTheProgram (const Screen& overlay)
    {
        const auto area = overlay.getScreenBounds().reduced (10);
        auto& desktop = juce::Desktop::getInstance();

        for (auto p : { area.getTopLeft(), area.getTopRight(), area.getBottomLeft(), area.getBottomRight() })
        {
            bool covered = false;

            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != &overlay && c->isVisible() && c->getScreenBounds().contains (p))
                    covered = true;

            if (! covered && ! overlay.getContent()->getScreenBounds().contains (p))
                return p;
        }

        return std::nullopt;
    }
}

TEST_F (StandaloneApp, StartsThePlayerOnTheDeviceWithTheTransportAndOpensTheWindow)
{
    startApp();

    auto& devices = shared().getAudioDeviceManager();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), FakeAudioDeviceType::deviceName);
    EXPECT_EQ (shared().audioSetup.get(), devices.getAudioDeviceSetup());

    EXPECT_EQ (processor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (processor().isPrepared());
    EXPECT_EQ (processor().getCurrentPlayHead(), app->getPlayHead());

    // The blocks run with the program's own transport, which moves on.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shared().position.get().ppqPosition > 0.1; }));
    EXPECT_DOUBLE_EQ (processor().getSampleRate(), 44100.0);

    auto* window = app->getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "VW Padmira");
    EXPECT_EQ (window->getTitleBarHeight(), VW_Plugin_Standalone_Window::titleBarHeight);
    ASSERT_NE (window->getEditor(), nullptr);
    EXPECT_EQ (window->getContentComponent(), window->getEditor());
    EXPECT_EQ (processor().getActiveEditor(), window->getEditor());

    // What a person sees at start, for a look at the build's snapshots.
    pumpMessagesFor (500);
    const auto readBack = writeSnapshot (window->createComponentSnapshot (window->getLocalBounds()), "program-dark.png");
    EXPECT_EQ (readBack.getBounds(), window->getLocalBounds());
}

TEST_F (StandaloneApp, TheMainWindowThatFirstAppearsOnTheDisplayIsTheOneThatStays)
{
    TopLevelWindowWatch watch;
    ASSERT_TRUE (watch.isOpen());

    startApp();
    auto* peer = app->getWindow()->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto mainWindow = (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());

    const auto madeByTheStart = [&] (unsigned long window) {
        return std::find (watch.made().begin(), watch.made().end(), window) != watch.made().end();
    };

    ASSERT_TRUE (pumpMessagesUntil ([&] {
        watch.update();
        return madeByTheStart (mainWindow);
    }));

    // A window manager, or a person, asks the window it saw appear to close: a window taken
    // down and replaced meanwhile would lose that request, and the program would stay.
    const auto lost = std::count_if (watch.takenDown().begin(), watch.takenDown().end(), madeByTheStart);
    EXPECT_EQ (lost, 0) << "windows the start made and took down again";
}

TEST_F (StandaloneApp, ADeviceChangePreparesTheProcessorAgainAtTheNewRate)
{
    startApp();
    auto& devices = shared().getAudioDeviceManager();

    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");

    // The player prepares it with the device's 256 samples; the application then with at least 512.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor().getSampleRate() == 48000.0 && processor().getBlockSize() == VW_PluginStandaloneApp::lowestBlockSize; }));
    EXPECT_EQ (shared().audioSetup.getSampleRate(), 48000.0);

    const auto before = shared().position.get().timeInSamples;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shared().position.get().timeInSamples > before + 256 * 4; })) << "blocks run again";
}

TEST_F (StandaloneApp, TheNotesOfEachBlockLeaveThroughTheChosenMidiOutput)
{
    startApp();

    // As the settings page does when the user picks the output.
    shared().setMidiOutputIdentifier (synthOut.identifier);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return midi.getNumOpenPorts (synthOut.identifier) == 1; })) << "the output is opened";

    const auto note = processor().getNoteForPad (0);
    pressPad (0, true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sent (midi.getMessagesSentTo (synthOut.identifier), true, note); })) << "note-on";
    pressPad (0, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sent (midi.getMessagesSentTo (synthOut.identifier), false, note); })) << "note-off";

    // Choosing none closes the port; nothing more is sent to it.
    shared().setMidiOutputIdentifier ({});
    ASSERT_TRUE (pumpMessagesUntil ([&] { return midi.getNumOpenPorts (synthOut.identifier) == 0; }));
    const auto count = midi.getMessagesSentTo (synthOut.identifier).size();
    pressPad (1, true);
    pumpMessagesFor (200);
    EXPECT_EQ (midi.getMessagesSentTo (synthOut.identifier).size(), count);
}

TEST_F (StandaloneApp, AClickOnAPadInTheWindowPlaysItsNoteOnTheChosenMidiOutput)
{
    // The saved choice of the settings page, restored at start.
    storeDeviceSetup ("<DEVICESETUP defaultMidiOutputDevice=\"synth-out\"/>");
    startApp();
    ASSERT_EQ (midi.getNumOpenPorts (synthOut.identifier), 1);

    auto* window = app->getWindow();
    ASSERT_NE (window, nullptr);
    auto* editor = dynamic_cast<AP_Editor*> (window->getEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->getMetronome().isVisible()) << "the tempo strip shows in the program";

    auto* grid = findIn<PadmiraGrid> (*window);
    ASSERT_NE (grid, nullptr);
    ASSERT_EQ (grid->padButtons.size(), Padmira_AP::numPads);
    auto& pad = *grid->padButtons[9];
    ASSERT_TRUE (pad.isShowing());

    const auto note = processor().getNoteForPad (9);
    mouseAtCentre (pad, true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sent (midi.getMessagesSentTo (synthOut.identifier), true, note); })) << "note-on";
    EXPECT_FALSE (sent (midi.getMessagesSentTo (synthOut.identifier), false, note));

    mouseAtCentre (pad, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sent (midi.getMessagesSentTo (synthOut.identifier), false, note); })) << "note-off";
}

TEST_F (StandaloneApp, QuittingKeepsTheDeviceStateWithTheMidiOutputAndTheUserData)
{
    startApp();
    shared().setMidiOutputIdentifier (synthOut.identifier);
    shared().userData.setProperty ("email", "player@example.org", nullptr);
    pumpMessagesFor (50);
    quitApp();

    auto state = storedDeviceSetup();
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName (MySharedData::deviceSetupKey));
    EXPECT_EQ (state->getStringAttribute (MySharedData::midiOutputAttribute), synthOut.identifier);
    EXPECT_TRUE (MySharedData::userDataFile().existsAsFile());

    // The next start restores the output and opens it.
    startApp();
    EXPECT_EQ (shared().getMidiOutputIdentifier(), synthOut.identifier);
    EXPECT_EQ (shared().getUserEmail(), "player@example.org");
    EXPECT_EQ (midi.getNumOpenPorts (synthOut.identifier), 1);
    pumpMessagesFor (300);
    EXPECT_TRUE (shownNotices().isEmpty()) << shownNotices().joinIntoString ("; ");
}

TEST_F (StandaloneApp, AStoredStateItCannotUseStartsOnTheDefaultsAndSaysWhat)
{
    struct Case
    {
        juce::String stored, named;
    };

    const std::vector<Case> cases {
        { "not xml at all", "saved audio and MIDI settings" },
        { "<OTHER audioOutputDeviceName=\"Fake Device\"/>", "saved audio and MIDI settings" },
        { "<?xml version=\"1.0\"?>", "saved audio and MIDI settings" },
        { juce::String::fromUTF8 ("\xc0\xaf\xe0\x80\xaf<DEVICESETUP/>"), "saved audio and MIDI settings" },
        { "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Missing Card\" audioInputDeviceName=\"Missing Card\"/>", "\"Missing Card\"" },
        { "<DEVICESETUP deviceType=\"No Such Type\" audioDeviceName=\"Gone 'quoted' device\"/>", "\"Gone 'quoted' device\"" },
        { "<DEVICESETUP deviceType=\"Fake\" defaultMidiOutputDevice=\"unplugged-port\"/>", "\"unplugged-port\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toStdString());
        storeDeviceSetup (c.stored);
        startApp();

        auto* device = shared().getAudioDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), FakeAudioDeviceType::deviceName);
        EXPECT_TRUE (shared().getMidiOutputIdentifier().isEmpty());

        // The notice layer's record: a notice that faded before the loop came by counts too.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return shownNotices().joinIntoString ("\n").contains (c.named); }))
            << shownNotices().joinIntoString ("; ");

        quitApp();
        closeNoticesOnDesktop();
    }
}

TEST_F (StandaloneApp, ALaterStartHandsOverAndTheRunningInstanceWarns)
{
    startApp();

    const InstanceHandOver names (MySharedData::settingsFileLocation().getParentDirectory(), MySharedData::getProductName());
    const auto addressFile = names.getAddressFile();
    ASSERT_TRUE (addressFile.existsAsFile());

    // A caller without the token is not heard.
    auto forged = addressFile.getSiblingFile ("forged");
    const auto fields = juce::StringArray::fromTokens (addressFile.loadFileAsString(), " ", "");
    ASSERT_TRUE (forged.replaceWithText (fields[0] + " 0123456789abcdef0123456789abcdef"));

    std::atomic<int> answer { -1 };
    auto ask = [&] (const juce::File& file) {
        answer = -1;
        std::thread later ([&, file] { answer = InstanceHandOver::sendToRunningInstance (file, "--from-later") ? 1 : 0; });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return answer.load() >= 0; }));
        later.join();
        return answer.load() == 1;
    };

    EXPECT_FALSE (ask (forged));

    // Nor is one whose port, read wrapped around, would be the instance's own.
    auto wrapped = addressFile.getSiblingFile ("wrapped");
    ASSERT_TRUE (wrapped.replaceWithText (juce::String (fields[0].getLargeIntValue() + ((juce::int64) 1 << 32)) + " " + fields[1]));
    EXPECT_FALSE (ask (wrapped));
    pumpMessagesFor (100);
    EXPECT_EQ (shownAlert (VW_PluginStandaloneApp::anotherInstanceTitle), nullptr);

    EXPECT_TRUE (ask (addressFile));
    ASSERT_TRUE (pumpMessagesUntil ([] { return shownAlert (VW_PluginStandaloneApp::anotherInstanceTitle) != nullptr; }));
    EXPECT_TRUE (shownAlert (VW_PluginStandaloneApp::anotherInstanceTitle)->getDescription().endsWith ("There is another instance of Padmira running currently."));

    // Its text is drawn once: the framework's label that carries the text for screen readers
    // sets its colours to transparent, and draws nothing over the box.
    auto* alert = shownAlert (VW_PluginStandaloneApp::anotherInstanceTitle);
    const auto shown = alert->createComponentSnapshot (alert->getLocalBounds());

    for (auto* child : alert->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->findColour (juce::Label::textColourId).isTransparent())
            label->setVisible (false);

    const auto without = alert->createComponentSnapshot (alert->getLocalBounds());
    int differing = 0;

    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            differing += shown.getPixelAt (x, y) != without.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0) << "pixels of the alert's text drawn a second time";

    // Once the instance is quitting, a later start is no longer answered.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    quitApp();
    EXPECT_FALSE (addressFile.existsAsFile());
    EXPECT_FALSE (ask (addressFile));
}

/** The program's own window, as a person meets it with the mouse: clicks go through the X
    server to whatever window lies at the place, with or without a window manager.
*/
class StandaloneAppWithTheMouse : public StandaloneApp
{
protected:
    void SetUp() override
    {
        StandaloneApp::SetUp();
        ASSERT_TRUE (RealPointer::isAvailable());

        storeDeviceSetup ("<DEVICESETUP defaultMidiOutputDevice=\"synth-out\"/>");
        startApp();
        ASSERT_EQ (midi.getNumOpenPorts (synthOut.identifier), 1);

        window = app->getWindow();
        ASSERT_NE (window, nullptr);
        editor = dynamic_cast<AP_Editor*> (window->getEditor());
        ASSERT_NE (editor, nullptr);
        grid = findIn<PadmiraGrid> (*window);
        ASSERT_NE (grid, nullptr);

        // A window manager maps the window a moment later; a notice at start would take the
        // clicks at its place until it has faded.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return window->isShowing() && noticesOnDesktop().isEmpty(); }));
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();

        for (auto* screen : componentsOnDesktop<Screen>())
            delete screen;

        StandaloneApp::TearDown();
    }

    bool noteSent (bool noteOn, int pad)
    {
        return sent (midi.getMessagesSentTo (synthOut.identifier), noteOn, processor().getNoteForPad (pad));
    }

    /** One press on a pad, held until the pad lights and its note-on has left, then released. */
    void playPad (int index)
    {
        auto& pad = *grid->padButtons[index];
        EXPECT_TRUE (RealPointer::press (pad)) << "the press reached the program";
        EXPECT_TRUE (pumpMessagesUntil ([&] { return pad.getMidiParam()->getValue() != 0.0f && noteSent (true, index); }))
            << "the pad neither lit nor played its note";
        EXPECT_TRUE (RealPointer::release());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return pad.getMidiParam()->getValue() == 0.0f && noteSent (false, index); }));
    }

    VW_Plugin_Standalone_Window* window = nullptr;
    AP_Editor* editor = nullptr;
    PadmiraGrid* grid = nullptr;
};

TEST_F (StandaloneAppWithTheMouse, TheWindowCannotBeDraggedSmallerThanTheEditorsMinimum)
{
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);

    // The lower right corner of the window's frame, dragged far up and to the left.
    const auto before = window->getBounds();
    const auto corner = window->getScreenBounds().getBottomRight() - juce::Point<int> (2, 2);
    ASSERT_TRUE (RealPointer::press (corner));
    RealPointer::moveTo (window->getScreenPosition() + juce::Point<int> (60, 60));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window->getBounds() != before; })) << "the drag did not resize the window";
    ASSERT_TRUE (RealPointer::release());

    EXPECT_GE (editor->getWidth(), limits->getMinimumWidth()) << window->getBounds().toString();
    EXPECT_GE (editor->getHeight(), limits->getMinimumHeight()) << window->getBounds().toString();
    EXPECT_TRUE (editor->getScreenBounds().contains (editor->getNextButton().getScreenBounds()));
    EXPECT_FALSE (editor->getMetronome().getScreenBounds().intersects (editor->getNextButton().getScreenBounds())) << "the beat display leaves \">\" free";
}

TEST_F (StandaloneAppWithTheMouse, TheColourPageStaysUntilAClickOnThePads)
{
    ASSERT_NO_FATAL_FAILURE (chooseFromMainMenu (*editor, "Change Colors"));
    juce::Component::SafePointer<ColorShifter> page (colourPageOf (*editor));
    ASSERT_NE (page, nullptr);
    pumpMessagesFor (2000);
    ASSERT_NE (page, nullptr) << "the page closed by itself";
    EXPECT_TRUE (page->hasKeyboardFocus (true));

    const auto light = page->getModeButton().getToggleState();
    EXPECT_TRUE (RealPointer::click (page->getModeButton()));
    pumpMessagesFor (3 * ColorShifter::closeCheckMilliseconds);
    ASSERT_NE (page, nullptr) << "a click on the toggle closed the page";
    EXPECT_NE (page->getModeButton().getToggleState(), light);

    // The click on a pad beside it closes the page, and plays the pad as well.
    int beside = 0;

    while (beside < grid->padButtons.size() && grid->padButtons[beside]->getScreenBounds().intersects (page->getScreenBounds()))
        ++beside;

    ASSERT_LT (beside, grid->padButtons.size());
    playPad (beside);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return page == nullptr; }));
}

TEST_F (StandaloneAppWithTheMouse, AfterAClickOnTheDimmedAreaClosesAPageTheFirstPressOnAPadPlays)
{
    ASSERT_NO_FATAL_FAILURE (chooseFromMainMenu (*editor, "My Account"));
    const auto overlays = componentsOnDesktop<Screen>();
    ASSERT_EQ (overlays.size(), 1);
    juce::Component::SafePointer<Screen> overlay (overlays.getFirst());

    const auto dimmed = dimmedPointBesideTheProgram (*overlay);
    ASSERT_TRUE (dimmed.has_value());
    EXPECT_TRUE (RealPointer::click (*dimmed)) << "the program saw the press and the release";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return overlay == nullptr; }));

    playPad (9);
    playPad (2);
}
