#pragma once

#include "core/WaveGenerator.h"
#include "ui/VW_IconComboBox.h"

/** The wave-shape chooser: six icons, one per wave type of the automation generator (sine,
    falling saw, rising saw, triangle, square, random), drawn with the generator's own formulas
    so that they follow its warp, phase offset, tone offset and stereo settings. The icons are
    made at the first resize to a non-zero size and rebuilt when the warp or phase changes.

    Message thread only.
*/
class WaveformComboBox : public VW_IconComboBox
{
public:
    explicit WaveformComboBox (const juce::String& name);
    ~WaveformComboBox() override;

    void createWaveIcons();

    /** Warp in -1..1; rebuilds the icons when it changed. */
    void setSkew (double newSkew);

    /** Phase offset in radians; rebuilds the icons when it changed. */
    void setPhaseOffset (double radians);

    void resized() override;

    static constexpr int numWaveIcons = 5;

private:
    // Holds only the settings that shape the icons; it never runs.
    WaveGenerator generator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComboBox)
};
