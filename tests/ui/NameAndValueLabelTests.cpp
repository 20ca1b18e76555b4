/*
 * Checks the caption a slider shows: for a set time after each change it shows the parameter's
 * formatted value, then a timer brings back the saved name, and an open text entry holds the value
 * until it closes. formatValue's table covers units, decimals, note values and ratios. CaptionTest
 * gives each test a MidiParam named Cutoff and its value object; tests either call timerCallback
 * directly to end the value display at once, or pump messages so the real timer fires.
 */
#include "support/MessagePump.h"
#include "ui/VW_Slider.h"
#include "ui/support/PixelTesting.h"

namespace
{
    // Built from UTF-8 bytes so the expected texts hold the same symbol the formatter uses for a
    // zero note value, a ratio of 1 and an infinite value.
    const juce::String infinity = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));

    struct CaptionTest : public StyleSheetTest
    {
        ParameterValueObject& object() { return *param.getValueObject(); }

        MidiParam param { "Cutoff" };
    };
}

TEST (CaptionFormat, ValueTextTable)
{
    struct Case
    {
        double value;
        const char* unit;
        const char* format;
        juce::String expected;
    };

    // Traced from the expectations: positive values of 1000 or more are divided by 1000 with k
    // before the unit, ms turning into s, while negatives skip that step (-2000 Hz). Whole values
    // show no decimals; others above 10 are cut to whole numbers, above 1 keep one decimal, below
    // 1 two. With 1/ a value of 0.25 shows as 1/4, while 1/6 and 0.375 become 1/4 trip and 1/4
    // dot. With :1 a value v gives 1 / (1 − v), so 0.75 gives 4.0:1.
    const Case cases[] = {
        // units and the thousands step
        { 440.0, "Hz", "", "440 Hz" },
        { 1500.0, "Hz", "", "1.5 kHz" },
        { 2500.0, "ms", "", "2.5 s" },
        { 12000.0, "", "", "12 k" },
        { 999.0, "ms", "", "999 ms" },
        { 1000.0, "semis", "", "1 ksemis" },
        // decimals: whole, above 10, above 1, below
        { 3.0, "", "", "3 " },
        { 12.7, "", "", "12 " },
        { 5.3, "%", "", "5.3 %" },
        { 0.5, "", "", "0.50 " },
        { 0.123, "", "", "0.12 " },
        { 0.0, "", "", "0 " },
        // negatives
        { -12.7, "semis", "", "-12 semis" },
        { -5.5, "", "", "-5.5 " },
        { -0.25, "", "", "-0.25 " },
        { -24.0, "semis", "", "-24 semis" },
        { -2000.0, "Hz", "", "-2000 Hz" },
        // note values
        { 0.25, "meas", "1/", "1/4 " },
        { 1.0 / 6.0, "meas", "1/", "1/4 trip" },
        { 0.375, "meas", "1/", "1/4 dot" },
        { 0.5, "meas", "1:", "1:2 " },
        { 2.0, "meas", "1/", "2 meas" },
        { 1.5, "meas", "1/", "1.5 meas" },
        { 0.0005, "meas", "1/", "1/2.0 k" },
        // ratios
        { 0.5, "", ":1", "2.0:1 " },
        { 0.75, "x", ":1", "4.0:1 x" },
        { 1.0, "", ":1", infinity + ":1 " },
        { 0.0, "", ":1", "1.0:1 " },
        // another format text stays in front
        { 7.0, "st", "+", "+7 st" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NameAndValueLabel::formatValue (c.value, c.unit, c.format), c.expected)
            << c.value << " \"" << c.unit << "\" \"" << c.format << "\"";
}

TEST (CaptionFormat, ZeroNoteValueShowsInfinityInsteadOfDigits)
{
    for (auto zero : { 0.0, -0.0 })
        EXPECT_TRUE (NameAndValueLabel::formatValue (zero, "meas", "1/").startsWith ("1/" + infinity)) << zero;

    EXPECT_TRUE (NameAndValueLabel::formatValue (std::numeric_limits<double>::infinity(), "Hz", "").startsWith (infinity));
    // 4e12 Hz becomes 4e9 kHz, more than an int holds, and is still printed with every digit.
    EXPECT_EQ (NameAndValueLabel::formatValue (4.0e12, "Hz", ""), "4000000000 kHz") << "beyond the int range";
}

TEST_F (CaptionTest, ValueShowsForASecondThenTheName)
{
    param.setRange (20.0, 20000.0);
    object().setUnits ("Hz");
    VW_Slider slider (&param);
    slider.setSize (100, 20);
    auto& caption = *slider.getNameLabel();

    // The construction shows the value at once.
    EXPECT_TRUE (caption.isTimerRunning());
    caption.timerCallback();
    EXPECT_EQ (caption.getText(), "Cutoff");
    EXPECT_FALSE (caption.isTimerRunning());

    object().setValue (440.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return caption.getText() == "440 Hz"; }, 5000)) << caption.getText();
    EXPECT_TRUE (caption.isTimerRunning());
    EXPECT_EQ (caption.getTimerInterval(), 1000);

    // Driven by the real timer, bounded.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return caption.getText() == "Cutoff"; }, 5000));
    EXPECT_FALSE (caption.isTimerRunning());
}

