/*
 * Paints the bar's beats as a row of equal cells, lit from the left up to the beat of the shared
 * play position. The timer repaints every refreshMilliseconds so the row follows playback.
 */
#include "ui/MetronomeDisplay.h"
#include "ui/StyleSheet.h"

#include <cmath>

MetronomeDisplay::MetronomeDisplay()
{
    startTimer (refreshMilliseconds);
}

MetronomeDisplay::~MetronomeDisplay()
{
    stopTimer();
}

int MetronomeDisplay::beatOfBar (double ppqPosition, int numerator)
{
    const auto quarters = (float) ppqPosition;

    // A host may report any position; one outside int's range names no beat.
    if (numerator < 1 || ! std::isfinite (quarters) || quarters < 0.0f || quarters >= 2.0e9f)
        return 0;

    // Counts whole quarters round the bar: ppq 5.7 in 4/4 gives 5 % 4 + 1, which is beat 2.
    return (int) quarters % numerator + 1;
}

void MetronomeDisplay::paint (juce::Graphics& g)
{
    const auto& position = sharedData->position;

    if (position.getBpm() == 0.0)
        return;

    const auto numerator = position.getTimeSigNumerator();
    const auto beats = beatOfBar (position.getPpqPosition(), numerator);

    if (beats == 0)
        return;

    const auto cell = (float) getWidth() / (float) numerator;
    auto colour = findColour (StyleSheet::accentColourId);

    for (int i = 0; i < beats; ++i)
    {
        // Shifted before the first fill, so even the first cell is off the plain accent colour.
        colour = colour.withRotatedHue (0.02f).withMultipliedBrightness (0.95f);
        g.setColour (colour);
        g.fillRect ((float) i * cell, 0.0f, cell - 1.0f, (float) getHeight());
    }
}
