/*
 * Tests VW_Slider's behaviour: how its shape follows its size, drag maths, mouse handling, the
 * enabled flag, learning, the double-click default, minimum height, ctrl-click text entry with its
 * number filter, and the context menu. Mouse feeds synthetic events straight into the slider's
 * handlers, and it sets the global ModifierKeys::currentModifiers as a real mouse would.
 * SliderTest owns a "Depth" parameter and reads its value object, while SliderTextEntry puts the
 * slider on the desktop so its caption can be edited. TearDown closes menus and clears the global
 * modifiers, because both would otherwise carry into the next test.
 */
#include "core/ParameterAutomator.h"
#include "support/MessagePump.h"
#include "ui/PaintFunctions.h"
#include "ui/VW_Button.h"
#include "ui/VW_Slider.h"
#include "ui/support/PixelTesting.h"

namespace
{
    using juce::ModifierKeys;
    using Shape = VW_Slider::Shape;

    /** Synthetic mouse events on a slider, with the framework's current modifiers set as a real
        mouse would set them.
    */
    struct Mouse
    {
        // Keeps a reference, so the component must outlive the Mouse.
        explicit Mouse (juce::Component& c) : target (c) {}

        juce::MouseEvent event (juce::Point<float> at, juce::Point<float> start, ModifierKeys mods, int clicks = 1) const
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            // The target is both the event component and the originator, positions are in its
            // local space, and the event counts as dragged whenever at differs from start.
            return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, start, now,
                                     clicks, at != start);
        }

        void press (juce::Point<float> at, ModifierKeys mods = ModifierKeys (ModifierKeys::leftButtonModifier))
        {
            // Set before mouseDown so that code reading the global modifiers sees the same buttons
            // as the event.
            ModifierKeys::currentModifiers = mods;
            downAt = at;
            target.mouseDown (event (at, at, mods));
        }

        void drag (juce::Point<float> to)
        {
            // Every drag reports the press point as its start, so offsets are measured from where
            // the button went down.
            target.mouseDrag (event (to, downAt, ModifierKeys::currentModifiers));
        }

        void release()
        {
            // The release is sent at the press point, and the global modifiers are then cleared as
            // a real release would clear them.
            target.mouseUp (event (downAt, downAt, ModifierKeys::currentModifiers));
            ModifierKeys::currentModifiers = ModifierKeys();
        }

        juce::Component& target;
        juce::Point<float> downAt;
    };

    struct SliderTest : public StyleSheetTest
    {
        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessagesFor (20);
            ModifierKeys::currentModifiers = ModifierKeys();
        }

        ParameterValueObject& object() { return *param.getValueObject(); }
        double normalised() { return object().getNormalisedValue(); }
        double plain() { return (double) object().getValue(); }

        MidiParam param { "Depth" };
    };

    // Counts ticked items at the menu's top level only; sub-menus are not searched.
    int countTicks (const juce::PopupMenu& menu)
    {
        int ticks = 0;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            ticks += it.getItem().isTicked ? 1 : 0;

        return ticks;
    }

    std::vector<juce::String> topLevelTexts (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> texts;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.push_back (it.getItem().text);

        return texts;
    }

    // Returns a pointer into the menu that stays valid while the menu lives unchanged, or nullptr
    // when no top-level item has that text.
    const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();

        return nullptr;
    }
}

