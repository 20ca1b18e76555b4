/*
 * Tests WaveGeneratorGraph against a bound WaveGenerator and two MidiParam values. Each render
 * pulls every ready display value from the generator into a 512-slot history ring and moves the
 * write position. A twin generator, set up and advanced the same way, yields the values those
 * slots must hold. The other tests send synthetic press and drag events, work the wave chooser,
 * and compare rendered pixels for the handle.
 */
#include "ui/support/PixelTesting.h"
#include "ui/WaveGeneratorGraph.h"

namespace
{
    // A running sine whose display values a twin generator can repeat.
    void setUpSine (WaveGenerator& generator)
    {
        generator.setWaveType (WaveGenerator::sine);
        generator.setBaseIncrement (0.01);
    }

    void produce (WaveGenerator& generator, int values)
    {
        // Each display value spans samplesPerControlPoint samples, so this readies exactly
        // `values` of them, as the later getNumReady check of 511 shows.
        generator.advance (values * WaveGenerator::samplesPerControlPoint);
    }

    juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> p (x, y);
        // Press and event share one position and time, with zero pressure and tilt, one click and
        // no drag, so the graph sees a fresh press at (x, y).
        return { source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
    }
}

class WaveGraph : public StyleSheetTest
{
protected:
    void SetUp() override
    {
        StyleSheetTest::SetUp();
        // The mouse cases rely on this size: x maps to x / 200 and y to 1 - y / 100 before
        // clamping.
        graph.setSize (200, 100);
    }

    WaveGeneratorGraph graph;
};

TEST_F (WaveGraph, AFullQueueGoesIntoTheHistoryAndEndsOneSlotBeforeTheStart)
{
    WaveGenerator generator, twin;
    setUpSine (generator);
    setUpSine (twin);
    graph.generator = &generator;

    // 511 values fill the 512-slot ring one slot short, so the write position ends at 511 without
    // wrapping.
    produce (generator, 511);
    produce (twin, 511);
    ASSERT_EQ (generator.getNumReady(), 511);

    renderComponent (graph);
    EXPECT_EQ (graph.getWritePosition(), 511);
    // Rendering drains the generator's queue, not just a copy of it.
    EXPECT_EQ (generator.getNumReady(), 0);

    std::array<float, 511> expected {};
    twin.readDisplayValues (expected.data(), 511);

    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (graph.getHistory()[i], expected[i]) << "slot " << i;
}

TEST_F (WaveGraph, ValuesWrapAtTheEndOfTheRing)
{
    WaveGenerator generator, twin;
    setUpSine (generator);
    setUpSine (twin);
    graph.generator = &generator;

    // 513 = 510 + 3; the last three land in slots 510, 511 and then 0 after the wrap.
    std::array<float, 513> expected {};
    produce (generator, 510);
    produce (twin, 510);
    twin.readDisplayValues (expected.data(), 510);
    renderComponent (graph);
    ASSERT_EQ (graph.getWritePosition(), 510);

    produce (generator, 3);
    produce (twin, 3);
    twin.readDisplayValues (expected.data() + 510, 3);
    renderComponent (graph);
    // (510 + 3) mod 512 = 1.
    EXPECT_EQ (graph.getWritePosition(), 1);

    EXPECT_EQ (graph.getHistory()[510], expected[510]);
    EXPECT_EQ (graph.getHistory()[511], expected[511]);
    EXPECT_EQ (graph.getHistory()[0], expected[512]);
    // Slot 1 was written in the first pass with expected[1] and is not reached by the second.
    EXPECT_EQ (graph.getHistory()[1], expected[1]) << "the slot after the newest keeps its older value";
}

TEST_F (WaveGraph, APaintWithoutNewValuesKeepsTheRing)
{
    WaveGenerator generator;
    setUpSine (generator);
    graph.generator = &generator;

    produce (generator, 5);
    renderComponent (graph);
    // auto drops any reference, so this is a snapshot to compare against after the second render.
    const auto history = graph.getHistory();

    renderComponent (graph);
    EXPECT_EQ (graph.getWritePosition(), 5);
    EXPECT_EQ (graph.getHistory(), history);
}

