#pragma once

#include "standalone/StandaloneTesting.h"

#include "core/Padmira_AP.h"
#include "standalone/VW_PluginStandaloneApp.h"
#include "support/FakeAudioDeviceType.h"
#include "support/FakeMidiDevices.h"
#include "support/FakeSystemClock.h"
#include "support/MessagePump.h"
#include "support/RealPointer.h"
#include "support/UserFolders.h"

#include <optional>

template <typename ComponentType>
ComponentType* findIn (juce::Component& parent)
{
    if (auto* found = dynamic_cast<ComponentType*> (&parent))
        return found;

    for (auto* child : parent.getChildren())
        if (auto* found = findIn<ComponentType> (*child))
            return found;

    return nullptr;
}

/** A left button's press or release at a component's centre, through the X server as a
    person's mouse does; the program has taken it in when this returns.
*/
inline void mouseAtCentre (juce::Component& target, bool down)
{
    ASSERT_NE (target.getPeer(), nullptr);
    ASSERT_TRUE (down ? RealPointer::press (target) : RealPointer::release()) << (down ? "press" : "release") << " missed";
}

/** The application in this process, started and shut down through its own initialise and
    shutdown on the fake audio device (which plays blocks) and the fake MIDI devices. The
    test's own holder of the shared data is made first, so the fake device type is the
    manager's only one, and goes last, as the program's last holder does.

    The test's thread is the program's message thread; the fake device's timer thread runs the
    audio blocks.
*/
class StandaloneApp : public testing::Test
{
protected:
    void SetUp() override
    {
        wipeUserFolders();
        pointWebServiceNowhere();

        // Makes this process a standalone program in the framework's eyes.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        midi.setOutputs ({ synthOut });
    }

    void TearDown() override
    {
        if (app != nullptr)
            quitApp();

        juce::JUCEApplicationBase::createInstance = nullptr;
        ServiceAddresses::setActive (ServiceAddresses());
    }

    void startApp()
    {
        holder.emplace();
        (*holder)->getAudioDeviceManager().addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (true));

        app = std::make_unique<VW_PluginStandaloneApp>();
        app->initialise ({});
        ASSERT_NE (app->getProcessor(), nullptr);
    }

    void quitApp()
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessagesFor (50);

        app->shutdown();
        app.reset();
        holder.reset();
    }

    MySharedData& shared() { return **holder; }
    Padmira_AP& processor() { return dynamic_cast<Padmira_AP&> (*app->getProcessor()); }

    /** A pad pressed and released as a click on the on-screen grid sets it. */
    void pressPad (int pad, bool down)
    {
        processor().padParams[pad]->setNormalisedValue (down ? 1.0 : 0.0, 0.0);
    }

    static inline const juce::MidiDeviceInfo synthOut { "Synth Out", "synth-out" };

    FakeSystemClock clock;
    FakeMidiDevices midi;
    std::optional<juce::SharedResourcePointer<MySharedData>> holder;
    std::unique_ptr<VW_PluginStandaloneApp> app;
};
