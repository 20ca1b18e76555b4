#pragma once

#include "core/CustomPlayHead.h"
#include "ui/MetronomeDisplay.h"

#include <optional>

/** The tempo strip of the editor's top bar: the caption "BPM", a "Tap" button, an editable
    tempo field and the beat display. It reads and writes the tempo of the shared play position;
    a tempo tapped or typed is held inside the range that the tempo takes.

    Message thread only. The audio thread moves the shared position; the strip reads it without
    a lock and writes the tempo as one atomic double. Taps are timed by SystemClock.
*/
class MetronomeWidget : public juce::Component,
                        public juce::Timer,
                        public juce::Button::Listener,
                        public juce::Label::Listener
{
public:
    MetronomeWidget();
    ~MetronomeWidget() override;

    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label& getTempoLabel() noexcept { return tempoLabel; }
    juce::TextButton& getTapButton() noexcept { return tapButton; }
    MetronomeDisplay& getDisplay() noexcept { return display; }
    bool isTapPending() const noexcept { return lastTapTime.has_value(); }

    /** The tempo for typed text: a decimal number (a comma counts as the decimal point, blanks
        are ignored; anything else reads as 0), held inside the tempo range.
    */
    static double tempoFromText (const juce::String& text);

    /** The tempo of two taps intervalMilliseconds apart, held inside the tempo range. */
    static double tempoFromTaps (juce::uint32 intervalMilliseconds);

    /** The play head's tempo range: the strip offers nothing the tempo parameter cannot hold. */
    static constexpr double minimumTempo = (double) CustomPlayHead::minimumTempo;
    static constexpr double maximumTempo = (double) CustomPlayHead::maximumTempo;

    /** A first tap waits this long for its second one. */
    static constexpr juce::uint32 tapTimeoutMilliseconds = 2000;

    static constexpr int refreshMilliseconds = 50;
    static constexpr juce::uint32 pendingTapColour = 0xffffd700;

private:
    static double toTempoRange (double beatsPerMinute);
    void showTempo (double tempo);
    void setTapColours (bool pending);

    juce::Label tempoLabel;
    juce::TextButton tapButton { "Tap" };
    MetronomeDisplay display;
    juce::SharedResourcePointer<MySharedData> sharedData;
    double displayedTempo = 120.0;
    std::optional<juce::uint32> lastTapTime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
