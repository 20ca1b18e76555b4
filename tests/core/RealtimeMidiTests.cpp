/*
 * Runs, inside countedOnAudioThread, the block-by-block path that GenericMidiAdaptor uses for
 * lights. It queues frames for several models into one collector and device input into another,
 * drains both into one MidiBuffer, and sends it to a fake output port with its own thread. The
 * test expects no allocation or lock in that work, then checks the port received every message.
 */
#include "core/GenericMidiAdaptor.h"
#include "core/RealtimeTesting.h"
#include "support/FakeMidiDevices.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{

}

// What the render step does with the lights every block: build and queue frames, move them into
// the block, and hand the block to the controller's port.
TEST (RealtimeMidi, LightFramesGoFromTheParametersToThePortWithoutAllocatingOrLocking)
{
    juce::SharedResourcePointer<MySharedData> sharedData;
    sharedData->audioSetup.setSampleRateAndBufferSize (44100.0, 512);

    std::vector<std::unique_ptr<MidiParam>> params;
    GenericMidiAdaptor::Lookup lookup {};

    // Skips numbers ending in 0 or 9. Each remaining number gets a parameter whose value
    // alternates between 1 and 0.
    for (int n = 1; n < 99; ++n)
    {
        if (n % 10 == 0 || n % 10 == 9)
            continue;

        params.push_back (std::make_unique<MidiParam> ("N" + juce::String (n)));
        params.back()->getValueObject()->setColour (juce::Colour (0xFF2060A0));
        params.back()->setValue (n % 2 == 0 ? 1.0f : 0.0f);
        lookup[(size_t) n] = params.back().get();
    }

    // Waits until the colour set above is visible through the value object before any frame is
    // built.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return params.back()->getValueObject()->getColour() == juce::Colour (0xFF2060A0); }));

    FakeMidiDevices devices;
    const juce::MidiDeviceInfo launchpad { "Launchpad Pro Standalone Port", "hw:1,0,1" };
    devices.setOutputs ({ launchpad });
    auto port = devices.openOutput (launchpad.identifier);
    port->startBackgroundThread();

    GenericMidiAdaptor adaptor (lookup);
    RealtimeMidiCollector lights, deviceMidi;
    adaptor.setModel (3);
    adaptor.setCollector (&lights);

    juce::MidiBuffer block;
    block.ensureSize (8 * 1024);
    int framesSent = 0;

    const auto counts = countedOnAudioThread ([&] {
        for (int i = 0; i < 4; ++i)
        {
            adaptor.queueProFrame();
            adaptor.queueMk2Frame();
            adaptor.queueXFrame();
            adaptor.queueProMk3Frame();
            adaptor.sendLights();
            deviceMidi.addMessageToQueue (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 127));

            block.clear();
            deviceMidi.removeNextBlockOfMessages (block, 512);
            lights.removeNextBlockOfMessages (block, 512);
            // The minus one removes the note-on that deviceMidi contributes each block.
            framesSent += block.getNumEvents() - 1;
            port->sendBlockOfMessages (block, juce::Time::getMillisecondCounterHiRes(), 44100.0);
        }
    });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    EXPECT_EQ (framesSent, 4 * 5 + 1) << "the frame of the detection and five a block";

    // The controller got them all, on the port's own thread.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return devices.getMessagesSentTo (launchpad.identifier).size() == 4 + framesSent; }));

    port.reset();
    // Puts the shared audio setup back to zero after closing the port.
    sharedData->audioSetup.setSampleRateAndBufferSize (0.0, 0);
}
