#pragma once

#include "core/MySharedData.h"

/** The beat display of the tempo strip: one cell per beat of the bar, lit up to the current
    beat of the shared play position, each cell further round the colour circle and darker.

    Message thread only; the position is written by the audio thread and read without a lock.
*/
class MetronomeDisplay : public juce::Component,
                         public juce::Timer
{
public:
    MetronomeDisplay();
    ~MetronomeDisplay() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override { repaint(); }

    /** The beat of the bar, 1..numerator, at a position in quarter notes; 0 when the position
        cannot name one.
    */
    static int beatOfBar (double ppqPosition, int numerator);

    static constexpr int refreshMilliseconds = 50;

private:
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeDisplay)
};
