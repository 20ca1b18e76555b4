#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A free-standing tool window titled "Debug Window" that shows a component it does not own;
    closing it deletes the window, and the component is only taken out of it.

    Message thread only. The window is on the desktop once made; its opener may keep a safe
    pointer to bring it forward or delete it. The holder is deleted at shut-down when the window
    is still open then.
*/
class TempWindow : public juce::DocumentWindow
{
public:
    explicit TempWindow (juce::Component& contentToShow);

    void closeButtonPressed() override;

    static constexpr const char* windowTitle = "Debug Window";

    /** Shows the component with a 4 px frame around it. */
    class HolderComponent : public juce::Component,
                            public juce::DeletedAtShutdown
    {
    public:
        explicit HolderComponent (juce::Component& contentToShow);
        ~HolderComponent() override;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        juce::Component::SafePointer<juce::Component> content;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HolderComponent)
    };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempWindow)
};