TEST (SliderShapes, DragAndPaintDifferOnlyAtTheVerticalBoundary)
{
    struct Case
    {
        int w, h;
        Shape drag, paint;
    };

    // The drag shape and the paint shape differ only at 60 by 90, which drags as a vertical bar
    // but paints as a knob; at height 60, a width of 90 makes a horizontal bar and a width of 89
    // makes a knob.
    const Case cases[] = {
        { 100, 20, Shape::horizontalBar, Shape::horizontalBar },
        { 100, 60, Shape::horizontalBar, Shape::horizontalBar },
        { 90, 60, Shape::horizontalBar, Shape::horizontalBar },
        { 20, 100, Shape::verticalBar, Shape::verticalBar },
        { 60, 90, Shape::verticalBar, Shape::knob },
        { 60, 60, Shape::knob, Shape::knob },
        { 89, 60, Shape::knob, Shape::knob },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (VW_Slider::dragShape (c.w, c.h), c.drag) << c.w << " x " << c.h;
        EXPECT_EQ (VW_Slider::paintShape ((float) c.w, (float) c.h), c.paint) << c.w << " x " << c.h;
    }
}

TEST (SliderDrag, PositionTablePerShapeAndSkew)
{
    struct Case
    {
        int w, h;
        juce::Point<float> at;
        juce::Point<int> offset;
        double start, skew;
        bool inverted;
        double expected;
    };

    // Bars map the pointer directly: x 25 of 100 gives 0.25, positions past either end clamp, and
    // a vertical bar counts up from the bottom, so y 75 gives 0.25. A knob adds the offset to the
    // start value at 300 px per full range: 150 right gives 0.5 + 0.5 = 1, 60 down gives 0.3, 30
    // right plus 30 up gives 0.7, and 400 left clamps to 0.
    const Case cases[] = {
        { 100, 20, { 25.0f, 10.0f }, {}, 0.0, 1.0, false, 0.25 },
        { 100, 20, { -40.0f, 10.0f }, {}, 0.0, 1.0, false, 0.0 },
        { 100, 20, { 140.0f, 10.0f }, {}, 0.0, 1.0, false, 1.0 },
        { 20, 100, { 10.0f, 0.0f }, {}, 0.0, 1.0, false, 1.0 },
        { 20, 100, { 10.0f, 75.0f }, {}, 0.0, 1.0, false, 0.25 },
        { 60, 60, {}, { 150, 0 }, 0.5, 1.0, false, 1.0 },
        { 60, 60, {}, { 0, 60 }, 0.5, 1.0, false, 0.3 },
        { 60, 60, {}, { 30, -30 }, 0.5, 1.0, false, 0.7 },
        { 60, 60, {}, { -400, 0 }, 0.5, 1.0, false, 0.0 },
        { 100, 20, { 50.0f, 10.0f }, {}, 0.0, 0.5, false, 0.25 },
        { 100, 20, { 0.0f, 10.0f }, {}, 0.0, 0.5, false, 0.0 },
        { 100, 20, { 50.0f, 10.0f }, {}, 0.0, 0.5, true, 0.75 },
        { 100, 20, { 100.0f, 10.0f }, {}, 0.0, 0.5, true, 1.0 },
    };

    for (const auto& c : cases)
    {
        const auto d = VW_Slider::dragPosition (c.w, c.h, c.at, c.offset, c.start);
        // With skew 0.5, the rows fit d squared (0.5 gives 0.25) and, when inverted, 1 − (1 − d)
        // squared (0.5 gives 0.75, 1 gives 1).
        EXPECT_NEAR (VW_Slider::removeSkewForWrite (d, c.skew, c.inverted), c.expected, 1e-9)
            << c.w << " x " << c.h << " at " << c.at.toString() << " offset " << c.offset.toString();
    }
}

