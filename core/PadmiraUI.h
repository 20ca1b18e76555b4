#pragma once

#include "core/MySharedData.h"
#include "core/PadmiraGrid.h"
#include "ui/MidiLevelIndicator.h"
#include "ui/VW_ComboBox.h"

#include <array>

class Padmira_AP;

/** The instrument's main panel: the key, octave and scale boxes, the MIDI meters, a hidden
    MIDI-input box and the on-screen grid, with a notice over the grid while no Launchpad is open.

    Message thread only. The editor owns the panel. The panel reads the processor's key and scale
    when it is built and writes them whenever a box changes; a processor that has gone before the
    panel is reached no more.
*/
class PadmiraUI : public ColorShiftingComponent,
                  public juce::ComboBox::Listener,
                  public juce::ChangeListener
{
public:
    explicit PadmiraUI (Padmira_AP& processor);
    ~PadmiraUI() override;

    static constexpr int defaultWidth = 550, defaultHeight = 570;
    static constexpr const char* componentName = "VW Padmira";
    static constexpr const char* noticeText = "No LaunchPad Found";

    /** The scale box's items: text and scale mask, which is the item's id. */
    struct Scale
    {
        const char* name;
        int mask;
    };

    static const std::array<Scale, 17> scales;

    /** A playable mask that is none of the items gets an item of its own under this name (or
        noScaleText for 1, whose pads play semitones).
    */
    static constexpr const char* otherScaleText = "Custom";
    static constexpr const char* noScaleText = "No Scale";

    /** Writes the processor's base note and scale from the boxes. */
    void applyKeyAndScale();

    /** Where the notice goes on a panel of that size. */
    static juce::Rectangle<int> getNoticeArea (int width, int height) noexcept;

    bool isShowingNotice() const;

    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Read by the editor and the tests; the panel alone changes them.
    VW_ComboBox scaleBox { "mode" }, keyBox { "key" }, octaveBox { "octave" };
    std::unique_ptr<PadmiraGrid> grid;
    MidiLevelIndicator midiInMeter, midiOutMeter;
    juce::ComboBox midiInputBox;

private:
    void fillMidiInputBox();
    void fillKeyAndOctaveBoxes();
    void fillScaleBox();
    void selectProcessorValues (juce::NotificationType);
    int getChosenBaseNote() const;

    juce::SharedResourcePointer<MySharedData> sharedData;
    Padmira_AP& processor;
    const ProcessorLifetime processorLifetime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadmiraUI)
};
