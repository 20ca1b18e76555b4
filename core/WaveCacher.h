#pragma once

#include <juce_core/juce_core.h>

class WaveGenerator;

/** The point cache that travels with every wave generator: 2000 points of -1 with room for 10000,
    guarded by its own lock.
*/
class WaveCacher
{
public:
    explicit WaveCacher (WaveGenerator* sourceGenerator);
    virtual ~WaveCacher();

    static constexpr int reservedPoints = 10000;
    static constexpr int initialPoints = 2000;

    juce::CriticalSection lock;
    juce::Array<float> points;
    float numPoints = (float) initialPoints;
    WaveGenerator* source = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCacher)
};