TEST_F (SliderTest, DragsWriteTheParameterThroughTheMouse)
{
    VW_Slider slider (&param);
    Mouse mouse (slider);

    slider.setSize (100, 20);
    // A press on a bar jumps to the pointer, here 25 of 100 px.
    mouse.press ({ 25.0f, 10.0f });
    EXPECT_DOUBLE_EQ (normalised(), 0.25) << "a click on a bar jumps to the pointer";
    mouse.drag ({ 80.0f, 10.0f });
    EXPECT_DOUBLE_EQ (normalised(), 0.8);
    mouse.release();

    slider.setSize (20, 100);
    mouse.press ({ 10.0f, 0.0f });
    EXPECT_DOUBLE_EQ (normalised(), 1.0);
    mouse.release();

    slider.setSize (60, 60);
    object().setNormalisedValue (0.5);
    mouse.press ({ 30.0f, 30.0f });
    EXPECT_DOUBLE_EQ (normalised(), 0.5) << "a click on a knob keeps the value";
    // The knob keeps 0.5 on the press, and a 150 px drag to the right reaches the top.
    mouse.drag ({ 180.0f, 30.0f });
    EXPECT_DOUBLE_EQ (normalised(), 1.0);
    // Measured from the press point and the value at the press, not from the last drag: 60 px down
    // from 0.5 gives 0.3.
    mouse.drag ({ 30.0f, 90.0f });
    EXPECT_NEAR (normalised(), 0.3, 1e-6) << "dragging down lowers the value";
    mouse.release();

    param.setInverted (true);
    slider.setSize (100, 20);
    mouse.press ({ 25.0f, 10.0f });
    // Inverted, the 0.25 under the pointer is stored as 1 − 0.25.
    EXPECT_DOUBLE_EQ (normalised(), 0.75) << "an inverted parameter stores the mirror";
    mouse.release();
}

TEST_F (SliderTest, DisabledSliderIgnoresTheMouse)
{
    juce::Component parent;
    VW_Slider slider (&param);
    parent.addAndMakeVisible (slider);
    slider.setSize (100, 20);
    parent.setEnabled (false);

    Mouse mouse (slider);
    mouse.press ({ 50.0f, 10.0f });
    mouse.drag ({ 90.0f, 10.0f });
    mouse.release();
    // The double-click is sent straight to the handler, because no mouse sequence here produces
    // one.
    slider.mouseDoubleClick (mouse.event ({ 50.0f, 10.0f }, { 50.0f, 10.0f }, {}, 2));

    EXPECT_EQ (normalised(), 0.0);
}

/** A value switched off greys its slider and leaves it deaf to the mouse; the slider reads the
    switch when it is built and after every change message of its parameter. */
TEST_F (SliderTest, FollowsTheEnabledFlagOfItsValue)
{
    // The flag is switched off before the slider is built, so the constructor's read is what
    // disables it.
    object().enabled = false;
    VW_Slider slider (&param);
    slider.setSize (100, 20);
    EXPECT_FALSE (slider.isEnabled()) << "built on a value that is switched off";

    Mouse mouse (slider);
    mouse.press ({ 60.0f, 10.0f });
    mouse.release();
    EXPECT_EQ (normalised(), 0.0);

    // Switched on: the next change message of the parameter (here a write from elsewhere) brings it.
    object().enabled = true;
    // Any change message from the parameter makes the slider read the flag again, and pumping
    // waits for that message.
    param.setNormalisedValue (0.1, 0.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slider.isEnabled(); }, 2000));
    mouse.press ({ 60.0f, 10.0f });
    mouse.release();
    // 60 of 100 px on a bar, now that the slider takes the mouse again.
    EXPECT_DOUBLE_EQ (normalised(), 0.6);

    // Off again, with learning as the change message.
    object().enabled = false;
    param.startLearning();
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! slider.isEnabled(); }, 2000));
    // Even while disabled, the slider updates its glow to the learning colour.
    EXPECT_EQ (slider.getGlowColour(), juce::Colour (VW_Button::learningGlow)) << "the glow still follows";
    param.clearMappings();
}

TEST_F (SliderTest, LearningClickStartsLearningInsteadOfDragging)
{
    VW_Slider slider (&param);
    slider.setSize (100, 20);
    param.startLearning();
    juce::PopupMenu::dismissAllActiveMenus();

    Mouse mouse (slider);
    mouse.press ({ 60.0f, 10.0f });
    mouse.release();

    EXPECT_TRUE (param.isLearning());
    EXPECT_EQ (normalised(), 0.0);
    param.clearMappings();
}

