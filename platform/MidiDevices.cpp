/*
 * Returns the installed MidiDevices layer when there is one, else a JUCE layer made on first use.
 */
#include "platform/MidiDevices.h"
#include "platform/JuceMidiDevices.h"

#include <atomic>

namespace
{
    std::atomic<MidiDevices*> installedDevices { nullptr };
}

MidiDevices& MidiDevices::get()
{
    if (auto* devices = installedDevices.load())
        return *devices;

    // A function-local static, built the first time no layer is installed.
    static JuceMidiDevices systemDevices;
    return systemDevices;
}

void MidiDevices::install (MidiDevices* devices)
{
    installedDevices = devices;
}
