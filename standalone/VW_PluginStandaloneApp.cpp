/*
 * Runs the plug-in's processor as a standalone program. initialise() first claims the
 * single-instance hand-over, and only a claim that says running goes on to startRunning(), which
 * builds the shared data, opens the audio device, creates the processor, attaches it to the
 * player, connects MIDI and opens the window, in that order. Device changes come back through
 * changeListenerCallback(), which re-prepares the suspended processor and reconnects MIDI.
 * shutdown() takes the player off the processor and the device before the window, processor and
 * device go.
 */
#include "standalone/VW_PluginStandaloneApp.h"

#include "core/ProcessorFactory.h"
#include "platform/MidiDevices.h"
#include "ui/DisplayWindow.h"

#include <iostream>

VW_PluginStandaloneApp::VW_PluginStandaloneApp()
    : handOver (MySharedData::settingsFileLocation().getParentDirectory(), MySharedData::getProductName())
{
}

VW_PluginStandaloneApp::~VW_PluginStandaloneApp() = default;

const juce::String VW_PluginStandaloneApp::getApplicationVersion()
{
    // Two decimal places: a version of 1.5 reads "1.50".
    return juce::String (MySharedData::getVersion(), 2);
}

void VW_PluginStandaloneApp::initialise (const juce::String& commandLine)
{
    // handedOver means the command line went to the running instance, so this one quits;
    // notReached means one exists but did not answer within the bound, so this one quits with
    // return value 1.
    switch (handOver.claim (commandLine, handOverBoundMilliseconds))
    {
        case InstanceHandOver::Claim::running:
            startRunning();
            return;

        case InstanceHandOver::Claim::handedOver:
            quit();
            return;

        case InstanceHandOver::Claim::notReached:
            std::cerr << getApplicationName() << " is running already, but did not answer." << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
    }
}

void VW_PluginStandaloneApp::startRunning()
{
    // Only an instance that runs answers later starts, and it answers with a warning box.
    handOver.onAnotherInstance = [this] (const juce::String& other) { anotherInstanceStarted (other); };
    displayEvents = std::make_unique<DisplayEventQueue>();

    juce::Desktop::getInstance().setOrientationsEnabled (juce::Desktop::allOrientations);

    sharedData.emplace();
    playHead = std::make_unique<CustomPlayHead>();

    auto& shared = **sharedData;
    // The lowest rate and block size are set before the device opens.
    shared.audioSetup.setSampleRateAndBufferSize (lowestSampleRate, lowestBlockSize);
    shared.initialiseAudioDevice();
    devices().addChangeListener (this);

    createProcessor();
    // The setup the device actually opened with is written back to the shared settings.
    shared.audioSetup.set (devices().getAudioDeviceSetup());
    processor->markPrepared();

    // Before the device runs the player, so that no block runs without a play head.
    processor->setPlayHead (playHead.get());
    player.setProcessor (processor.get());
    connectMidiInputs();
    followMidiOutput();
    devices().addAudioCallback (&player);

    window = std::make_unique<VW_Plugin_Standalone_Window> (*processor);
}

void VW_PluginStandaloneApp::createProcessor()
{
    // The same steps as the plug-ins' factory, with the standalone wrapper type.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // The processor keeps the object only when it is an InternalPlugin; otherwise created deletes
    // it at scope end and processor stays null.
    processor.reset (dynamic_cast<InternalPlugin*> (created.get()));

    if (processor != nullptr)
        created.release();
}

juce::AudioDeviceManager& VW_PluginStandaloneApp::devices()
{
    return (*sharedData)->getAudioDeviceManager();
}

void VW_PluginStandaloneApp::connectMidiInputs()
{
    // Device changes can arrive before startRunning() built the shared data.
    if (! sharedData.has_value())
        return;

    // addMidiInputDeviceCallback drops an earlier registration first and registers only an
    // enabled input, so a disabled input loses its registration and none is made twice.
    for (const auto& input : MidiDevices::get().getInputs())
        devices().addMidiInputDeviceCallback (input.identifier, &player);
}

void VW_PluginStandaloneApp::followMidiOutput()
{
    const auto wanted = (*sharedData)->getMidiOutputIdentifier();

    if (processor == nullptr || wanted == followedMidiOutput)
        return;

    // The wanted output is recorded before opening, so a failed open shows one message and is not
    // retried until the chosen output changes; an empty identifier passes no port.
    followedMidiOutput = wanted;
    std::unique_ptr<MidiOutputPort> port;

    if (wanted.isNotEmpty())
    {
        port = MidiDevices::get().openOutput (wanted);

        if (port != nullptr)
            port->startBackgroundThread();
        else
            showMessage ("Could not open the MIDI output \"" + wanted + "\".");
    }

    // The replaced port stops its thread here, outside the callback lock.
    processor->setMidiOutputPort (std::move (port));
}

void VW_PluginStandaloneApp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only changes from the audio device manager, once the shared data and processor exist, are
    // handled.
    if (! sharedData.has_value() || source != &devices() || processor == nullptr)
        return;

    auto& shared = **sharedData;
    const auto setup = devices().getAudioDeviceSetup();
    shared.audioSetup.set (setup);

    // Suspended, so that no block runs while the processor is prepared here.
    processor->suspendProcessing (true);
    // A setup reporting 0 for either value is prepared at the lowest rate or block size instead.
    processor->prepareToPlay (juce::jmax (lowestSampleRate, setup.sampleRate), juce::jmax (lowestBlockSize, setup.bufferSize));
    processor->suspendProcessing (false);

    connectMidiInputs();
    followMidiOutput();
}

void VW_PluginStandaloneApp::anotherInstanceStarted (const juce::String&)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            anotherInstanceTitle,
                                            "There is another instance of " + MySharedData::getProductName() + " running currently.",
                                            "OK");
}

void VW_PluginStandaloneApp::systemRequestedQuit()
{
    // From now on a later start waits for this instance to end instead of being answered.
    handOver.stopListening();

    // The window is hidden at once, before quit() ends the program.
    if (window != nullptr)
        window->setVisible (false);

    quit();
}

void VW_PluginStandaloneApp::shutdown()
{
    // Also called here because the hand-over quits in initialise() go through quit() without
    // systemRequestedQuit().
    handOver.stopListening();
    displayEvents.reset();

    // A quit from initialise() never built the shared data, so nothing else needs undoing.
    if (! sharedData.has_value())
        return;

    devices().removeChangeListener (this);

    if (processor != nullptr)
        processor->suspendProcessing (true);

    // The player lets go of the processor and leaves the device before the window and processor
    // are destroyed, so no callback reaches them afterwards.
    player.setProcessor (nullptr);
    devices().removeAudioCallback (&player);

    window.reset();
    processor.reset();
    devices().closeAudioDevice();
}
