#pragma once

#include "screens/PropertiesBox.h"
#include "screens/SearchLayout.h"
#include "ui/ColorShiftingComponent.h"

class InternalPlugin;

/** The page on which the user finds a preset and loads it: a search screen on the left, the
    details of the row focused in its table on the right, and "Load" below them. The page polls
    the table's focus instead of listening to it; "Load" makes the processor load the shown
    preset by name and closes the page when that worked.

    Message thread only: construction, the focus timer, the button and painting. A processor
    that has gone is reached no more.
*/
class PresetBrowserLayout : public ColorShiftingComponent,
                            public juce::Button::Listener,
                            public juce::DeletedAtShutdown,
                            private juce::Timer
{
public:
    /** The processor is not owned and must outlive the page. */
    explicit PresetBrowserLayout (InternalPlugin& processorToServe);
    ~PresetBrowserLayout() override;

    /** Opens a page for the processor as the editor's browse button does: in a window titled
        with the processor's name on a page overlay, which own it. */
    static PresetBrowserLayout* open (InternalPlugin& processorToServe);

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    SearchLayout& getSearchScreen() noexcept { return searchScreen; }
    PropertiesBox& getDetailsBox() noexcept { return detailsBox; }

    static constexpr const char* titleSuffix = " Presets";
    static constexpr int pageWidth = 700, pageHeight = 450;
    static constexpr int focusPollMs = 100;

    /** The row shown: the page's own empty tree until the table's focus is first taken, then
        the focused row itself. */
    juce::ValueTree preset { "preset" };
    juce::TextButton loadButton { "Load" };

private:
    void timerCallback() override;

    SearchLayout searchScreen;
    PropertiesBox detailsBox;
    InternalPlugin& processor;
    const ProcessorLifetime processorLifetime;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserLayout)
};
