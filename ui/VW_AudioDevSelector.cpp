/*
 * Extends the framework's device selector with a MIDI output chooser of its own, while the base
 * keeps the device, channel and MIDI input rows. refreshMidiOutputs fills the chooser from the
 * MIDI device layer and preselects the identifier stored in the shared data. A user choice runs
 * chooseMidiOutput, which writes the identifier back. Device manager change messages refill the
 * list through the nested listener, which is registered after the first fill and removed in the
 * destructor.
 */
#include "ui/VW_AudioDevSelector.h"

#include "core/MySharedData.h"
#include "platform/MidiDevices.h"

namespace
{
    constexpr int maxChannels = 16;

    // The framework's selector lays its rows out at this height and leaves one row free below.
    constexpr int selectorRowHeight = 24;

    constexpr juce::uint32 thumbColour = 0xff008000;

    void copyExplicitColours (const juce::Component& from, juce::Component& to)
    {
        from.copyAllExplicitColoursTo (to);
        to.setColour (juce::Slider::thumbColourId, juce::Colour (thumbColour));
    }
}

/** The device manager's change messages: a change made elsewhere shows in the output chooser. */
class VW_AudioDevSelector::DeviceChangeListener : public juce::ChangeListener
{
public:
    explicit DeviceChangeListener (VW_AudioDevSelector& ownerToTell) : owner (ownerToTell) {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override { owner.refreshMidiOutputs(); }

private:
    VW_AudioDevSelector& owner;
};

//==============================================================================
VW_AudioDevSelector::VW_AudioDevSelector (juce::AudioDeviceManager& manager, MySharedData& sharedDataToUse)
    : juce::AudioDeviceSelectorComponent (manager, 0, maxChannels, 0, maxChannels, true, false, true, false),
      deviceManager (manager),
      sharedData (sharedDataToUse),
      deviceChangeListener (std::make_unique<DeviceChangeListener> (*this))
{
    midiOutputLabel.setJustificationType (juce::Justification::centredRight);
    midiOutputLabel.attachToComponent (&midiOutputBox, true);
    midiOutputBox.onChange = [this] { chooseMidiOutput(); };
    addAndMakeVisible (midiOutputBox);

    refreshMidiOutputs();
    deviceManager.addChangeListener (deviceChangeListener.get());
    // Lays out the chooser now. Any resized call made while the base class was being constructed
    // ran only the base version.
    resized();
}

VW_AudioDevSelector::~VW_AudioDevSelector()
{
    // This must happen before the unique_ptr member destroys the listener, or the manager would
    // keep calling a deleted object.
    deviceManager.removeChangeListener (deviceChangeListener.get());
}

void VW_AudioDevSelector::refreshMidiOutputs()
{
    const auto chosen = sharedData.getMidiOutputIdentifier();
    midiOutputs = MidiDevices::get().getOutputs();

    midiOutputBox.clear (juce::dontSendNotification);
    // "None" uses id -1, and outputs use ids i + 1, because ComboBox reserves id 0 for "nothing
    // selected". Three outputs get ids 1, 2 and 3.
    midiOutputBox.addItem (noOutputText, -1);
    midiOutputBox.addSeparator();

    for (int i = 0; i < midiOutputs.size(); ++i)
    {
        midiOutputBox.addItem (midiOutputs[i].name, i + 1);

        // An empty stored identifier matches nothing, so "none" ends up selected.
        if (chosen.isNotEmpty() && midiOutputs[i].identifier == chosen)
            midiOutputBox.setSelectedId (i + 1, juce::dontSendNotification);
    }

    // When the stored output is not in the list, "none" is shown without a notification, so the
    // shared data keeps its identifier.
    if (midiOutputBox.getSelectedId() == 0)
        midiOutputBox.setSelectedId (-1, juce::dontSendNotification);
}

void VW_AudioDevSelector::chooseMidiOutput()
{
    // The "none" id -1 gives index -2, which is out of range, so an empty identifier is stored. Id
    // 2 gives index 1.
    const auto index = midiOutputBox.getSelectedId() - 1;
    const auto identifier = juce::isPositiveAndBelow (index, midiOutputs.size()) ? midiOutputs[index].identifier : juce::String();
    sharedData.setMidiOutputIdentifier (identifier);
}

void VW_AudioDevSelector::resized()
{
    juce::AudioDeviceSelectorComponent::resized();

    // The base leaves one free row at its bottom: the output chooser takes it.
    midiOutputBox.setBounds (proportionOfWidth (0.35f), getHeight() - selectorRowHeight, proportionOfWidth (0.6f), selectorRowHeight);
}

void VW_AudioDevSelector::colourChanged()
{
    // Only two levels are reached, and each copy then replaces the slider thumb colour with the
    // fixed thumb colour.
    for (auto* child : getChildren())
    {
        copyExplicitColours (*this, *child);

        for (auto* grandChild : child->getChildren())
            copyExplicitColours (*this, *grandChild);
    }
}
