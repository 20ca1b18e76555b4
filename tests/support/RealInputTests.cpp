#include "support/MessagePump.h"
#include "support/RealKeyboard.h"
#include "support/RealPointer.h"

#include <gtest/gtest.h>

namespace
{
    /** A field that takes its press in slowly, as any component does on a loaded machine. */
    struct SlowField : public juce::Label
    {
        void mouseDown (const juce::MouseEvent& e) override
        {
            // Longer than the framework's bound between a click's press and its release, past
            // which the release ends a long press.
            juce::Thread::sleep (400);
            juce::Label::mouseDown (e);
        }
    };
} // namespace

// The real-input helpers act as a person does, however long the program takes to take an event
// in: a click is a press and release of a click, on which a label opens its editor, and the typed
// keys reach that editor.
TEST (RealInput, AClickOpensALabelsEditorAndTheTypedTextReachesItWhenThePressIsTakenInSlowly)
{
    if (! RealPointer::isAvailable())
        GTEST_SKIP() << "the display has no XTest";

    SlowField field;
    field.setEditable (true);
    field.setBounds (100, 100, 240, 24);
    field.addToDesktop (0);
    field.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return field.isShowing(); }));

    ASSERT_TRUE (RealPointer::click (field));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return field.getCurrentTextEditor() != nullptr; })) << "the click was taken for a long press";

    ASSERT_TRUE (RealKeyboard::type ("bob@example.test"));
    ASSERT_TRUE (RealKeyboard::pressReturn());
    EXPECT_EQ (field.getText(), "bob@example.test");
}
