/*
 * Tests for MetronomeWidget, a strip holding a Tap button, an editable tempo label and a display,
 * and for MetronomeDisplay on its own. The fixture shows the strip on the desktop and sets a
 * FakeSystemClock before each tap, so that tap intervals are exact. The tempo is read from, and
 * written to, the position in MySharedData, held through a SharedResourcePointer. Tests either
 * click the button directly, waiting for the pending-tap flag to flip, or use RealPointer for
 * clicks at the system level, skipping when the display cannot give them.
 */
#include "core/CustomPlayHead.h"
#include "core/SharedDataTesting.h"
#include "support/RealPointer.h"
#include "ui/MetronomeWidget.h"
#include "ui/support/PixelTesting.h"

namespace
{
    class TempoStrip : public StyleSheetTest
    {
    protected:
        void SetUp() override
        {
            StyleSheetTest::SetUp();
            // 130 x 18 is the size whose child bounds the layout test checks: the button starts at
            // x = 25, and the display ends at x = 127.
            strip.setSize (130, 18);

            // The tempo field takes the keyboard focus while it is edited: the strip is on screen.
            strip.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            strip.setVisible (true);
        }

        double sharedTempo() const { return sharedData->position.getBpm(); }

        /** A click on "Tap" at a time on the clock, delivered as a real click is. */
        void tapAt (juce::uint32 milliseconds)
        {
            // The clock is set before the click, so the strip reads this time for the tap.
            clock.set (milliseconds);
            // The first tap of a pair sets the pending flag and the second clears it, so waiting
            // for any change works for either tap. A click that changes nothing fails the
            // assertion.
            const auto pendingBefore = strip.isTapPending();
            strip.getTapButton().triggerClick();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return strip.isTapPending() != pendingBefore; }));
        }

        /** Text typed into the tempo field and confirmed. */
        void type (const juce::String& text)
        {
            auto& label = strip.getTempoLabel();
            // hideEditor (false) keeps the typed text, so the label applies it as if the user had
            // confirmed it. setText passes false so that it sends no change notification of its
            // own.
            label.showEditor();
            ASSERT_NE (label.getCurrentTextEditor(), nullptr);
            label.getCurrentTextEditor()->setText (text, false);
            label.hideEditor (false);
        }

        juce::String shownTempo() { return strip.getTempoLabel().getText(); }

        // The clock starts at 3600000 ms. The tests choose their tap times from that value.
        FakeSystemClock clock { 3600000 };
        juce::SharedResourcePointer<MySharedData> sharedData;
        MetronomeWidget strip;
    };
}

TEST_F (TempoStrip, TwoTapsSetTheTempoOfTheirInterval)
{
    struct Case
    {
        juce::uint32 intervalMs;
        double tempo;
    };

    const Case cases[] {
        { 500, 120.0 },
        { 250, 240.0 },
        { 1000, 60.0 },
        { 1900, (double) (float) (60000.0 / 1900.0) },
    };

    juce::uint32 now = 3600000;

    for (const auto& c : cases)
    {
        tapAt (now);
        // After the first tap of a pair, the button carries the pending colour.
        EXPECT_EQ (strip.getTapButton().findColour (juce::TextButton::buttonColourId), juce::Colour (MetronomeWidget::pendingTapColour));
        tapAt (now + c.intervalMs);
        EXPECT_DOUBLE_EQ (sharedTempo(), c.tempo) << c.intervalMs << " ms";
        EXPECT_FALSE (strip.getTapButton().isColourSpecified (juce::TextButton::buttonColourId)) << "the button's own look again";
        // The label shows the tempo cut to a whole number, for example 31 for about 31.58.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return shownTempo() == juce::String ((int) c.tempo); }));
        // Moving 10 s ahead puts each pair well past the expiry of any tap left from the case
        // before.
        now += 10000;
    }
}

