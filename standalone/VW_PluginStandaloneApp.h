#pragma once

#include "core/CustomPlayHead.h"
#include "core/InternalPlugin.h"
#include "core/MySharedData.h"
#include "platform/DisplayEventQueue.h"
#include "platform/InstanceHandOver.h"
#include "standalone/VW_Plugin_Standalone_Window.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <optional>

/** The standalone program: one instance per user, the instrument processor played by an
    AudioProcessorPlayer on the shared device manager's audio device and enabled MIDI inputs, its
    notes sent on to the chosen MIDI output, its own free-running transport, and the main window
    around the editor.

    JUCE's own single-instance check is switched off (moreThanOneInstanceAllowed answers true): on
    Linux it locks for every user of the machine and its broadcast is empty. The application
    claims the instance itself before it takes any shared file: a later start hands its command
    line over and ends without reading or writing the program's files, and the first instance
    warns "Another Instance Running".

    Threads: everything here runs on the message thread. The player runs the processor on the
    audio device's thread under the processor's callback lock, which shutdown and re-preparation
    take (suspendProcessing), so the processor never changes hands or state inside a block.
*/
class VW_PluginStandaloneApp : public juce::JUCEApplication,
                               public juce::ChangeListener
{
public:
    VW_PluginStandaloneApp();
    ~VW_PluginStandaloneApp() override;

    const juce::String getApplicationName() override { return MySharedData::productDisplayName; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Registers the player for every enabled MIDI input, and for no other. */
    void connectMidiInputs();

    InternalPlugin* getProcessor() const noexcept { return processor.get(); }
    VW_Plugin_Standalone_Window* getWindow() const noexcept { return window.get(); }
    CustomPlayHead* getPlayHead() const noexcept { return playHead.get(); }

    static constexpr const char* anotherInstanceTitle = "Another Instance Running";

    /** How long a start waits for an instance that is starting or closing. */
    static constexpr int handOverBoundMilliseconds = 10000;

    static constexpr double lowestSampleRate = 44100.0;
    static constexpr int lowestBlockSize = 512;

private:
    void startRunning();
    void createProcessor();
    void followMidiOutput();
    juce::AudioDeviceManager& devices();

    // Declared first, so that the lock is let go last, once the files are written.
    InstanceHandOver handOver;

    std::unique_ptr<InternalPlugin> processor;
    std::unique_ptr<VW_Plugin_Standalone_Window> window;
    juce::AudioProcessorPlayer player;

    // Taken only once this process is the one instance.
    std::optional<juce::SharedResourcePointer<MySharedData>> sharedData;
    std::unique_ptr<CustomPlayHead> playHead;

    juce::String followedMidiOutput;

    // Clicks on the program's windows are taken at once, also without a window manager.
    std::unique_ptr<DisplayEventQueue> displayEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_PluginStandaloneApp)
};
