#pragma once

#include "core/InternalPlugin.h"
#include "ui/ColorShiftingComponent.h"

/** A small vertical meter of lamps showing how strongly MIDI flows into or out of a processor.

    Message thread only. The audio thread publishes the level; the indicator only reads it, and
    repaints from its timer while the level is at least repaintThreshold, so an idle meter costs
    no paints. A processor that has gone shows no level and is read no more.
*/
class MidiLevelIndicator : public ColorShiftingComponent,
                           public juce::Timer
{
public:
    MidiLevelIndicator (InternalPlugin* processor, bool showsOutput);
    ~MidiLevelIndicator() override;

    static constexpr int timerIntervalMs = 66;
    static constexpr double repaintThreshold = 0.05;
    static constexpr int minLamps = 4, maxLamps = 12;
    static constexpr juce::uint32 lampColour = 0xffffff00;

    /** The level shown, 0..1. */
    double getLevel() const noexcept;

    /** The lamps for a size: height / width, limited to minLamps..maxLamps; 0 for no width. */
    static int getNumLamps (int width, int height) noexcept;

    /** How lit lamp i (0 at the bottom) of n is at a level: 0 black .. 1 full yellow. */
    static float getLampBrightness (double level, int lamp, int numLamps) noexcept;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    InternalPlugin* processor;
    const ProcessorLifetime processorLifetime;
    bool showsOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLevelIndicator)
};