TEST_F (TempoStrip, TappedAndTypedTempoStaysWithinWhatThePlayHeadHolds)
{
    tapAt (3600000);
    // 60000 / 150 = 400, above the play head's maximum, so the maximum is stored.
    tapAt (3600150); // 400 computed
    EXPECT_DOUBLE_EQ (sharedTempo(), (double) CustomPlayHead::maximumTempo);

    tapAt (3610000);
    // A zero interval also stores the maximum.
    tapAt (3610000); // two taps within the same millisecond
    EXPECT_DOUBLE_EQ (sharedTempo(), (double) CustomPlayHead::maximumTempo);

    type ("300");
    EXPECT_DOUBLE_EQ (sharedTempo(), (double) CustomPlayHead::maximumTempo);
    // Typed text above the range is stored as the maximum and shown as 250.
    EXPECT_EQ (shownTempo(), "250");

    // The play head takes the strip's extremes as they are.
    CustomPlayHead playHead;
    // The text's extremes pass through setTempo and appear in the shared position unchanged.
    for (auto tempo : { MetronomeWidget::tempoFromText ("100000"), MetronomeWidget::tempoFromText ("1") })
    {
        playHead.setTempo ((float) tempo);
        EXPECT_DOUBLE_EQ (sharedTempo(), tempo);
    }
}

TEST_F (TempoStrip, PendingTapExpiresAfterTwoSeconds)
{
    tapAt (3600000);

    clock.set (3601900);
    // Three refresh periods give the strip's timer time to run while the clock is still 1900 ms
    // past the tap.
    pumpMessagesFor (3 * MetronomeWidget::refreshMilliseconds);
    EXPECT_TRUE (strip.isTapPending()) << "still waiting within two seconds";

    // 2100 ms after the tap, the pending tap must expire.
    clock.set (3602100);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! strip.isTapPending(); }));
    // The text colour is back to the strip's own text colour.
    EXPECT_EQ (strip.getTapButton().findColour (juce::TextButton::textColourOffId), strip.findColour (StyleSheet::textColourId));

    // The next tap starts a new pair instead of setting about 29 BPM.
    const auto before = sharedTempo();
    tapAt (3602200);
    // A single tap after the expiry leaves the tempo as it was.
    EXPECT_EQ (sharedTempo(), before);
    tapAt (3602700);
    // The next tap, 500 ms later, completes the pair: 60000 / 500 = 120 BPM.
    EXPECT_DOUBLE_EQ (sharedTempo(), 120.0);
}

TEST_F (TempoStrip, APendingTapShowsGoldUntilItsPairOrItsTimeEnds)
{
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    // Left of the label, inside the button's rounded box.
    const auto tapColourShown = [this] {
        const auto button = strip.getTapButton().getBounds();
        const auto pixel = renderComponent (strip).getPixelAt (button.getX() + 3, button.getCentreY());
        return coloursClose (pixel, juce::Colour (MetronomeWidget::pendingTapColour), 40);
    };

    // The strip is put at a known place on screen so that real clicks land on the button.
    strip.setTopLeftPosition (100, 100);
    EXPECT_FALSE (tapColourShown());

    // The first tap of a pair, by a real click.
    clock.set (3600000);
    ASSERT_TRUE (RealPointer::click (strip.getTapButton()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return strip.isTapPending(); }));
    EXPECT_TRUE (tapColourShown()) << "waiting for the second tap";

    clock.set (3600500);
    ASSERT_TRUE (RealPointer::click (strip.getTapButton()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! strip.isTapPending(); }));
    EXPECT_FALSE (tapColourShown()) << "the pair is complete";

    clock.set (3601000);
    ASSERT_TRUE (RealPointer::click (strip.getTapButton()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return strip.isTapPending(); }));
    EXPECT_TRUE (tapColourShown());
    // 2100 ms after the tap at 3601000, the pending tap has expired.
    clock.set (3603100);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! strip.isTapPending(); }));
    EXPECT_FALSE (tapColourShown()) << "the tap has expired";
}