TEST_F (CaptionTest, OpenEntryKeepsTheValueUntilItCloses)
{
    param.setRange (0.0, 10.0);
    VW_Slider slider (&param);
    slider.setBounds (100, 100, 100, 20);
    slider.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    slider.setVisible (true);
    auto& caption = *slider.getNameLabel();

    object().setValue (4.0);
    caption.showEditor();
    // The callback fires while the editor is open, so the caption keeps the value and rearms its
    // timer instead of returning to the name.
    caption.timerCallback();
    EXPECT_TRUE (caption.isBeingEdited());
    EXPECT_TRUE (caption.isTimerRunning()) << "the caption tries again a second later";

    // hideEditor (true) discards the entry's text, so no value is written and the next callback
    // restores the name.
    caption.hideEditor (true);
    caption.timerCallback();
    EXPECT_EQ (caption.getText(), "Cutoff");
}

TEST_F (CaptionTest, ValueChangeWhileTypingStillParsesTheTypedText)
{
    param.setRange (0.0, 10.0);
    VW_Slider slider (&param);
    slider.setBounds (100, 100, 100, 20);
    slider.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    slider.setVisible (true);
    auto& caption = *slider.getNameLabel();

    caption.showEditor();
    caption.getCurrentTextEditor()->setText ("6", false);
    // An outside change while typing closes the entry, yet the typed 6 is still parsed and wins
    // over the 2 just set.
    object().setValue (2.0); // host or MIDI while the entry is open

    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! caption.isBeingEdited(); }, 5000));
    EXPECT_NEAR ((double) object().getValue(), 6.0, 1e-5) << "the typed text reached the parser";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return caption.getText() == "6 "; }, 5000))
        << "the caption shows the value that the entry wrote: " << caption.getText();
}

TEST_F (CaptionTest, RenamingKeepsTheNameToReturnTo)
{
    VW_Slider slider (&param);
    slider.setTextAndRefresh ("Freq");
    auto& caption = *slider.getNameLabel();
    EXPECT_EQ (caption.getSavedName(), "Freq");
    // After a rename, the timer returns to the saved name Freq rather than the parameter's name.
    caption.timerCallback();
    EXPECT_EQ (caption.getText(), "Freq");
    bool self = true, children = true;
    caption.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks reach the slider";
}

TEST_F (CaptionTest, TallCaptionDrawsRotatedAndFadesWhenDisabled)
{
    juce::Component parent;
    VW_Slider slider (&param);
    parent.addAndMakeVisible (slider);
    slider.setSize (40, 160);
    auto& caption = *slider.getNameLabel();
    caption.timerCallback();
    ASSERT_EQ (caption.getBounds(), slider.getLocalBounds());

    auto drawn = renderWith (40, 160, [&] (juce::Graphics& g) { caption.paint (g); });
    ASSERT_FALSE (isBlank (drawn));
    // Enabled text peaks at alpha 168 and disabled text at 102 below, about two thirds and two
    // fifths of full.
    EXPECT_EQ (mostOpaquePixel (drawn).getAlpha(), 168);

    // Rotated: the ink is taller than wide, in a band of the font's height about the middle.
    const auto ink = [&drawn] {
        juce::Rectangle<int> area;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                if (drawn.getPixelAt (x, y).getAlpha() > 0)
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        return area;
    }();
    EXPECT_GT (ink.getHeight(), 2 * ink.getWidth()) << ink.toString();
    // The slider is 40 wide, so ink within 8 pixels of x 20 is centred across it.
    EXPECT_GE (ink.getX(), 20 - 8);
    EXPECT_LE (ink.getRight(), 20 + 8);

    parent.setEnabled (false);
    drawn = renderWith (40, 160, [&] (juce::Graphics& g) { caption.paint (g); });
    EXPECT_EQ (mostOpaquePixel (drawn).getAlpha(), 102);
}

TEST_F (CaptionTest, EachChangeRestartsTheSecond)
{
    param.setRange (0.0, 10.0);
    VW_Slider slider (&param);
    auto& caption = *slider.getNameLabel();
    caption.timerCallback();

    object().setValue (3.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return caption.getText() == "3 "; }, 5000));
    // With the timer stopped, only the next change can start it again, so a running timer
    // afterwards proves each change restarts the interval.
    caption.stopTimer(); // as if the second had nearly passed

    object().setValue (7.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return caption.getText() == "7 "; }, 5000));
    EXPECT_TRUE (caption.isTimerRunning());
    EXPECT_EQ (caption.getTimerInterval(), NameAndValueLabel::valueShownMilliseconds);
}
