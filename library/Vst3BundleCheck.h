#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Describes plug-in files for the known plug-in list, refusing a ".vst3" entry that is no
    loadable bundle (no module for this machine, a module that does not load or exports no
    plug-in factory) before the framework's VST3 host touches it: such an entry is answered with
    no description, so it is a failed file of the scan rather than a framework assertion.

    Called by the known plug-in list while it scans a file, on the thread that scans (the message
    thread here); holds no state.
*/
class Vst3BundleCheck : public juce::KnownPluginList::CustomScanner
{
public:
    bool findPluginTypesFor (juce::AudioPluginFormat& format,
                             juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    /** The module a Linux VST3 bundle carries for this machine. */
    static juce::File moduleFileOf (const juce::File& bundle);
};