TEST_F (SliderTest, DoubleClickRestoresTheDefault)
{
    param.setRange (0.0, 10.0);
    object().defaultNormalised = 0.25;
    // The range is 0 to 10 and the default is 0.25 normalised, so a restored default reads 2.5.
    object().setValue (8.0);

    VW_Slider slider (&param);
    slider.setSize (100, 20);
    Mouse mouse (slider);
    slider.mouseDoubleClick (mouse.event ({ 50.0f, 10.0f }, { 50.0f, 10.0f }, {}, 2));

    EXPECT_DOUBLE_EQ (plain(), 2.5);
}

TEST_F (SliderTest, ShorterThanFourteenPixelsGrows)
{
    VW_Slider slider (&param);
    // Height 8 is raised to 14, keeping the position and width.
    slider.setBounds (5, 6, 100, 8);
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (5, 6, 100, 14));
    EXPECT_EQ (slider.getNameLabel()->getBounds(), slider.getLocalBounds()) << "a bar's caption covers it";

    slider.setSize (60, 60);
    EXPECT_EQ (slider.getNameLabel()->getBounds(), juce::Rectangle<int> (0, 5, 60, 12)) << "above the knob's ring";
}

//==============================================================================
class SliderTextEntry : public SliderTest
{
protected:
    void SetUp() override
    {
        SliderTest::SetUp();
        param.setRange (0.0, 10.0);
        object().setValue (5.0);
        slider = std::make_unique<VW_Slider> (&param);
        slider->setBounds (100, 100, 100, 20);
        // Put on the desktop as a temporary window and shown, so the slider is on screen when
        // ctrl-click opens the caption's editor.
        slider->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        slider->setVisible (true);
    }

    void TearDown() override
    {
        // The slider is destroyed before the base TearDown closes menus and clears the modifiers.
        slider.reset();
        SliderTest::TearDown();
    }

    /** Ctrl-clicks, types the text and closes the entry as a return key would. */
    void type (const juce::String& text)
    {
        Mouse mouse (*slider);
        // Ctrl with the left button opens the caption for text entry instead of dragging.
        mouse.press ({ 50.0f, 10.0f }, ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier));
        mouse.release();

        auto* label = slider->getNameLabel();
        ASSERT_TRUE (label->isBeingEdited());
        auto* editor = label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        // Passing false commits the typed text instead of discarding it.
        label->hideEditor (false);
    }

    std::unique_ptr<VW_Slider> slider;
};

TEST_F (SliderTextEntry, CtrlClickOpensTheEntryWithTheValue)
{
    Mouse mouse (*slider);
    mouse.press ({ 50.0f, 10.0f }, ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier));
    mouse.release();

    auto* label = slider->getNameLabel();
    ASSERT_TRUE (label->isBeingEdited());
    EXPECT_EQ (label->getCurrentTextEditor()->getText(), "5");
    EXPECT_DOUBLE_EQ (plain(), 5.0) << "the click alone changes nothing";
    // Passing true discards the edit, so the value stays as it was.
    label->hideEditor (true);
}

TEST_F (SliderTextEntry, PlainNumbersAreWrittenSnappedToTheRange)
{
    struct Case
    {
        const char* text;
        double expected;
    };

    // With a range of 0 to 10, empty text and a lone dot read as 0, anything above 10 (including
    // the very long number) is held at 10, and leading zeros are accepted.
    const Case cases[] = {
        { "3.5", 3.5 },
        { "0", 0.0 },
        { "", 0.0 },
        { ".", 0.0 },
        { "10", 10.0 },
        { "12", 10.0 },
        { "99999999999999999999999999999999999999999999", 10.0 },
        { "007.25", 7.25 },
    };

    for (const auto& c : cases)
    {
        // Reset to 5 so each case starts from the same value.
        object().setValue (5.0);
        type (c.text);
        EXPECT_NEAR (plain(), c.expected, 1e-5) << "typed \"" << c.text << "\"";
    }
}

