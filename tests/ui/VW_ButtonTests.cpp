/*
 * Drives VW_Button through synthetic mouse presses and change callbacks, then checks the
 * parameter's value, the glow and the painted text. Mouse builds events at the button's centre and
 * sets the framework's global modifiers around each press and release. ButtonTest owns the
 * MidiParam, read back as a normalised value through value(). Its TearDown closes popup menus,
 * pumps messages and clears the modifiers so no state reaches the next test.
 */
#include "core/ParameterAutomator.h"
#include "support/MessagePump.h"
#include "ui/PaintFunctions.h"
#include "ui/VW_Button.h"
#include "ui/support/PixelTesting.h"

namespace
{
    using juce::ModifierKeys;

    /** Synthetic presses on a button, with the framework's current modifiers set as a real
        mouse would set them.
    */
    struct Mouse
    {
        explicit Mouse (juce::Component& c) : target (c) {}

        void press (ModifierKeys::Flags button)
        {
            // Set before mouseDown, so code reading the global modifiers instead of the event's
            // sees the same button.
            ModifierKeys::currentModifiers = ModifierKeys (button);
            target.mouseDown (event (ModifierKeys (button)));
        }

        void release (ModifierKeys::Flags button)
        {
            target.mouseUp (event (ModifierKeys (button)));
            // Cleared only after mouseUp, so later events start with no button held.
            ModifierKeys::currentModifiers = ModifierKeys();
        }

        juce::MouseEvent event (ModifierKeys mods)
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const juce::Point<float> centre = target.getLocalBounds().getCentre().toFloat();
            // Pressure is 1 and orientation, rotation and tilts are 0. The target is both event
            // and originating component, with the press at the same point and time, one click, not
            // dragged.
            return juce::MouseEvent (source, centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                     juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false);
        }

        juce::Component& target;
    };

    struct ButtonTest : public StyleSheetTest
    {
        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessagesFor (20);
            ModifierKeys::currentModifiers = ModifierKeys();
        }

        double value() const { return param.getValueObject()->getNormalisedValue(); }

        MidiParam param { "Shift" };
    };
}

TEST_F (ButtonTest, ToggleFlipsOnEveryPress)
{
    // With momentary off, each press and release flips the value: 0 to 1, then back to 0.
    param.getValueObject()->momentary = false;
    VW_Button button (&param);
    button.setSize (60, 30);
    Mouse mouse (button);

    EXPECT_FALSE (button.isMomentary());

    mouse.press (ModifierKeys::leftButtonModifier);
    mouse.release (ModifierKeys::leftButtonModifier);
    EXPECT_EQ (value(), 1.0);
    EXPECT_TRUE (button.isOn());

    mouse.press (ModifierKeys::leftButtonModifier);
    mouse.release (ModifierKeys::leftButtonModifier);
    EXPECT_EQ (value(), 0.0);
}

TEST_F (ButtonTest, MomentarySwitchIsOnWhileHeld)
{
    VW_Button button (&param);
    button.setSize (60, 30);
    // setMomentary is expected to make the parameter boolean too.
    button.setMomentary();
    EXPECT_TRUE (button.isMomentary());
    EXPECT_TRUE (param.isBoolean());

    Mouse mouse (button);
    mouse.press (ModifierKeys::leftButtonModifier);
    EXPECT_EQ (value(), 1.0);
    mouse.release (ModifierKeys::leftButtonModifier);
    EXPECT_EQ (value(), 0.0);

    // A value of 1 set directly, as MIDI would, is switched off by the next press instead of being
    // held.
    param.getValueObject()->setValue (1.0);
    mouse.press (ModifierKeys::leftButtonModifier);
    EXPECT_EQ (value(), 0.0) << "a press switches off a switch that MIDI turned on";
}

TEST_F (ButtonTest, RightClickOpensOnlyTheLearnMenu)
{
    for (auto momentary : { true, false })
    {
        param.getValueObject()->momentary = momentary;
        VW_Button button (&param);
        button.setBounds (100, 100, 60, 30);
        // The button must be on the desktop for a popup menu to open from it.
        button.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        button.setVisible (true);

        Mouse mouse (button);
        mouse.press (ModifierKeys::rightButtonModifier);
        // dismissAllActiveMenus returns true once a menu was open and closes it, so the wait ends
        // when the learn menu appears, limited to 2000.
        EXPECT_TRUE (pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 2000)) << "a learn menu opened";
        mouse.release (ModifierKeys::rightButtonModifier);

        // A right click in either mode leaves the value at 0.
        EXPECT_EQ (value(), 0.0);
        button.removeFromDesktop();
    }
}

