#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VW_Slider;

/** The caption of a VW_Slider: the slider's name, and for a second after each change of the
    parameter its value with unit and display format. It is also the text field of the slider's
    Ctrl-click value entry, and lets every mouse click through to the slider.

    Message thread only; the attachment hands changes from other threads to the message thread.
    The owning slider outlives its caption.
*/
class NameAndValueLabel : public juce::Label,
                          public juce::Timer
{
public:
    NameAndValueLabel (VW_Slider& owner, const juce::String& labelName, const juce::String& text);
    ~NameAndValueLabel() override;

    /** Also keeps the name as the text the caption returns to. */
    void setName (const juce::String& newName) override;
    const juce::String& getSavedName() const noexcept { return savedName; }

    /** Shows the parameter's current value and (re)starts the delay back to the name. */
    void updateValueText();

    void timerCallback() override;
    void paint (juce::Graphics&) override;

    /** The value text for a value, its unit and its display format ("1/", "1:", ":1" or other). */
    static juce::String formatValue (double value, const juce::String& unit, const juce::String& format);

    static constexpr int valueShownMilliseconds = 1000;

private:
    VW_Slider& slider;
    juce::String savedName;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameAndValueLabel)
};