TEST_F (SliderTextEntry, AnythingButAPlainNumberChangesNothing)
{
    // Signs, units, separators, exponents, hex, a leading space, named values, a non-ASCII digit
    // and over-long mixed strings must each leave the value at 5.
    const juce::String hostile[] = {
        "-3",
        "3 Hz",
        "1,5",
        "abc",
        "1e3",
        "+4",
        " 4",
        "0x1F",
        "'; drop",
        "nan",
        "inf",
        juce::String::fromUTF8 ("\xef\xbc\x93"), // a full-width digit
        juce::String::repeatedString ("9", 5000) + "x",
        juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 3000),
    };

    for (const auto& text : hostile)
    {
        type (text);
        EXPECT_DOUBLE_EQ (plain(), 5.0) << "typed \"" << text.substring (0, 20) << "\"";
    }

    // 5000 nines with nothing else still form a plain number, so the entry is accepted and
    // clamped.
    type (juce::String::repeatedString ("9", 5000));
    EXPECT_DOUBLE_EQ (plain(), 10.0) << "an overlong number is held at the top of the range";
    EXPECT_TRUE (std::isfinite (normalised()));
}

TEST (SliderTextFilter, AcceptsOnlyUnsignedDecimals)
{
    EXPECT_EQ (VW_Slider::parseTypedValue ("3.5"), std::optional<float> (3.5f));
    // Empty text is accepted and reads as zero.
    EXPECT_EQ (VW_Slider::parseTypedValue (""), std::optional<float> (0.0f));
    EXPECT_FALSE (VW_Slider::parseTypedValue ("-1").has_value());
    EXPECT_FALSE (VW_Slider::parseTypedValue ("1,0").has_value());
    EXPECT_FALSE (VW_Slider::parseTypedValue ("2ms").has_value());
}

//==============================================================================
TEST_F (SliderTest, MenuCompositionFollowsTheQuantiseKind)
{
    VW_Slider slider (&param);

    auto menu = slider.buildMenu();
    // A new parameter has no link source, no learned mappings and no quantisation menu.
    EXPECT_EQ (topLevelTexts (menu), (std::vector<juce::String> { "Parameter", "Midi Learn", "invert" }));
    EXPECT_FALSE (findItem (menu, "Parameter")->isEnabled) << "no link source";
    EXPECT_EQ (countTicks (*findItem (menu, "Midi Learn")->subMenu), 0);

    // Units of meas add the beat menu, whose "none" item has id 60000.
    object().setUnits ("meas");
    menu = slider.buildMenu();
    EXPECT_EQ (topLevelTexts (menu), (std::vector<juce::String> { "Parameter", "Midi Learn", "Quantization", "invert" }));
    EXPECT_EQ (findItem (*findItem (menu, "Quantization")->subMenu, "none")->itemID, 60000) << "the beat menu";

    MidiParam pitchParam { "Pitch" };
    // Units of semis give the pitch menu, whose "none" item has id 50001.
    pitchParam.getValueObject()->setUnits ("semis");
    VW_Slider pitchSlider (&pitchParam);
    menu = pitchSlider.buildMenu();
    EXPECT_EQ (topLevelTexts (menu), (std::vector<juce::String> { "Parameter", "Midi Learn", "Quantization", "invert" }));
    EXPECT_EQ (findItem (*findItem (menu, "Quantization")->subMenu, "none")->itemID, 50001) << "the pitch menu";

    // A scale mask on the meas parameter shows both menus under separate names.
    object().setScaleMask (2741);
    menu = slider.buildMenu();
    EXPECT_EQ (topLevelTexts (menu),
               (std::vector<juce::String> { "Parameter", "Midi Learn", "Beat Quantization", "Pitch Quantization", "invert" }));
}

