#pragma once

#include "ui/VW_Button.h"

/** One pad of the on-screen grid: a momentary button drawn in its pad's colour that flashes
    grey (white for a root note) while its pad is on and fades back over fadeSteps timer steps
    after the release.

    Message thread only.
*/
class PX_Button : public VW_Button,
                  public juce::Timer
{
public:
    explicit PX_Button (MidiParam* parameter);
    ~PX_Button() override;

    static constexpr int fadeIntervalMs = 33;
    static constexpr float fadeSteps = 10.0f;
    static constexpr juce::uint32 labelColour = 0x80ffffff;

    /** The pad's parameter; never null. */
    MidiParam* getMidiParam() const noexcept { return getParam(); }

    /** The face colour for a pad colour at a fade step (0 while on, fadeSteps at rest). */
    static juce::Colour getFaceColour (juce::Colour padColour, bool on, float glow);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** 0 while the pad is on, counting up to fadeSteps after its release. */
    float glowCount = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PX_Button)
};
