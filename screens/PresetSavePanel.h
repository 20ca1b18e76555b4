#pragma once

#include "core/MySharedData.h"
#include "core/PresetFile.h"
#include "core/ProcessorLifetime.h"
#include "screens/UserInfoBox.h"
#include "ui/ColorShiftingComponent.h"
#include "ui/VW_ComboBox.h"

class InternalPlugin;

/** The small form that names, tags, describes and files the current preset and saves it: the
    file goes into the presets folder, is uploaded to the web service, registered with the
    processor and loaded as the current program; then the panel hides itself, which closes the
    window and overlay that own it.

    The panel edits the processor's "meta" tree in place: what it sets is the processor's at once.
    Saved under a new name, the preset becomes a new one with metadata of its own, so the preset
    it was made from keeps its entry and store data.
    Other users always file into "User"; staff accounts choose or type a pack.

    Message thread only. Construction may block it while the processor fetches the preset's
    metadata, and a save blocks it through the write, the upload (bounded by its time-out) and
    the registration. A processor that has gone saves nothing.
*/
class PresetSavePanel : public ColorShiftingComponent,
                        public juce::Button::Listener,
                        public juce::TextEditor::Listener,
                        public juce::DeletedAtShutdown
{
public:
    /** Builds and fills the form from the processor's current preset; the processor is not owned
        and must outlive the panel. */
    explicit PresetSavePanel (InternalPlugin* processor);
    ~PresetSavePanel() override;

    /** Opens a panel for the processor as the editor's save button does: in a titled window on
        a page overlay, which own it. */
    static PresetSavePanel* open (InternalPlugin* processor);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    static constexpr const char* windowTitle = "Save Preset";
    static constexpr const char* defaultName = "name";
    static constexpr const char* userPack = PresetFile::userPack;
    static constexpr const char* unnamedNotice = "You must name the preset";
    static constexpr int panelWidth = 300, panelHeight = 420;

    VW_ComboBox packBox { "pack" };
    juce::TextEditor nameEditor { "name" }, tagsEditor { "tags" }, commentsEditor { "comments" };
    juce::TextButton saveButton { "save" };

private:
    void fillPackBox();
    void save();

    /** Checks the typed name and writes the preset under it; false when nothing was written
        (the user has been told why). Inside a use of the processor. */
    bool writePreset (juce::File& written);
    void storeMetadata (const juce::String& name);
    juce::String currentName() const;

    juce::ValueTree metaTree;
    InternalPlugin* processor = nullptr;
    const ProcessorLifetime processorLifetime;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<UserInfoBox> authorBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSavePanel)
};
