#pragma once

#include "core/Padmira_AP.h"
#include "core/ParameterAutomator.h"

/** The pad instrument with parameters in its list, which the instrument itself leaves empty, each
    driven by its automator: every wave shape, rates in measures so that they follow the tempo and
    lock to a playing transport.
*/
struct AutomatedInstrument : public Padmira_AP
{
    static constexpr int numAutomated = 8;

    AutomatedInstrument()
    {
        for (int i = 0; i < numAutomated; ++i)
            getOrCreateParam (i)->setRange (0.0, 10.0);

        finishCreation();
    }

    /** Message thread: starts every automator with its own shape, depth and rate. */
    void startAutomators()
    {
        for (int i = 0; i < numAutomated; ++i)
        {
            // Resting mid-range, no shape spends the run pressed against an end of the range:
            // a random walk from there could stay clamped for a whole test.
            getParamValueObject (i)->setNormalisedValue (0.5);
            auto& automator = getParamValueObject (i)->getOrCreateAutomator();
            automator.generator.setWaveType (i % (WaveGenerator::randomWalk + 1));
            automator.getRange().setValue (30.0 + 8.0 * i);
            automator.getFrequency().setValue (1.0 / (1 << (i % 4)));
            automator.getPhase().setValue (20.0 * i);
            automator.setEnabled (true);
        }
    }
};
