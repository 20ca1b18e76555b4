/*
 * Checks a MIDI level meter drawn as a column of lamps. Static helpers turn a size into a lamp
 * count and a level into each lamp's brightness. Paint reads the input or output level from the
 * processor. A timer keeps repainting only while there is a level to show, and CountingIndicator
 * counts paints so the last test can see whether that timer still asks for repaints.
 */
#include "core/PanelTesting.h"
#include "ui/MidiLevelIndicator.h"
#include "ui/support/PixelTesting.h"

namespace
{
    /** An indicator that counts its paints. */
    struct CountingIndicator : public MidiLevelIndicator
    {
        using MidiLevelIndicator::MidiLevelIndicator;

        void paint (juce::Graphics& g) override
        {
            MidiLevelIndicator::paint (g);
            ++paints;
        }

        int paints = 0;
    };

    juce::MidiMessage noteOnWithVelocity (int velocity)
    {
        // Channel 1, note 60; only the velocity varies, and the tests expect the input level to
        // follow it as velocity / 127.
        return juce::MidiMessage::noteOn (1, 60, (juce::uint8) velocity);
    }
}

using MidiLevelIndicatorTest = PanelTest;

TEST_F (MidiLevelIndicatorTest, LampCountAndBrightnessFollowSizeAndLevel)
{
    struct Size
    {
        int w, h, lamps;
    };

    // The count depends on width as well as height: 10 x 100 gives 10 lamps but 5 x 100 gives 12,
    // and a zero width gives none.
    for (const auto& c : { Size { 10, 100, 10 }, Size { 20, 40, 4 }, Size { 5, 100, 12 }, Size { 0, 100, 0 }, Size { 4, 20, 5 } })
        EXPECT_EQ (MidiLevelIndicator::getNumLamps (c.w, c.h), c.lamps) << c.w << " x " << c.h;

    struct Level
    {
        double level;
        std::array<float, 4> brightness;
    };

    // The expected values follow level × lamps − index, clamped to 0..1: 0.6 × 4 = 2.4 lights
    // lamps 0 and 1 fully and lamp 2 at 0.4, and 0.1 × 4 = 0.4 lights only lamp 0.
    for (const auto& c : { Level { 0.6, { 1.0f, 1.0f, 0.4f, 0.0f } }, Level { 0.0, { 0.0f, 0.0f, 0.0f, 0.0f } },
                           Level { 1.0, { 1.0f, 1.0f, 1.0f, 1.0f } }, Level { 0.1, { 0.4f, 0.0f, 0.0f, 0.0f } } })
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (MidiLevelIndicator::getLampBrightness (c.level, i, 4), c.brightness[(size_t) i], 1.0e-5) << c.level << " lamp " << i;
}

TEST_F (MidiLevelIndicatorTest, PaintsLampsFromTheProcessorsLevel)
{
    // The second argument picks the side: false reads the input level and true the output level,
    // as the checks below compare.
    MidiLevelIndicator in (processor.get(), false), out (processor.get(), true);

    for (auto* meter : { &in, &out })
        meter->setSize (10, 100);

    // Lamp i's centre: x 5, y 100 - 10 (i + 1) + 0.5 + 4.5.
    const auto lampCentre = [] (const juce::Image& image, int i) { return image.getPixelAt (5, 100 - 10 * (i + 1) + 5); };

    runBlock ({ noteOnWithVelocity (127) });
    ASSERT_GT (in.getLevel(), 0.99);

    const auto lit = renderComponent (in);

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (coloursClose (lampCentre (lit, i), juce::Colour (MidiLevelIndicator::lampColour))) << "lamp " << i;

    EXPECT_EQ (lit.getPixelAt (0, 0).getAlpha(), 0) << "no background between the lamps";
    EXPECT_EQ (out.getLevel(), processor->getOutputMidiLevel());

    // Each block lets the level decay; the loop ends only once it is exactly zero, so every lamp
    // must then be black.
    while (in.getLevel() > 0.0)
        runBlock();

    const auto dark = renderComponent (in);

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (coloursClose (lampCentre (dark, i), juce::Colours::black)) << "lamp " << i;

    MidiLevelIndicator noWidth (processor.get(), false);
    noWidth.setSize (0, 100);
    EXPECT_TRUE (isBlank (renderWith (10, 100, [&] (juce::Graphics& g) { noWidth.paint (g); })));
}

TEST_F (MidiLevelIndicatorTest, RepaintsOnlyWhileTheLevelIsAtLeastAFiftieth)
{
    CountingIndicator meter (processor.get(), false);
    meter.setBounds (100, 100, 4, 20);
    meter.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    meter.setVisible (true);
    // Waits for the first paint after the window appears, so later counts only see repaints that
    // the timer asks for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return meter.paints > 0; }, 5000));

    struct Case
    {
        int velocity;
        double level;
        bool repaints;
    };

    // Velocity 7 is 0.055; 6 would be 0.047, which the processor publishes as no level at all.
    for (const auto& c : { Case { 127, 1.0, true }, Case { 6, 0.0, false }, Case { 7, 7 / 127.0, true }, Case { 0, 0.0, false } })
    {
        do
            runBlock();
        while (processor->getInputMidiLevel() > 0.0);

        if (c.velocity > 0)
            runBlock ({ noteOnWithVelocity (c.velocity) });

        EXPECT_NEAR (meter.getLevel(), c.level, 1.0e-6);
        pumpMessagesFor (3 * MidiLevelIndicator::timerIntervalMs);
        meter.paints = 0;

        // Two paints after the reset show the timer is still repainting, not just one leftover
        // paint.
        if (c.repaints)
            EXPECT_TRUE (pumpMessagesUntil ([&] { return meter.paints >= 2; }, 5000)) << c.velocity;
        else
        {
            pumpMessagesFor (5 * MidiLevelIndicator::timerIntervalMs);
            EXPECT_EQ (meter.paints, 0) << c.velocity;
        }
    }

    meter.removeFromDesktop();
}
