#include "screens/PresetSavePanel.h"

#include "core/InternalPlugin.h"
#include "core/PresetFile.h"
#include "platform/SafeFileName.h"
#include "ui/DisplayWindow.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"
#include "ui/StyleSheet.h"
#include "web/API_Adaptor.h"

namespace
{
    const juce::Identifier tagsKey { "tags" };
    const juce::Identifier commentsKey { "comments" };

    constexpr float labelFontHeight = 15.0f;
    constexpr juce::uint8 labelAlpha = 168;
} // namespace

PresetSavePanel::PresetSavePanel (InternalPlugin* processorToUse)
    : processor (processorToUse),
      processorLifetime (processorToUse->getLifetime())
{
    jassert (processor != nullptr);
    metaTree = processor->getMetaTree();

    addAndMakeVisible (nameEditor);
    const auto presetName = metaTree[PresetFile::presetNameKey].toString();
    nameEditor.setText (presetName.isNotEmpty() ? presetName : metaTree.getProperty (PresetFile::nameKey, defaultName).toString(), false);
    nameEditor.addListener (this);

    addAndMakeVisible (packBox);
    fillPackBox();

    addAndMakeVisible (tagsEditor);
    tagsEditor.setText (metaTree.getProperty (tagsKey, "tags").toString(), false);

    addAndMakeVisible (commentsEditor);
    commentsEditor.setMultiLine (true, true);
    commentsEditor.setText (metaTree.getProperty (commentsKey, "comments").toString(), false);

    addAndMakeVisible (saveButton);
    saveButton.addListener (this);
    saveButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    authorBox = std::make_unique<UserInfoBox>();
    addAndMakeVisible (*authorBox);
    authorBox->setUserInfo (sharedData->getUserData());

    setSize (panelWidth, panelHeight);

    // Without a user id the preset's metadata is stale: the processor asks for it now. Its
    // replies update the tree, never the form, which shows the data from before them.
    if (! metaTree.hasProperty (PresetFile::userIdKey))
        processor->requestPresetUpdate (true);
}

PresetSavePanel::~PresetSavePanel()
{
    authorBox = nullptr;
}

PresetSavePanel* PresetSavePanel::open (InternalPlugin* processor)
{
    auto* panel = new PresetSavePanel (processor);

    // The overlay owns the window and the window the panel; hiding the panel closes both.
    new Screen (new SettingsWindow (windowTitle, panel));
    return panel;
}

void PresetSavePanel::fillPackBox()
{
    const auto packs = processor->getPackNames();

    for (int i = 0; i < packs.size(); ++i)
        if (packs[i].isNotEmpty())
            packBox.addItem (packs[i], i + 1);

    packBox.addItem (userPack, packBox.getNumItems() + 1);

    if (processor->isStaffAccount())
    {
        packBox.setEditableText (true);
        const auto pack = metaTree.getProperty (PresetFile::packKey, userPack).toString();

        for (int i = 0; i < packBox.getNumItems(); ++i)
            if (packBox.getItemText (i) == pack)
                packBox.setSelectedItemIndex (i, juce::dontSendNotification);
    }
    else
    {
        packBox.setEditableText (false);
        packBox.setEnabled (false);
        packBox.setSelectedItemIndex (packBox.getNumItems() - 1, juce::dontSendNotification);
    }
}

void PresetSavePanel::mouseDown (const juce::MouseEvent&)
{
    toFront (true);
}

void PresetSavePanel::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), labelFontHeight, juce::Font::italic));
    g.setColour (findColour (StyleSheet::textColourId).withAlpha (labelAlpha));

    const auto w = getWidth();
    const auto labelWidth = nameEditor.getWidth();
    const auto label = [&g] (const juce::String& text, int x, int y, int width) {
        g.drawText (text, x, y, width, (int) labelFontHeight, juce::Justification::centredLeft, true);
    };

    label ("Title ", 0, nameEditor.getY() - 17, labelWidth);
    label ("Pack", 0, packBox.getY() - 15, labelWidth);
    label ("Tags", 0, tagsEditor.getY() - 15, labelWidth);
    label ("Comments ", 0, commentsEditor.getY() - 15, labelWidth);
    label ("Preset by ", 4, authorBox->getY() - 16, w - 8);

    if (w > 0)
    {
        g.setColour (findColour (StyleSheet::controlColourId));
        g.fillRect (0, authorBox->getY() - 1, w, 1);
    }
}