TEST_F (TempoStrip, APendingTapIsDrawnByTheButtonItselfWhichStillShowsHoverAndPress)
{
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    auto& tap = strip.getTapButton();
    strip.setTopLeftPosition (100, 100);
    // 60 pixels below the strip's top-left corner lies outside the 18-pixel-high strip, so the
    // pointer leaves the button there.
    const auto away = strip.getScreenPosition() + juce::Point<int> (0, 60);
    const auto pendingColour = juce::Colour (MetronomeWidget::pendingTapColour);

    // The button's own pixels, without the strip around it.
    const auto leftEdgeOf = [] (const juce::Image& image) { return image.getPixelAt (3, image.getHeight() / 2); };
    // The caption is looked for inside the button, 6 pixels in from the sides and 3 from the top
    // and bottom.
    const auto captionShowsIn = [] (const juce::Image& image, juce::Colour text) {
        return showsColour (image, image.getBounds().reduced (6, 3), text, 60);
    };

    clock.set (3600000);
    ASSERT_TRUE (RealPointer::click (tap));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return strip.isTapPending(); }));

    RealPointer::moveTo (away);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! tap.isOver(); }));
    const auto resting = renderComponent (tap);
    EXPECT_TRUE (coloursClose (leftEdgeOf (resting), pendingColour, 40)) << "the button shows the pending colour";
    EXPECT_TRUE (captionShowsIn (resting, juce::Colours::black)) << "its caption in the pending text colour";

    RealPointer::moveTo (tap);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tap.isOver(); }));
    const auto hovered = renderComponent (tap);
    EXPECT_FALSE (sameImages (hovered, resting)) << "hovering shows";
    EXPECT_TRUE (coloursClose (leftEdgeOf (hovered), pendingColour, 60));

    // Presses without releasing, so the pressed look is rendered while the tap is still pending.
    ASSERT_TRUE (RealPointer::press (tap));
    ASSERT_TRUE (tap.isDown());
    const auto pressed = renderComponent (tap);
    EXPECT_FALSE (sameImages (pressed, hovered)) << "pressing shows";
    EXPECT_FALSE (sameImages (pressed, resting));
    EXPECT_TRUE (coloursClose (leftEdgeOf (pressed), pendingColour, 80));

    // The second tap ends the pair: the button looks like any other again.
    clock.set (3600500);
    ASSERT_TRUE (RealPointer::release());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! strip.isTapPending(); }));
    RealPointer::moveTo (away);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! tap.isOver(); }));

    // A TextButton with the same text, connected edges and bounds must render the same, so no
    // colour override stays on the tap button.
    juce::TextButton plain { tap.getButtonText() };
    plain.setConnectedEdges (tap.getConnectedEdgeFlags());
    plain.setBounds (tap.getBounds());
    EXPECT_TRUE (sameImages (renderComponent (tap), renderComponent (plain)));
}

TEST_F (TempoStrip, TypedTempoIsStoredWithinRangeAndShownAsAWholeNumber)
{
    struct Case
    {
        const char* text;
        double stored;
        const char* shown;
    };

    // Typed tempos are kept within 20 to 250. Non-numbers, empty text, NaN and -inf give 20, while
    // inf and overflowing numbers give 250. Spaces are ignored, a comma works as the decimal
    // point, and trailing letters are dropped. "72.6" is stored at float precision and shown as
    // 72.
    const Case cases[] {
        { "72.6", (double) 72.6f, "72" },
        { "15", 20.0, "20" },
        { "abc", 20.0, "20" },
        { "", 20.0, "20" },
        { "-120", 20.0, "20" },
        { "0", 20.0, "20" },
        { "1e308", 250.0, "250" },
        { "1e999", 250.0, "250" },
        { "99999999999999999999999999", 250.0, "250" },
        { "nan", 20.0, "20" },
        { "inf", 250.0, "250" },
        { "-inf", 20.0, "20" },
        { " 96 ", 96.0, "96" },
        { "1 40", 140.0, "140" },
        { "72,5", 72.5, "72" },
        { "130bpm", 130.0, "130" },
        { "250", 250.0, "250" },
    };

    for (const auto& c : cases)
    {
        // From a tempo that differs, and again from the tempo the text gives.
        for (auto start : { 100.0, c.stored })
        {
            sharedData->position.setBpm (start);
            pumpMessagesUntil ([&] { return shownTempo() == juce::String ((int) start); });
            type (c.text);
            EXPECT_DOUBLE_EQ (sharedTempo(), c.stored) << "'" << c.text << "'";
            EXPECT_EQ (shownTempo(), c.shown) << "'" << c.text << "' from " << start;
        }
    }
}

TEST_F (TempoStrip, FieldFollowsATempoSetElsewhere)
{
    sharedData->position.setBpm (98.7);
    // 98.7 is shown cut to 98, not rounded to 99.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shownTempo() == "98"; }));
}

