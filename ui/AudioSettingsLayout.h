#pragma once

#include "core/MySharedData.h"
#include "ui/VW_AudioDevSelector.h"

/** The standalone program's audio and MIDI settings page: the device selector on the module's
    shared device manager, 400 x 500. The menu shows it on a page overlay.

    Message thread only.
*/
class AudioSettingsLayout : public juce::Component
{
public:
    AudioSettingsLayout();
    ~AudioSettingsLayout() override;

    void resized() override;

    VW_AudioDevSelector& getSelector() noexcept { return *selector; }

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::AudioDeviceManager* deviceManager = nullptr;
    std::unique_ptr<VW_AudioDevSelector> selector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsLayout)
};