void PresetSavePanel::resized()
{
    ColorShiftingComponent::resized();
    const auto w = getWidth();
    nameEditor.setBounds (0, 30, w, 20);
    packBox.setBounds (0, 75, w, 20);
    tagsEditor.setBounds (0, 120, w, 20);
    commentsEditor.setBounds (0, 165, w, 60);
    saveButton.setBounds (0, commentsEditor.getBottom() + 4, w, 30);
    authorBox->setBounds (4, getHeight() - 104, w - 8, 100);

    saveButton.setEnabled (sharedData->getUserId() != -1);
}

void PresetSavePanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        save();
}

void PresetSavePanel::textEditorReturnKeyPressed (juce::TextEditor&)
{
    repaint();
}

void PresetSavePanel::save()
{
    juce::File written;

    // A processor that has gone saves nothing. The upload waits for the service, so the
    // processor is not held meanwhile: a host may delete it on its own thread.
    if (const auto use = processorLifetime.use(); ! use || ! writePreset (written))
        return;

    API_Adaptor::uploadPreset (metaTree, written.getFullPathName());

    if (const auto use = processorLifetime.use())
    {
        processor->addPresetFile (written);
        processor->scanPresets();
        processor->loadPresetByName (metaTree[PresetFile::nameKey].toString(), true);
        processor->setSaving (false);

        // Last: hiding deletes the window, the overlay and this panel.
        setVisible (false);
    }
}

bool PresetSavePanel::writePreset (juce::File& written)
{
    const auto typed = nameEditor.getText();

    // The name the preset keeps; files are named from it only through the safe name helper, and
    // a name the helper refuses would name none.
    const auto name = juce::File::createLegalFileName (typed);

    if (typed == defaultName || SafeFileName::legalComponent (name).isEmpty())
    {
        showMessage (unnamedNotice);
        return false;
    }

    // Under a new name, or into another file (another pack), this is a new preset: the one it
    // was made from keeps its entry, its name and what the store knows of it.
    if (name != currentName() || processor->isSavedIntoAnotherFile (name, packBox.getText()))
    {
        processor->startPresetUnderNewName();
        metaTree = processor->getMetaTree();
    }

    processor->setSaving (true);
    storeMetadata (name);

    if (processor->isStaffAccount())
        processor->onAdminPresetSaved();

    processor->checkPresetAssets (metaTree, InternalPlugin::MetadataSource::storedPreset);

    // A save that wrote nothing has told the user why; nothing older is uploaded or loaded in
    // its place, and the form stays open for another try. The file is the one this save wrote:
    // another pack may hold a file of the same name.
    if (! processor->savePreset (&written))
    {
        processor->setSaving (false);
        return false;
    }

    return true;
}

juce::String PresetSavePanel::currentName() const
{
    const auto name = metaTree[PresetFile::nameKey].toString();
    return name.isNotEmpty() ? name : metaTree[PresetFile::presetNameKey].toString();
}

void PresetSavePanel::storeMetadata (const juce::String& name)
{
    metaTree.setProperty (PresetFile::nameKey, name, nullptr);
    metaTree.setProperty (PresetFile::presetNameKey, name, nullptr);
    metaTree.setProperty (tagsKey, tagsEditor.getText(), nullptr);
    metaTree.setProperty (commentsKey, commentsEditor.getText(), nullptr);
    metaTree.setProperty (PresetFile::packKey, packBox.getText(), nullptr);
    metaTree.setProperty (PresetFile::productNameKey, processor->getName(), nullptr);
    metaTree.setProperty (PresetFile::productVersionKey, juce::String (MySharedData::getVersion(), 2), nullptr);
}
