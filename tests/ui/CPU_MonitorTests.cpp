/*
 * Checks the CPU meter's bar and text. A fixture publishes a load on a watched processor and
 * renders the meter once per step. A rise shows at once, while a fall is smoothed per repaint.
 * Loads above one show as a full bar. A NaN load leaves the shown value alone. The colour blends
 * from green to red only while both the shown and the raw load pass one half.
 */
#include "core/SharedDataTesting.h"
#include "ui/CPU_Monitor.h"
#include "ui/support/PixelTesting.h"
#include "ui/support/WatchedProcessor.h"

namespace
{
    class CpuMeter : public StyleSheetTest
    {
    protected:
        /** One repaint of the meter at a published load. */
        juce::Image showLoad (float load)
        {
            processor->publishCpuLoad (load);
            return renderComponent (meter);
        }

        // Members are built in declaration order, so the fake clock exists before the processor
        // and the meter. The meter is destroyed first, while the processor it points to still
        // lives.
        FakeSystemClock clock;
        std::unique_ptr<WatchedProcessor> processor = std::make_unique<WatchedProcessor>();
        CPU_Monitor meter { processor.get() };
    };
}

TEST_F (CpuMeter, RiseShowsAtOnceAndFallIsSmoothed)
{
    meter.setSize (50, 18);

    struct Step
    {
        float load, shown;
    };

    // Each smoothed step closes 5 % of the gap. From 0.8 toward 0.1, the gap is 0.7, so 0.8 -
    // 0.035 = 0.765. Next, 0.765 - 0.05 × 0.665 = 0.73175. Loads above one count as one, so from
    // 1.0 toward 0 the values are 0.95 and then 0.9025.
    const Step steps[] {
        { 0.1f, 0.1f },
        { 0.8f, 0.8f },   // a rise shows at once
        { 0.1f, 0.765f }, // a fall closes 5 % of the gap per repaint
        { 0.1f, 0.73175f },
        { 0.9f, 0.9f },
        { 3.0f, 1.0f }, // a block that took longer than its duration
        { 2.0f, 1.0f },
        { 0.0f, 0.95f },
        { 0.0f, 0.9025f },
    };

    for (const auto& s : steps)
    {
        showLoad (s.load);
        EXPECT_NEAR (meter.getDisplayedLoad(), s.shown, 1e-5) << "load " << s.load;
    }
}

TEST_F (CpuMeter, LoadThatIsNoNumberLeavesTheShownLoadAlone)
{
    meter.setSize (50, 18);
    showLoad (0.6f);
    auto image = showLoad (std::numeric_limits<float>::quiet_NaN());

    EXPECT_FLOAT_EQ (meter.getDisplayedLoad(), 0.6f);
    // The shown load stays 0.6, yet the pixel just inside the frame is background, so the NaN
    // repaint draws no bar.
    EXPECT_TRUE (coloursClose (image.getPixelAt (2, 9), meter.findColour (StyleSheet::deepestBackgroundColourId), 1));
}

TEST_F (CpuMeter, ThreeQuartersDrawsAHalfRedBarAndItsPercentage)
{
    meter.setSize (200, 18);
    const auto background = meter.findColour (StyleSheet::deepestBackgroundColourId);
    auto image = showLoad (0.75f);

    // The bar colour is halfway from green to red, at alpha 191, which is three quarters of 255.
    const auto bar = juce::Colour (0xff008000).interpolatedWith (juce::Colour (0xffff0000), 0.5f).withAlpha ((juce::uint8) 191);
    EXPECT_TRUE (coloursClose (image.getPixelAt (5, 9), background.overlaidWith (bar), 2));
    // Three quarters of 200 is 150, so x = 145 lies on the bar and x = 155 lies past its end.
    EXPECT_TRUE (coloursClose (image.getPixelAt (145, 9), background.overlaidWith (bar), 2));
    EXPECT_TRUE (coloursClose (image.getPixelAt (155, 9), background, 1)) << "the bar ends at three quarters";
    EXPECT_TRUE (coloursClose (image.getPixelAt (0, 9), meter.findColour (StyleSheet::controlColourId), 1)) << "frame";

    // The text "75%" sits in the middle, dark on the bar.
    const auto textColour = bar.withAlpha (1.0f).withBrightness (0.25f).withSaturation (0.5f);
    const auto barPixel = background.overlaidWith (bar);
    int textPixels = 0;

    // Scans inside the 1-pixel frame. Any pixel that is neither bar nor background counts as text
    // and must lie near the middle.
    for (int y = 1; y < 17; ++y)
        for (int x = 1; x < 199; ++x)
            if (! coloursClose (image.getPixelAt (x, y), barPixel, 8) && ! coloursClose (image.getPixelAt (x, y), background, 8))
            {
                EXPECT_TRUE (x > 70 && x < 130) << "text pixel at " << x;
                textPixels += coloursClose (image.getPixelAt (x, y), textColour, 12) ? 1 : 0;
            }

    EXPECT_GT (textPixels, 10);
}

TEST_F (CpuMeter, ColourTurnsRedOnlyOnceTheShownLoadPassesOneHalf)
{
    const juce::Colour green (0xff008000), red (0xffff0000);

    struct Case
    {
        float shown, measured;
        juce::Colour expected;
    };

    // While the shown load is above one half, the colour is interpolated by (shown - 0.5) / 0.5,
    // so 0.75 gives halfway. A raw load at or below one half keeps the bar green, and so does a
    // shown load that has not yet passed one half.
    const Case cases[] {
        { 0.3f, 0.3f, green },
        { 0.5f, 0.5f, green },
        { 0.75f, 0.75f, green.interpolatedWith (red, 0.5f) },
        { 1.0f, 1.0f, red },
        { 1.0f, 4.0f, red },
        { 0.7f, 0.2f, green }, // falling: the raw load is below one half
        { 0.4f, 0.9f, green }, // not reached yet
    };

    for (const auto& c : cases)
        EXPECT_EQ (CPU_Monitor::barColour (c.shown, c.measured), c.expected) << c.shown << " " << c.measured;
}

TEST_F (CpuMeter, LoadAboveOneShowsAFullBarAndAHundredPercent)
{
    meter.setSize (200, 18);
    auto full = showLoad (1.7f);
    auto exact = showLoad (1.0f);

    EXPECT_EQ (meter.getDisplayedLoad(), 1.0f);
    // A load of 1.7 and a load of 1.0 give the same picture, so neither the bar nor the colour
    // goes past red.
    EXPECT_TRUE (sameImages (full, exact)) << "the colour follows the raw load only up to red";
    EXPECT_TRUE (coloursClose (full.getPixelAt (196, 9), juce::Colour (0xffff0000), 1));
}

TEST_F (CpuMeter, MeterWithoutProcessorShowsAnEmptyBar)
{
    CPU_Monitor lone (nullptr);
    lone.setSize (50, 18);
    renderComponent (lone);

    // With no processor, nothing is ever published, and the shown load stays zero.
    EXPECT_EQ (lone.getDisplayedLoad(), 0.0f);
}