TEST_F (ButtonTest, DisabledButtonIgnoresPresses)
{
    juce::Component parent;
    VW_Button button (&param);
    parent.addAndMakeVisible (button);
    // Only the parent is disabled; the button must still ignore the press.
    parent.setEnabled (false);
    button.setSize (60, 30);

    Mouse mouse (button);
    mouse.press (ModifierKeys::leftButtonModifier);
    EXPECT_EQ (value(), 0.0);
}

TEST_F (ButtonTest, GlowShowsLearningAndAutomation)
{
    VW_Button button (&param);

    struct Glow
    {
        float radius;
        juce::Colour colour;
    };

    auto glowAfterChange = [&] {
        // Calling the callback directly updates the glow at once, without waiting for a change
        // message.
        button.changeListenerCallback (&param);
        return Glow { button.getGlowRadius(), button.getGlowColour() };
    };

    EXPECT_EQ (button.getComponentEffect(), nullptr);

    param.startLearning();
    // Learning with no mapping glows green at radius 3 and installs a component effect.
    EXPECT_EQ (glowAfterChange().colour, juce::Colour (0xff008000));
    EXPECT_FLOAT_EQ (glowAfterChange().radius, 3.0f);
    EXPECT_NE (button.getComponentEffect(), nullptr);

    param.addMapping (MidiMapping (juce::MidiMessage::controllerEvent (1, 1, 0), {}));
    // Learning with a mapping present glows orange instead.
    param.startLearning();
    EXPECT_EQ (glowAfterChange().colour, juce::Colour (0xffffa500));

    param.clearMappings();
    param.getValueObject()->getOrCreateAutomator().setEnabled (true);
    // With automation on and no mapping, the glow is half-way between the outline colour and pure
    // blue.
    EXPECT_EQ (glowAfterChange().colour,
               button.findColour (StyleSheet::outlineColourId).interpolatedWith (juce::Colour (0xff0000ff), 0.5f));

    param.getValueObject()->disableAutomator();
    // With the automator disabled, the radius falls to 0.
    EXPECT_FLOAT_EQ (glowAfterChange().radius, 0.0f);
}

TEST_F (ButtonTest, GlowFollowsChangeMessagesOfTheParameter)
{
    VW_Button button (&param);
    param.startLearning();
    // The callback is not called here, so the parameter's own change message must arrive through
    // the message loop.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return button.getGlowRadius() == 3.0f; }));
}

TEST_F (ButtonTest, NarrowButtonDrawsNothing)
{
    VW_Button button (&param);
    // A 9-pixel width draws nothing, while 40 draws.
    button.setSize (9, 30);
    EXPECT_TRUE (isBlank (renderComponent (button)));

    button.setSize (40, 30);
    EXPECT_FALSE (isBlank (renderComponent (button)));
}

TEST_F (ButtonTest, TextColourFollowsTheParameterAndTheTheme)
{
    auto textColour = [this] (bool light, juce::Colour parameterColour, bool on) {
        // Sets scheme, parameter colour and value, and waits until the colour is applied before
        // rendering a fresh button.
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        param.getValueObject()->setColour (parameterColour);
        pumpMessagesUntil ([&] { return param.getValueObject()->getColour() == parameterColour; });
        param.getValueObject()->setValue (on ? 1.0 : 0.0);

        VW_Button button (&param);
        button.setSize (120, 40);
        button.setColour (StyleSheet::controlColourId, juce::Colour (0xff40a040));
        auto image = renderComponent (button);

        // The text is the only thing drawn in the button's middle rows apart from the face.
        juce::Colour best;
        for (int x = 20; x < 100; ++x)
            for (int y = 12; y < 28; ++y)
            {
                const auto p = image.getPixelAt (x, y);
                // Keeps the pixel whose brightness lies farthest from 0.5, replacing best
                // unconditionally while it is still the transparent default.
                if (std::abs (p.getBrightness() - 0.5f) > std::abs (best.getBrightness() - 0.5f) || best.getAlpha() == 0)
                    best = p;
            }

        return best;
    };

    const auto darkOff = textColour (false, juce::Colour(), false);
    const auto lightOff = textColour (true, juce::Colour(), false);
    // Dark-scheme text must be brighter than light-scheme text; the default, transparent parameter
    // colour leaves it untinted.
    EXPECT_GT (darkOff.getBrightness(), lightOff.getBrightness());

    const auto tinted = textColour (false, juce::Colour (0xffff0000), true);
    const auto plain = textColour (false, juce::Colour(), true);
    EXPECT_NE (tinted.getHue(), plain.getHue()) << "an opaque parameter colour tints the text";
}