TEST_F (WaveGraph, PressAndDragSetTheParametersClampedToTheGraph)
{
    MidiParam freq ("Freq"), range ("Range");
    graph.xParam = &freq;
    graph.yParam = &range;

    struct Case
    {
        float x, y, expectedX, expectedY;
        const char* what;
    };

    // Worked case: (50, 75) gives 50 / 200 = 0.25 and 1 - 75 / 100 = 0.25; points past any edge
    // clamp to 0 or 1.
    const Case cases[] = {
        { 0.0f, 100.0f, 0.0f, 0.0f, "bottom-left corner" },
        { 200.0f, 0.0f, 1.0f, 1.0f, "top-right corner" },
        { 50.0f, 75.0f, 0.25f, 0.25f, "inside" },
        { -40.0f, 300.0f, 0.0f, 0.0f, "beyond the bottom-left" },
        { 900.0f, -60.0f, 1.0f, 1.0f, "beyond the top-right" },
    };

    for (const auto& c : cases)
    {
        graph.mouseDrag (mouseAt (graph, c.x, c.y));
        EXPECT_NEAR (freq.getValueObject()->getNormalisedValue(), c.expectedX, 1.0e-6) << c.what;
        EXPECT_NEAR (range.getValueObject()->getNormalisedValue(), c.expectedY, 1.0e-6) << c.what;
    }

    // The last drag left both values at 1, so a result of 0 here can only come from the press.
    graph.mouseDown (mouseAt (graph, 0.0f, 100.0f));
    EXPECT_EQ (freq.getValueObject()->getNormalisedValue(), 0.0) << "a press sets them as a drag does";
    EXPECT_EQ (range.getValueObject()->getNormalisedValue(), 0.0);
    graph.mouseUp (mouseAt (graph, 0.0f, 100.0f));
}

TEST_F (WaveGraph, DragGoesThroughTheInverseSkewOfEachParameter)
{
    MidiParam freq ("Freq"), range ("Range");
    freq.getValueObject()->setSkew (0.5);
    graph.xParam = &freq;
    graph.yParam = &range;

    graph.mouseDrag (mouseAt (graph, 50.0f, 50.0f));
    // x = 50 of 200 is 0.25 before the skew; with skew 0.5 the stored value is 0.25 ^ 2 = 0.0625.
    // Range has no skew, so y stays at 0.5.
    EXPECT_NEAR (freq.getValueObject()->getNormalisedValue(), std::pow (0.25, 1.0 / 0.5), 1.0e-6);
    EXPECT_NEAR (range.getValueObject()->getNormalisedValue(), 0.5, 1.0e-6);
}

TEST_F (WaveGraph, ChoosingAShapeSetsTheBoundGeneratorsWaveType)
{
    WaveGenerator generator;
    // This choice is made while no generator is bound, before the bound case is checked.
    graph.waveChooser.setSelectedItemIndex (WaveGenerator::square);
    // Flushes the combo box's asynchronous change message so its listener runs before the next
    // step.
    graph.waveChooser.dispatchPendingMessages();

    graph.generator = &generator;
    graph.waveChooser.setSelectedItemIndex (WaveGenerator::triangleWave);
    graph.waveChooser.dispatchPendingMessages();
    EXPECT_EQ (generator.getWaveType(), WaveGenerator::triangleWave);
}

TEST_F (WaveGraph, HandleShowsOnlyOnAGraphTallerThanNinePixels)
{
    MidiParam freq ("Freq"), range ("Range");
    freq.getValueObject()->setNormalisedValue (0.5);
    range.getValueObject()->setNormalisedValue (0.5);
    graph.xParam = &freq;
    graph.yParam = &range;

    // A render with no x parameter is the baseline without the handle; both values at 0.5 put the
    // handle at (100, 50).
    graph.xParam = nullptr;
    const auto plain = renderComponent (graph);
    graph.xParam = &freq;
    EXPECT_NE (renderComponent (graph).getPixelAt (100, 50), plain.getPixelAt (100, 50)) << "the handle sits at the middle";

    // At a height of 9 the renders with and without the x parameter must match, so no handle is
    // drawn.
    graph.setSize (200, 9);
    graph.xParam = nullptr;
    const auto without = renderComponent (graph);
    graph.xParam = &freq;
    EXPECT_TRUE (sameImages (renderComponent (graph), without));
}
