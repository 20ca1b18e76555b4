/*
 * Checks the layer through which the program reaches MIDI devices. MidiDevices::get() hands out
 * the system's JuceMidiDevices until a FakeMidiDevices is alive, and hands it out again once the
 * fake is gone. The system layer opens nothing on a machine without outputs. The fake opens only
 * the outputs it was given, counting opens and open ports, and returns nullptr while it is told to
 * fail.
 */
#include "platform/JuceMidiDevices.h"
#include "support/FakeMidiDevices.h"

#include <gtest/gtest.h>

TEST (MidiDevices, TheInstalledLayerIsUsedUntilItGoes)
{
    EXPECT_NE (dynamic_cast<JuceMidiDevices*> (&MidiDevices::get()), nullptr) << "the system's devices by default";

    {
        // The fake takes the system's place only while it lives, so this block ends its life
        // before the default is checked again.
        FakeMidiDevices fake;
        EXPECT_EQ (&MidiDevices::get(), &fake);
    }

    EXPECT_NE (dynamic_cast<JuceMidiDevices*> (&MidiDevices::get()), nullptr);
}

// Test machines have no MIDI hardware: the system's layer then lists and opens nothing.
TEST (MidiDevices, TheSystemLayerWithoutDevicesOpensNothing)
{
    JuceMidiDevices devices;
    const auto outputs = devices.getOutputs();

    if (! outputs.isEmpty())
        GTEST_SKIP() << "this machine has MIDI outputs";

    EXPECT_EQ (devices.openOutput ("hw:9,0,0"), nullptr);
}

TEST (MidiDevices, TheFakeOpensOnlyListedOutputsAndFailsWhenTold)
{
    FakeMidiDevices devices;
    const juce::MidiDeviceInfo mk2 { "Launchpad MK2", "hw:1,0,0" }, x { "Launchpad X LPX MIDI", "hw:2,0,0" };
    devices.setOutputs ({ mk2, x });
    devices.setInputs ({ juce::MidiDeviceInfo { "hw:1,0,0", "in-1" } });

    EXPECT_EQ (devices.getOutputs(), (juce::Array<juce::MidiDeviceInfo> { mk2, x }));
    EXPECT_EQ (devices.getInputs().size(), 1);
    // An identifier not among the listed outputs opens nothing, even though it has the usual
    // shape.
    EXPECT_EQ (devices.openOutput ("hw:7,0,0"), nullptr);

    devices.setOpeningFails (true);
    EXPECT_EQ (devices.openOutput (mk2.identifier), nullptr);
    // A refused open is not counted as an open.
    EXPECT_EQ (devices.getNumOpens (mk2.identifier), 0);

    devices.setOpeningFails (false);
    auto port = devices.openOutput (x.identifier);
    ASSERT_NE (port, nullptr);
    EXPECT_EQ (port->getName(), x.name);
    EXPECT_EQ (devices.getNumOpens (x.identifier), 1);
    EXPECT_EQ (devices.getNumOpenPorts (x.identifier), 1);
}
