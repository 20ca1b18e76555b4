#include "core/ProcessorTesting.h"

#include <thread>

namespace
{
    juce::MidiDeviceInfo port (const juce::String& name) { return { name, "id:" + name }; }

    juce::Array<int> frameSizesSentTo (const FakeMidiDevices& devices, const juce::String& name)
    {
        juce::Array<int> sizes;

        for (const auto& m : devices.getMessagesSentTo ("id:" + name))
        {
            EXPECT_TRUE (m.isSysEx()) << "only light frames go to the controller";
            sizes.add (m.getRawDataSize());
        }

        return sizes;
    }
}

/** A machine with a Launchpad X and a Launchpad Pro MK3 (listed last), a synthesizer and a
    Launchpad Pro's "Live" port.
*/
class ControllerDetectionTest : public ProcessorTest
{
protected:
    void setUpDevices() override
    {
        midiDevices.setOutputs ({ port ("Launchpad Pro Live Port"), port ("Launchpad X"), port ("Synth"),
                                  port ("Launchpad Pro MK3 MIDIOUT2") });
        midiDevices.setInputs ({ port ("Launchpad X"), port ("Launchpad Pro MK3 MIDIIN2") });
    }

    const juce::String x { "Launchpad X" }, proMk3 { "Launchpad Pro MK3 MIDIOUT2" };
};

TEST_F (ControllerDetectionTest, TheLastLaunchpadListedIsOpenedAndLitWithItsOwnFrame)
{
    EXPECT_TRUE (processor->isControllerOutputOpen());
    EXPECT_EQ (processor->getAdaptor().getModel(), GenericMidiAdaptor::launchpadProMk3);
    EXPECT_EQ (processor->getControllerStatusText(), "LaunchPad Pro MK3 Found");
    EXPECT_EQ (midiDevices.getNumOpenPorts ("id:" + proMk3), 1);
    EXPECT_EQ (midiDevices.getNumOpenPorts ("id:" + x), 0) << "the earlier Launchpad's port is closed again";
    EXPECT_EQ (midiDevices.getNumOpens ("id:Launchpad Pro Live Port"), 0);
    EXPECT_EQ (midiDevices.getNumOpens ("id:Synth"), 0);

    // Once the sample rate is known, a detection queues the found model's frame (each Launchpad
    // on the way resets the queue, so the last one's remains); it leaves with the next block, and
    // the Pro frame with every block. Blocks keep running while we wait: the device watch's first
    // tick detects again and closes the port with whatever it had not sent yet.
    processor->detectController();
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        runBlock();
        const auto sent = frameSizesSentTo (midiDevices, proMk3);
        return sent.contains (GenericMidiAdaptor::proMk3FrameSize) && sent.contains (GenericMidiAdaptor::proFrameSize);
    }));

    const auto sizes = frameSizesSentTo (midiDevices, proMk3);
    EXPECT_FALSE (sizes.contains (GenericMidiAdaptor::xFrameSize));
    EXPECT_TRUE (sizes.contains (GenericMidiAdaptor::proMk3FrameSize));
    EXPECT_TRUE (sizes.contains (GenericMidiAdaptor::proFrameSize));
    EXPECT_TRUE (frameSizesSentTo (midiDevices, x).isEmpty());
}

TEST_F (ControllerDetectionTest, PadPressesLightTheControllerAndNeverReachItAsNotes)
{
    runBlock ({ pressPad (0) });
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        runBlock();
        return frameSizesSentTo (midiDevices, proMk3).contains (GenericMidiAdaptor::proFrameSize);
    }));
}

// The pads follow the controller while the host bypasses the instrument, and so do its lights.
TEST_F (ControllerDetectionTest, PadPressesLightTheControllerWhileTheHostBypassesTheInstrument)
{
    const auto runBypassed = [&] (std::initializer_list<juce::MidiMessage> incoming) {
        juce::MidiBuffer midi;
        for (const auto& message : incoming)
            midi.addEvent (message, 0);

        juce::AudioBuffer<float> audio (2, 512);
        processor->processBlockBypassed (audio, midi);
        return eventsOf (midi);
    };

    EXPECT_TRUE (runBypassed ({ pressPad (0) }).empty());
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        runBypassed ({});
        return frameSizesSentTo (midiDevices, proMk3).contains (GenericMidiAdaptor::proFrameSize);
    }));
}

TEST_F (ControllerDetectionTest, ADetectionWithoutALaunchpadClosesTheOutputAndKeepsTheModel)
{
    midiDevices.setOutputs ({ port ("Synth"), port ("Launchpad Pro Live Port"), port ("Launchpad Pro MIDI Port") });
    processor->detectController();

    EXPECT_FALSE (processor->isControllerOutputOpen());
    EXPECT_EQ (processor->getControllerStatusText(), "not found");
    EXPECT_EQ (processor->getAdaptor().getModel(), GenericMidiAdaptor::launchpadProMk3);
    EXPECT_EQ (midiDevices.getNumOpenPorts ("id:" + proMk3), 0);

    // Frames are drained and dropped while nothing is open.
    runBlock();
    EXPECT_TRUE (runBlock().empty());
}

TEST_F (ControllerDetectionTest, AnOutputThatFailsToOpenLeavesNoOutput)
{
    midiDevices.setOpeningFails (true);
    processor->detectController();
    EXPECT_FALSE (processor->isControllerOutputOpen());
    EXPECT_EQ (processor->getControllerStatusText(), "not found");

    midiDevices.setOpeningFails (false);
    processor->detectController();
    EXPECT_TRUE (processor->isControllerOutputOpen());
}

TEST_F (ControllerDetectionTest, APluggedInControllerIsFoundByTheDeviceWatch)
{
    midiDevices.setOutputs ({ port ("Launchpad MK2") });
    midiDevices.setInputs ({ port ("Launchpad MK2"), port ("Launchpad X"), port ("Keys") });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getAdaptor().getModel() == GenericMidiAdaptor::launchpadMk2; }, 2000));
    EXPECT_EQ (processor->getControllerStatusText(), "LaunchPad MK2 Found");
    EXPECT_EQ (midiDevices.getNumOpenPorts ("id:Launchpad MK2"), 1);
}

TEST_F (ControllerDetectionTest, ControllerNotesFromItsInputThreadPlayThePads)
{
    FakeMidiDevices::sendFromController (*processor, pressPad (56));
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> { noteOnEvent (48) });
    FakeMidiDevices::sendFromController (*processor, releasePad (56));
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> { noteOffEvent (48) });
}

/** Detection replaces the output on the message thread while the audio thread sends lights to
    it: the swap must never let a block use a port that is being deleted.
*/
TEST_F (ControllerDetectionTest, ReplacingTheOutputWhileBlocksRunIsSafe)
{
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> audioBuffer (2, 64);

        while (! stop)
        {
            juce::MidiBuffer midi;
            midi.addEvent (blocks % 2 == 0 ? pressPad (blocks % 64) : releasePad ((blocks - 1) % 64), 0);
            processor->processBlock (audioBuffer, midi);
            ++blocks;

            // About the pace of a small host buffer; the recorded frames would otherwise pile up.
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        processor->detectController();
        pumpMessagesFor (1);
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (processor->isControllerOutputOpen());
}
