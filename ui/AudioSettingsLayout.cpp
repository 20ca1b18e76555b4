/*
 * Shows the device selector, built on the shared data's device manager, inset 10 pixels on every
 * side of a transparent page.
 */
#include "ui/AudioSettingsLayout.h"

// sharedData is declared first, so it exists when these initialisers read it.
AudioSettingsLayout::AudioSettingsLayout()
    : deviceManager (&sharedData->getAudioDeviceManager()),
      selector (std::make_unique<VW_AudioDevSelector> (*deviceManager, *sharedData))
{
    addAndMakeVisible (*selector);
    setRepaintsOnMouseActivity (true);
    setSize (400, 500);
    setOpaque (false);
}

AudioSettingsLayout::~AudioSettingsLayout() = default;

void AudioSettingsLayout::resized()
{
    selector->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    selector->sendLookAndFeelChange();
    selector->setBounds (10, 10, getWidth() - 20, getHeight() - 20);
}