TEST_F (TempoStrip, AHostsTempoShowsAsAWholeNumberWithinAnIntAndNaNNotAtAll)
{
    struct Case
    {
        double tempo;
        const char* shown;
    };

    // A host's play head hands its tempo on as it is.
    const Case cases[] {
        { 133.9, "133" },
        { -60.5, "-60" },
        { 2147483647.0, "2147483647" },
        { 2147483648.0, "2147483647" },
        { 1.0e300, "2147483647" },
        { -1.0e300, "-2147483648" },
        { std::numeric_limits<double>::infinity(), "2147483647" },
        { std::numeric_limits<double>::quiet_NaN(), "" },
    };

    for (const auto& c : cases)
    {
        // Resetting to 120 and waiting first makes sure that each case's wait sees a change the
        // strip has made.
        sharedData->position.setBpm (120.0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return shownTempo() == "120"; }));
        sharedData->position.setBpm (c.tempo);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return shownTempo() == c.shown; })) << c.tempo << ": " << shownTempo();
    }
}

TEST_F (TempoStrip, LayoutOfTheEditorsStrip)
{
    // The button, label and display sit edge to edge at x = 25, 55 and 95.
    EXPECT_EQ (strip.getTapButton().getBounds(), juce::Rectangle<int> (25, 2, 30, 14));
    EXPECT_EQ (strip.getTempoLabel().getBounds(), juce::Rectangle<int> (55, 3, 40, 12));
    EXPECT_EQ (strip.getDisplay().getBounds(), juce::Rectangle<int> (95, 4, 32, 10));
    EXPECT_EQ (strip.getTapButton().getButtonText(), "Tap");
    EXPECT_TRUE (strip.getTempoLabel().isEditableOnSingleClick());
    EXPECT_FALSE (strip.getTempoLabel().isEditableOnDoubleClick());
    EXPECT_EQ (shownTempo(), "120");
}

TEST_F (TempoStrip, DisplayLightsOneCellPerBeatOfTheBar)
{
    struct Case
    {
        double ppq;
        int numerator, litCells;
    };

    // The lit count is the beat within the bar plus one. 5.3 in a bar of 4 is 1.3 beats into the
    // bar, giving 2 cells, and 8.0 starts a new bar, giving 1. A numerator of 0 and a negative
    // position light nothing.
    const Case cases[] {
        { 5.3, 4, 2 },
        { 7.99, 4, 4 },
        { 0.0, 4, 1 },
        { 8.0, 4, 1 },
        { 4.5, 3, 2 },
        { 2.0, 0, 0 },
        { -3.0, 4, 0 },
    };

    MetronomeDisplay display;
    display.setSize (40, 10);

    for (const auto& c : cases)
    {
        sharedData->position.setPpqPosition (c.ppq);
        sharedData->position.setTimeSigNumerator (c.numerator);
        auto image = renderComponent (display);

        int lit = 0;
        // Each cell is sampled 2 pixels into its share of the 40-pixel width. The numerator check
        // avoids dividing by zero.
        for (int cell = 0; c.numerator > 0 && cell < c.numerator; ++cell)
            lit += image.getPixelAt (cell * 40 / c.numerator + 2, 5).getAlpha() > 0 ? 1 : 0;

        EXPECT_EQ (lit, c.litCells) << c.ppq << " in " << c.numerator;

        if (c.litCells > 0)
        {
            // The first cell is the accent colour with its hue turned by 0.02 and its brightness
            // multiplied by 0.95, within a tolerance of 2.
            const auto first = display.findColour (StyleSheet::accentColourId).withRotatedHue (0.02f).withMultipliedBrightness (0.95f);
            EXPECT_TRUE (coloursClose (image.getPixelAt (2, 5), first, 2));
        }
    }
}

TEST_F (TempoStrip, DisplayStaysEmptyWithoutATempo)
{
    // With a tempo of 0, the display stays blank even though a position is set.
    sharedData->position.setBpm (0.0);
    sharedData->position.setPpqPosition (3.0);
    MetronomeDisplay display;
    display.setSize (40, 10);

    EXPECT_TRUE (isBlank (renderComponent (display)));
}
