#include "standalone/VW_Plugin_Standalone_Window.h"

#include "ui/AP_Editor.h"
#include "ui/StyleSheet.h"

#include <limits>

namespace
{
    juce::Colour baseBackground (const juce::Component& component)
    {
        return component.findColour (StyleSheet::backgroundColourId);
    }
}

VW_Plugin_Standalone_Window::VW_Plugin_Standalone_Window (juce::AudioProcessor& processor)
    : juce::DocumentWindow (processor.getName(), juce::Colour (0xff000000), juce::DocumentWindow::allButtons, false)
{
    // Added here, not by the base: its constructor makes a native window with a base class's
    // style and the document window replaces it at once, so a close request that reached the
    // first one would be lost. Made now, the first native window is the one that stays.
    addToDesktop();

    editor.reset (processor.createEditorIfNeeded());

    // The tempo strip is the standalone program's own: the plug-ins leave it hidden.
    if (auto* ownEditor = dynamic_cast<AP_Editor*> (editor.get()))
        ownEditor->getMetronome().setVisible (true);

    setTitleBarHeight (titleBarHeight);

    const auto width = editor != nullptr ? juce::jmax (minimumWidth, editor->getWidth()) : minimumWidth;
    const auto height = editor != nullptr ? juce::jmax (minimumHeight, editor->getHeight()) : minimumHeight;

    setResizable (true, false);
    aspectConstrainer.setFixedAspectRatio ((double) aspectRatioFor (width, height));
    setConstrainer (&aspectConstrainer);

    // Without a display there is nothing to centre on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize (width, height);
    else
        setSize (width, height);

    setBackgroundColour (baseBackground (*this));
    setWantsKeyboardFocus (true);

    if (editor != nullptr)
    {
        setContentNonOwned (editor.get(), true);
        editor->resized();
        keepToTheEditorsLimits();
    }

    setVisible (true);
}

VW_Plugin_Standalone_Window::~VW_Plugin_Standalone_Window()
{
    // The content is the editor member, which goes before the document window's own teardown.
    clearContentComponent();

    if (editor != nullptr)
        editor->processor.editorBeingDeleted (editor.get());
}

void VW_Plugin_Standalone_Window::keepToTheEditorsLimits()
{
    // A drag of the window's frame must not shrink the editor below what its layout holds.
    if (auto* limits = editor->getConstrainer())
    {
        const auto frame = getContentComponentBorder();
        const auto clamp = [] (juce::int64 size) { return (int) juce::jmin (size, (juce::int64) std::numeric_limits<int>::max()); };

        aspectConstrainer.setSizeLimits (limits->getMinimumWidth() + frame.getLeftAndRight(),
                                         limits->getMinimumHeight() + frame.getTopAndBottom(),
                                         clamp ((juce::int64) limits->getMaximumWidth() + frame.getLeftAndRight()),
                                         clamp ((juce::int64) limits->getMaximumHeight() + frame.getTopAndBottom()));
    }
}

float VW_Plugin_Standalone_Window::aspectRatioFor (int editorWidth, int editorHeight)
{
    return (float) editorWidth / ((float) editorHeight + aspectExtraHeight);
}

void VW_Plugin_Standalone_Window::paint (juce::Graphics& g)
{
    g.fillAll (baseBackground (*this));
}

void VW_Plugin_Standalone_Window::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}