TEST (SliderQuantiseMenus, ExactlyOneTickForAListedSetting)
{
    // Each of these 18 masks ticks exactly one item in the 18-item pitch menu.
    for (auto mask : { 1, 4095, 2741, 1453, 661, 1193, 669, 1257, 1459, 2483, 1717, 1709, 1451, 2773, 1365, 2925, 1755, 2733 })
    {
        const auto menu = VW_Slider::buildQuantiseMenu (mask, true);
        EXPECT_EQ (countTicks (menu), 1) << "mask " << mask;
        EXPECT_EQ (menu.getNumItems(), 18);
    }

    EXPECT_EQ (countTicks (VW_Slider::buildQuantiseMenu (3, true)), 0) << "a mask not in the list";

    // Seven beat modes land on six items, so at least two of them tick the same item.
    for (auto mode : { -1, 0, 2, 3, 4, 5, 6 })
    {
        const auto menu = VW_Slider::buildQuantiseMenu (mode, false);
        EXPECT_EQ (countTicks (menu), 1) << "mode " << mode;
        EXPECT_EQ (menu.getNumItems(), 6);
    }

    EXPECT_EQ (countTicks (VW_Slider::buildQuantiseMenu (1, false)), 0) << "there is no mode 1";
}

TEST_F (SliderTest, InvertItemFlipsTheFlagUnderEitherName)
{
    for (auto name : { "Crossfade", "crossFADE", "Depth" })
    {
        VW_Slider slider (&param);
        slider.setTextAndRefresh (name);
        // A case-insensitive match for Crossfade gets its own invert label, and every other name
        // gets "invert".
        const auto expectedText = juce::String (name).equalsIgnoreCase ("Crossfade") ? "Hamster Style (inverted)" : "invert";

        const auto menu = slider.buildMenu();
        const auto* item = findItem (menu, expectedText);
        ASSERT_NE (item, nullptr) << name;
        EXPECT_EQ (item->itemID, VW_Slider::invertItemId);
        EXPECT_FALSE (item->isTicked);

        // Each invert result toggles the flag, so two calls restore it.
        slider.handleMenuResult (VW_Slider::invertItemId);
        EXPECT_TRUE (param.isOrientationInverted());
        const auto flipped = slider.buildMenu();
        EXPECT_TRUE (findItem (flipped, expectedText)->isTicked);
        slider.handleMenuResult (VW_Slider::invertItemId);
        EXPECT_FALSE (param.isOrientationInverted());
    }
}

TEST_F (SliderTest, MenuResultsChangeQuantisationAndLearning)
{
    VW_Slider slider (&param);
    object().setQuantiseAndUnits (3, "meas", 0.015625f, 2.0f);

    // Beat ids are 60000 + mode: 60000 sets mode 0 with units Hz, and 60004 sets mode 4 and brings
    // back meas.
    slider.handleMenuResult (60000);
    EXPECT_EQ (object().getUnits(), "Hz") << "beat \"none\" on a measure parameter";
    EXPECT_EQ (object().getQuantiseMode(), 0);

    slider.handleMenuResult (60004);
    EXPECT_EQ (object().getUnits(), "meas");
    EXPECT_EQ (object().getQuantiseMode(), 4);

    // Pitch ids are 50000 + mask: 54095 − 50000 = 4095.
    slider.handleMenuResult (54095);
    EXPECT_EQ (object().getScaleMask(), 4095);

    slider.handleMenuResult (MidiLearner::addTriggerItemId);
    EXPECT_TRUE (param.isLearning());
    // The glow changes only when the asynchronous change message arrives, hence the pump.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return slider.getGlowRadius() == 3.0f; }, 5000)) << "the change message glows";
    EXPECT_EQ (slider.getGlowColour(), juce::Colour (0xff008000));
    slider.handleMenuResult (MidiLearner::clearShortcutsItemId);
    EXPECT_FALSE (param.isLearning());
    // Called directly so the glow is updated without waiting for a message.
    slider.changeListenerCallback (nullptr);
    EXPECT_EQ (slider.getGlowRadius(), 0.0f);

    // 45000 is a link item with no source and 99999 matches nothing, so the mask stays at 4095.
    slider.handleMenuResult (45000);
    slider.handleMenuResult (99999);
    EXPECT_EQ (object().getScaleMask(), 4095) << "a link without a source and unknown results do nothing";
}

