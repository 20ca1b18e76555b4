#pragma once

#include "core/InternalPlugin.h"

/** The CPU meter of the editor's top bar: a bar and a percentage of how much of each audio
    block's time the processor uses. A rise shows at once; a fall is smoothed over repaints.

    Message thread only. The load is written by the audio thread and read here without a lock;
    a stale value only affects one frame. A processor that has gone is read no more.
*/
class CPU_Monitor : public juce::Component,
                    public juce::Timer
{
public:
    /** The processor is not owned; without one the meter shows an empty bar. */
    explicit CPU_Monitor (InternalPlugin* processorToWatch);
    ~CPU_Monitor() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override { repaint(); }

    /** The load shown since the last paint, 0..1. */
    float getDisplayedLoad() const noexcept { return displayedLoad; }

    /** The next load shown after displayed, for a measured load: a rise at once, a fall by 5 % of
        the gap; always within 0..1.
    */
    static float smoothedLoad (float displayed, float measured) noexcept;

    /** Green, turning towards red by how far the measured load lies above one half once the
        shown load is above one half; opaque.
    */
    static juce::Colour barColour (float displayed, float measured);

    static constexpr int refreshMilliseconds = 100;

private:
    InternalPlugin* processor = nullptr;
    ProcessorLifetime processorLifetime;
    float displayedLoad = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPU_Monitor)
};
