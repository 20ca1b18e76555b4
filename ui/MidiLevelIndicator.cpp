/*
 * Draws a processor's MIDI level as a column of round lamps filling from the bottom, each lamp's
 * share of the level setting its brightness. The processor is read only while the use taken from
 * its lifetime holds, so an absent or gone processor reads as level 0.
 */
#include "ui/MidiLevelIndicator.h"

MidiLevelIndicator::MidiLevelIndicator (InternalPlugin* processorToShow, bool showOutput)
    : processor (processorToShow),
      processorLifetime (processorToShow != nullptr ? processorToShow->getLifetime() : ProcessorLifetime()),
      showsOutput (showOutput)
{
    startTimer (timerIntervalMs);
}

MidiLevelIndicator::~MidiLevelIndicator()
{
    stopTimer();
}

double MidiLevelIndicator::getLevel() const noexcept
{
    const auto use = processorLifetime.use();

    if (processor == nullptr || ! use)
        return 0.0;

    return showsOutput ? processor->getOutputMidiLevel() : processor->getInputMidiLevel();
}

int MidiLevelIndicator::getNumLamps (int width, int height) noexcept
{
    if (width <= 0 || height <= 0)
        return 0;

    // 10 wide by 80 high gives 8 lamps; 10 by 30 gives 3, raised to 4; 10 by 200 gives 20, cut to
    // 12.
    return juce::jlimit (minLamps, maxLamps, height / width);
}

float MidiLevelIndicator::getLampBrightness (double level, int lamp, int numLamps) noexcept
{
    const auto n = (double) numLamps;
    const auto step = (double) (float) (1.0 / n);
    // Each lamp covers one n-th of the range: with 4 lamps at level 0.6, lamp 2 gets (0.6 - 0.5) /
    // 0.25 = 0.4 and lamp 0 is full.
    return (float) juce::jlimit (0.0, 1.0, (level - lamp / n) / step);
}

void MidiLevelIndicator::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto numLamps = getNumLamps (w, h);

    if (numLamps == 0)
        return;

    const auto level = getLevel();
    const auto cell = (float) h / (float) numLamps;
    const auto diameter = cell - 1.0f;
    const auto x = (float) ((double) (w / 2) - (double) cell * 0.5 + 0.5);

    for (int i = 0; i < numLamps; ++i)
    {
        // Lamp 0 sits in the bottom cell, and each cell's lamp is one pixel smaller than the cell
        // so neighbours never touch.
        const auto top = (float) h - cell * (float) (i + 1);
        g.setColour (juce::Colour (lampColour).withBrightness (getLampBrightness (level, i, numLamps)));
        g.fillEllipse (x, top + 0.5f, diameter, diameter);
    }
}

void MidiLevelIndicator::timerCallback()
{
    if (getLevel() >= repaintThreshold)
        repaint();
}