TEST_F (SliderTest, RightClickOpensTheMenuAndLeavesTheValue)
{
    VW_Slider slider (&param);
    slider.setBounds (100, 100, 100, 20);
    slider.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    slider.setVisible (true);

    Mouse mouse (slider);
    mouse.press ({ 70.0f, 10.0f }, ModifierKeys (ModifierKeys::rightButtonModifier));
    // dismissAllActiveMenus returns true once it has closed a menu, so this wait both detects the
    // menu and closes it.
    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 2000)) << "a menu opened";
    mouse.release();
    EXPECT_EQ (normalised(), 0.0);
}

TEST_F (SliderTest, MenuResultAfterTheSliderIsGoneIsIgnored)
{
    auto slider = std::make_unique<VW_Slider> (&param);
    slider->setBounds (100, 100, 100, 20);
    slider->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    slider->setVisible (true);

    Mouse mouse (*slider);
    mouse.press ({ 70.0f, 10.0f }, ModifierKeys (ModifierKeys::rightButtonModifier));
    mouse.release();
    // The slider is destroyed while its menu is still open, and the menu is closed afterwards.
    slider.reset();
    EXPECT_TRUE (pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 2000));
    pumpMessagesFor (50);
    // No invert result, or any other result, reached the parameter.
    EXPECT_FALSE (param.isOrientationInverted());
}

TEST_F (SliderTest, AutomatedParameterGlowsWithTheBlueMix)
{
    object().getOrCreateAutomator().setEnabled (true);
    VW_Slider slider (&param);
    // An enabled automator gives a 3 px glow that mixes the outline colour half and half with
    // blue.
    EXPECT_EQ (slider.getGlowRadius(), 3.0f);
    EXPECT_EQ (slider.getGlowColour(), slider.findColour (StyleSheet::outlineColourId).interpolatedWith (juce::Colour (0xff0000ff), 0.5f));
    object().disableAutomator();
}

//==============================================================================
// A typed value and the double-click default land as themselves, whatever the inversion and
// whichever range the menu has given the value since the parameter was made.
TEST_F (SliderTextEntry, TypedValueUsesTheRangeTheMenuSet)
{
    object().setScaleMask (2741); // -24..24 semitones; the host range stays 0..10
    // 12 is read in the menu's range of −24 to 24, not the host's 0 to 10.
    type ("12");
    EXPECT_NEAR (plain(), 12.0, 1e-4);

    type ("30");
    EXPECT_NEAR (plain(), 24.0, 1e-4) << "held at the top of the range";
}

TEST_F (SliderTextEntry, TypedValueLandsOnAnInvertedParameter)
{
    param.setInverted (true);
    // The typed 3 is stored as 3 despite the inversion.
    type ("3");
    EXPECT_NEAR (plain(), 3.0, 1e-4);
}

TEST_F (SliderTest, DoubleClickOnAnInvertedParameterRestoresTheDefault)
{
    param.setRange (0.0, 10.0);
    object().defaultNormalised = 0.25;
    object().setValue (8.0);
    param.setInverted (true);

    VW_Slider slider (&param);
    slider.setSize (100, 20);
    Mouse mouse (slider);
    slider.mouseDoubleClick (mouse.event ({ 50.0f, 10.0f }, { 50.0f, 10.0f }, {}, 2));

    // Inversion does not change the restored default, which is still 2.5.
    EXPECT_NEAR (plain(), 2.5, 1e-6);
}
