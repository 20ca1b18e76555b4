#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class MySharedData;

/** The framework's device selector (device, channels, sample rate, block size, enabled MIDI
    inputs) with the system's colours, and a MIDI output chooser of its own: the outputs come from
    the MIDI device layer and the choice goes to the shared data's MIDI output, which the
    standalone program opens. The framework's own chooser would open the port a second time as
    the device manager's default output.

    Message thread only. The shared data outlives the selector (its page holds it).
*/
class VW_AudioDevSelector : public juce::AudioDeviceSelectorComponent
{
public:
    VW_AudioDevSelector (juce::AudioDeviceManager& manager, MySharedData& sharedData);
    ~VW_AudioDevSelector() override;

    /** Copies the selector's explicit colours to its children and grandchildren. */
    void colourChanged() override;
    void resized() override;

    juce::ComboBox& getMidiOutputBox() noexcept { return midiOutputBox; }

    /** The chooser's text when no output is chosen. */
    static constexpr const char* noOutputText = "<< none >>";

private:
    class DeviceChangeListener;

    void refreshMidiOutputs();
    void chooseMidiOutput();

    juce::AudioDeviceManager& deviceManager;
    MySharedData& sharedData;
    juce::ComboBox midiOutputBox;
    juce::Label midiOutputLabel { {}, "MIDI Output:" };
    juce::Array<juce::MidiDeviceInfo> midiOutputs;
    std::unique_ptr<DeviceChangeListener> deviceChangeListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_AudioDevSelector)
};
