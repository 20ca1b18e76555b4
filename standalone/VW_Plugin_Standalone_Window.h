#pragma once

#include "core/MySharedData.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The standalone program's main window around the processor's editor: a document window with
    the style sheet's title bar, resizable at the aspect ratio the editor opened with, whose close
    button asks the application to quit. It owns the editor, never the processor.

    Threads: message thread only.
*/
class VW_Plugin_Standalone_Window : public juce::DocumentWindow
{
public:
    explicit VW_Plugin_Standalone_Window (juce::AudioProcessor& processor);
    ~VW_Plugin_Standalone_Window() override;

    void paint (juce::Graphics&) override;
    void closeButtonPressed() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    static constexpr int titleBarHeight = 15;
    static constexpr int minimumWidth = 500;
    static constexpr int minimumHeight = 200;

    /** The height the fixed aspect ratio adds to the editor's, for the title bar and frame. */
    static constexpr float aspectExtraHeight = 30.0f;

    /** The window's fixed aspect ratio for an editor of that size. */
    static float aspectRatioFor (int editorWidth, int editorHeight);

private:
    void keepToTheEditorsLimits();

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ComponentBoundsConstrainer aspectConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VW_Plugin_Standalone_Window)
};
