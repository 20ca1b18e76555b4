#pragma once

#include "core/PadmiraUI.h"
#include "core/ProcessorTesting.h"
#include "ui/StyleSheet.h"

/** The instrument with its main panel, drawn by a StyleSheet in the dark scheme that the
    processor's editor uses.
*/
class PanelTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // Pad colours come from the default look-and-feel, so it is there before the processor.
        auto* sheet = StyleSheet::getDefault();

        if (sheet == nullptr)
        {
            sheet = new StyleSheet();
            juce::LookAndFeel::setDefaultLookAndFeel (sheet);
        }

        sheet->setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);
        ProcessorTest::SetUp();
    }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        ProcessorTest::TearDown();
    }

    /** The panel as the editor gets it, through the processor. */
    std::unique_ptr<PadmiraUI> openPanel()
    {
        std::unique_ptr<juce::Component> component (processor->createMainComponent());
        auto* panel = dynamic_cast<PadmiraUI*> (component.get());
        EXPECT_NE (panel, nullptr);
        component.release();
        return std::unique_ptr<PadmiraUI> (panel);
    }

    /** Lets the boxes' asynchronous selection messages arrive. */
    static void settle() { pumpMessagesFor (100); }

    /** A mouse press and release at a point of a component on the desktop, delivered by its
        window as the window system's events are.
    */
    struct Mouse
    {
        explicit Mouse (juce::Component& window) : peer (*window.getPeer()) {}

        void press (juce::Point<int> position, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
        {
            at = position.toFloat();
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (button);
            send (juce::ModifierKeys (button));
        }

        void release()
        {
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
            send ({});
        }

    private:
        void send (juce::ModifierKeys mods)
        {
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        }

        juce::ComponentPeer& peer;
        juce::Point<float> at;
    };
};
