/*
 * Draws the CPU meter: a 100 ms timer repaints, and each paint reads the watched processor's load
 * while its lifetime holds, smooths it and fills a bar tinted by load with its percentage.
 */
#include "ui/CPU_Monitor.h"
#include "ui/StyleSheet.h"

#include <cmath>

// Without a processor the lifetime is default-built, and the pointer check in paint keeps the load
// at 0.
CPU_Monitor::CPU_Monitor (InternalPlugin* processorToWatch)
    : processor (processorToWatch),
      processorLifetime (processor != nullptr ? processor->getLifetime() : ProcessorLifetime())
{
    startTimer (refreshMilliseconds);
}

CPU_Monitor::~CPU_Monitor()
{
    stopTimer();
}

float CPU_Monitor::smoothedLoad (float displayed, float measured) noexcept
{
    // E.g. with 0.4 shown, a measured 0.6 gives 0.6 at once, while a measured 0.2 gives 0.01 +
    // 0.38 = 0.39.
    const auto next = measured > displayed ? (double) measured : 0.05 * (double) measured + 0.95 * (double) displayed;
    return (float) juce::jlimit (0.0, 1.0, next);
}

juce::Colour CPU_Monitor::barColour (float displayed, float measured)
{
    const juce::Colour green (0xff008000);

    // The shown load decides whether it turns, the raw one how far.
    if (displayed > 0.5f)
        return green.interpolatedWith (juce::Colour (0xffff0000), (measured - 0.5f) * 2.0f);

    return green;
}

void CPU_Monitor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (findColour (StyleSheet::deepestBackgroundColourId));

    auto measured = 0.0f;

    if (const auto use = processorLifetime.use(); use && processor != nullptr)
        measured = processor->getCpuLoad();

    // A NaN load leaves only the background, and displayedLoad keeps its last value.
    if (std::isnan (measured))
        return;

    displayedLoad = smoothedLoad (displayedLoad, measured);
    const auto bar = barColour (displayedLoad, measured);

    // Alpha follows the shown load, so a light load draws a faint bar.
    g.setColour (bar.withAlpha (displayedLoad));
    g.fillRect (0.0f, 0.0f, (float) w * displayedLoad, (float) h);

    g.setColour (bar.withBrightness (1.0f - displayedLoad).withSaturation (0.5f));
    g.drawText (juce::String ((int) (displayedLoad * 100.0f)) + "%", 0, 0, w, h, juce::Justification::centred, true);

    g.setColour (findColour (StyleSheet::controlColourId));
    g.drawRect (0, 0, w, h, 1);
}
