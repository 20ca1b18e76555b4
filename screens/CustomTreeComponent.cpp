/*
 * Draws one row of the library tree for a ValueTree node and handles its buttons, preview
 * playback, drags and a staff menu. updateAppearance picks the label and icon from the node's type
 * and properties. Both it and nodeChanged then work out where the node's preview download lies.
 * paint uses that file to tint the text and to show or hide the delete, download and buy buttons
 * while the row is hovered. Calls that need the plugin go through the enclosing LibraryView and do
 * nothing without one. The staff menu lists the node's properties and offers an online delete,
 * which also removes the node and its local preset file.
 */
#include "screens/CustomTreeComponent.h"

#include "core/InternalPlugin.h"
#include "core/PresetFile.h"
#include "library/LibraryManager.h"
#include "library/LocalAudioFile.h"
#include "platform/SafeFileName.h"
#include "platform/WholeNumber.h"
#include "screens/ItemRows.h"
#include "screens/LibraryView.h"
#include "screens/PresetDeleteRequest.h"
#include "ui/DisplayWindow.h"
#include "ui/StyleSheet.h"
#include "web/UrlFileMapping.h"

namespace
{
    const juce::Identifier installerLinkKey { "installer_link_win" };

    // The style sheet's icons of the rows (the samples' comes from its smaller table).
    constexpr int folderIcon = StyleSheet::folderIcon;
    constexpr int trackIcon = StyleSheet::listOnIcon;
    constexpr int effectIcon = StyleSheet::effectsIcon;
    constexpr int packIcon = StyleSheet::packsIcon;
    constexpr int ownedIcon = StyleSheet::tickIcon;

    // Pixels of mouse travel before a drag starts.
    constexpr int dragThreshold = 5;
    // Staff-menu values longer than this keep only their last 20 characters.
    constexpr int shownValueLength = 20;
    constexpr float iconOpacity = 0.7f;

    // Both lookups give null when there is no default style sheet, and setIconFrom treats null as
    // no icon.
    const juce::DrawablePath* styleSheetIcon (int slot)
    {
        auto* sheet = StyleSheet::getDefault();
        return sheet != nullptr ? sheet->getIcon (slot) : nullptr;
    }

    const juce::DrawablePath* styleSheetDrawable (int slot)
    {
        auto* sheet = StyleSheet::getDefault();
        return sheet != nullptr ? sheet->getDrawable (slot) : nullptr;
    }

    void setButtonImages (juce::DrawableButton& button, int normalSlot, int overSlot)
    {
        button.setImages (styleSheetIcon (normalSlot), styleSheetIcon (overSlot));
    }

    /** "name: value" for each property, a long value cut to its last characters when asked. */
    void addPropertyItems (juce::PopupMenu& menu, const juce::ValueTree& node, bool cutLongValues)
    {
        // Each item has id -1. menuItemChosen acts only on result 1, so choosing one of these does
        // nothing.
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto key = node.getPropertyName (i);
            auto value = node.getProperty (key).toString();

            if (cutLongValues && value.length() > shownValueLength)
                value = value.getLastCharacters (shownValueLength);

            // The value and then the whole item are each cut to longestShownText.
            const auto shownValue = DisplayWindow::shownText (value, CustomTreeComponent::longestShownText);
            menu.addItem (-1, DisplayWindow::shownText (key.toString() + ": " + shownValue, CustomTreeComponent::longestShownText));
        }
    }
} // namespace

//==============================================================================
CustomTreeComponent::CustomTreeComponent (juce::ValueTree node)
{
    // Added hidden. paint shows them only while the row is hovered.
    for (auto* button : { &deleteButton, &downloadButton, &buyButton })
    {
        addChildComponent (button);
        button->addListener (this);
    }

    setButtonImages (deleteButton, StyleSheet::deleteIcon, -1);
    setButtonImages (downloadButton, StyleSheet::saveIcon, -1);
    setButtonImages (buyButton, StyleSheet::lockIcon, StyleSheet::priceIcon);

    tree = std::move (node);
    tree.addListener (this);

    // Asked at each right-click, so a change of account takes effect on the next press.
    isStaffAccount = [this] { return sharedData->isAdminUser(); };

    setSize (100, 20);
    updateAppearance();
}

CustomTreeComponent::~CustomTreeComponent()
{
    tree.removeListener (this);
}

//==============================================================================
void CustomTreeComponent::setIconFrom (const juce::DrawablePath* source)
{
    // A null source clears the path, so the row draws no icon but keeps its label.
    if (source != nullptr)
    {
        icon.setPath (source->getPath());
        icon.setFill (source->getFill());
    }
    else
    {
        icon.setPath ({});
    }
}

void CustomTreeComponent::updateAppearance()
{
    // Keeps the current joint and end styles and only sets the width to 2.
    const auto stroke = icon.getStrokeType();
    icon.setStrokeType (juce::PathStrokeType (2.0f, stroke.getJointStyle(), stroke.getEndStyle()));
    const auto panelFill = findColour (StyleSheet::panelColourId);
    // This is a default only: setIconFrom replaces it with the source icon's own fill, and only
    // the owned-preset branch puts the panel fill back.
    icon.setFill (panelFill);

    // Types are tested in this order, letter case aside: "Artist" exactly, then any type
    // containing "Sample", "Track" or "effect", then "pack" exactly, then "Preset" or any node
    // with a preset name. A type such as "SampleTrack" therefore takes the sample branch.
    const auto type = tree.getType().toString();
    // The fallback applies only when the property is missing; a present but empty one gives an
    // empty label.
    const auto textOr = [this] (const juce::Identifier& key, const juce::String& fallback) {
        return tree.hasProperty (key) ? tree[key].toString() : fallback;
    };

    if (type.equalsIgnoreCase ("Artist"))
    {
        label = tree[ItemRows::artistKey].toString();
        setIconFrom (styleSheetIcon (folderIcon));
    }
    else if (type.containsIgnoreCase ("Sample"))
    {
        label = textOr (ItemRows::titleKey, "Samples");
        setIconFrom (styleSheetDrawable (StyleSheet::sampleDrawable));
    }
    else if (type.containsIgnoreCase ("Track"))
    {
        label = textOr (ItemRows::titleKey, "Tracks");
        setIconFrom (styleSheetIcon (trackIcon));
    }
    else if (type.containsIgnoreCase ("effect"))
    {
        label = textOr (ItemRows::nameKey, "Effects");
        setIconFrom (styleSheetIcon (effectIcon));
    }
    else if (type.equalsIgnoreCase ("pack"))
    {
        label = tree[ItemRows::nameKey].toString();
        setIconFrom (styleSheetIcon (packIcon));
    }
    else if (type.equalsIgnoreCase ("Preset") || tree.hasProperty (ItemRows::presetNameKey))
    {
        // The preset name first, else the node's name.
        label = textOr (ItemRows::presetNameKey, tree[ItemRows::nameKey].toString());

        if ((bool) tree[ItemRows::ownedKey])
        {
            // The tick in the row's own colour: it shows only while the pointer lights the row.
            setIconFrom (styleSheetIcon (ownedIcon));
            icon.setFill (panelFill);
        }
        else
        {
            setIconFrom (styleSheetIcon (folderIcon));
        }
    }
    else
    {
        label = type;
        setIconFrom (styleSheetIcon (folderIcon));
    }

    // Painted on every repaint: only what one line can show is kept.
    label = DisplayWindow::shownText (label, longestShownText);
    // The node's links may have changed with its appearance, so the download file is worked out
    // again.
    workOutDownloadedPreview();
    repaint();
}

//==============================================================================
void CustomTreeComponent::workOutDownloadedPreview()
{
    // Maps a link to the file its download would be stored as.
    const auto downloadOf = [] (const juce::var& link) { return UrlFileMapping::downloadedFileFor (ServiceAddresses::urlFor (link.toString())); };

    // Reset first, so a node that has lost its links shows none.
    downloadedPreview = juce::File();
    assetMissing = false;

    // The order is the asset child's preview link, then the node's own, then the library entry
    // found by asset id.
    if (const auto asset = tree.getChildWithName (PresetFile::assetType); asset[ItemRows::previewLinkKey].toString().isNotEmpty())
    {
        downloadedPreview = downloadOf (asset[ItemRows::previewLinkKey]);
        return;
    }

    if (tree[ItemRows::previewLinkKey].toString().isNotEmpty())
    {
        downloadedPreview = downloadOf (tree[ItemRows::previewLinkKey]);
        return;
    }

    if (tree.hasProperty (ItemRows::assetIdKey))
    {
        // Every id except -1 is looked up, including the 0 used when nothing can be read. An id
        // with no library entry sets assetMissing, which paint uses for its tint.
        if (const auto id = WholeNumber::read (tree[ItemRows::assetIdKey], WholeNumber::clamp).value_or (0); id != -1)
        {
            // The view builds its rows anew on every change of the library, so an entry that
            // arrives later is found then.
            if (const auto entry = sharedData->getLibraryManager().findItemByAssetId (id); entry.isValid())
                downloadedPreview = downloadOf (entry[ItemRows::previewLinkKey]);
            else
                assetMissing = true;
        }
    }
}

void CustomTreeComponent::nodeChanged()
{
    // Only the download file is refreshed here; the label and icon wait for updateAppearance.
    workOutDownloadedPreview();
    repaint();
}

void CustomTreeComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    auto background = findColour (StyleSheet::panelColourId);

    // isHovered follows enter and exit, and isMouseOver(true) also counts the child buttons.
    // Either one lightens the panel by half, capped at full brightness.
    if (isHovered || isMouseOver (true))
        background = background.withBrightness (juce::jmin (1.0f, background.getBrightness() * 1.5f));

    // paint also sets button visibility: delete appears on hover for any node with properties, and
    // download appears for one with an installer link.
    if (tree.getNumProperties() > 0)
        deleteButton.setVisible (isHovered);

    if (tree.hasProperty (installerLinkKey))
        downloadButton.setVisible (isHovered);

    g.fillAll (background);
    const auto iconSize = juce::jmax (height - 8, 0);
    auto colour = findColour (StyleSheet::textColourId);

    if (assetMissing)
        colour = colour.interpolatedWith (juce::Colour (missingMix), 0.5f);

    // Whether the preview's full-quality download exists decides the rest of the tint.
    const auto localFile = fullQualityAudioFile (downloadedPreview);
    const auto localPath = localFile.getFullPathName();

    // With the file present, an owned row mixes toward ownedMix and hides buy, while an unowned
    // one mixes toward forSaleMix and offers buy on hover.
    if (localFile.existsAsFile())
    {
        if ((bool) tree[ItemRows::ownedKey])
        {
            colour = colour.interpolatedWith (juce::Colour (ownedMix), 0.5f);
            buyButton.setVisible (false);
        }
        else
        {
            colour = colour.interpolatedWith (juce::Colour (forSaleMix), 0.5f);
            buyButton.setVisible (isHovered);
        }
    }
    else if (localPath.isNotEmpty())
    {
        // A download path exists but the file does not yet, so the text dims to 60%. Download is
        // offered on hover when the node has any source to fetch.
        colour = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 0.6f));
        // -1 stands for no asset id, matching workOutDownloadedPreview.
        const auto assetId = tree.hasProperty (ItemRows::assetIdKey) ? WholeNumber::read (tree[ItemRows::assetIdKey], WholeNumber::clamp).value_or (0) : -1;

        if (assetId != -1 || tree.hasProperty (ItemRows::downloadLinkKey) || tree.hasProperty (ItemRows::previewLinkKey))
            downloadButton.setVisible (isHovered);
    }

    // Only a row with a local file can be the one playing: a web preview has no file. A paint
    // never makes the preview player: without one nothing plays.
    const auto* player = sharedData->audioPlayer.get();

    // The file paths are compared without regard to letter case.
    if (localPath.isNotEmpty() && player != nullptr && player->isPlaying()
        && player->getCurrentFile().getFullPathName().equalsIgnoreCase (localPath))
        colour = juce::Colour (previewingColour);

    textColour = colour;
    icon.setStrokeFill (colour);
    icon.drawWithin (g, juce::Rectangle<float> (4.0f, 4.0f, (float) iconSize, (float) iconSize),
                     juce::RectanglePlacement::stretchToFit, iconOpacity);

    // The icon sits 4 pixels in and the text starts 4 pixels after it. At height 20 the icon is 12
    // wide and the text starts at 20.
    const auto x = iconSize + 8;
    g.setColour (colour);
    g.drawText (label, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

void CustomTreeComponent::resized()
{
    // Square buttons inset 2 pixels. Delete sits at the right edge, and download and buy share the
    // square to its left; at height 20 each is 16 pixels.
    const auto side = getHeight() - 4;
    deleteButton.setBounds (getWidth() - side, 2, side, side);
    downloadButton.setBounds (getWidth() - 2 * side, 2, side, side);
    buyButton.setBounds (getWidth() - 2 * side, 2, side, side);
}

//==============================================================================
void CustomTreeComponent::mouseEnter (const juce::MouseEvent&)
{
    // Counts child components, so moving onto a button keeps the row hovered.
    if (isMouseOver (true))
    {
        isHovered = true;
        repaint();
    }
}

void CustomTreeComponent::mouseExit (const juce::MouseEvent&)
{
    // Hover ends only once the pointer has left both the row and its buttons.
    if (! isMouseOver (true))
        isHovered = false;
}

void CustomTreeComponent::mouseDown (const juce::MouseEvent& e)
{
    // A row whose node is invalid ignores presses.
    if (! tree.isValid())
        return;

    // Staff get the menu on a right-click, and every valid press, right-clicks included, goes on
    // to play the preview.
    if (e.mods.isRightButtonDown() && isStaffAccount != nullptr && isStaffAccount())
        showStaffMenu();

    playPreview();
}

void CustomTreeComponent::playPreview()
{
    // The first of path, download link and preview link that the node has is passed to playFile,
    // even when empty. A node with none plays nothing.
    for (const auto& key : { ItemRows::pathKey, ItemRows::downloadLinkKey, ItemRows::previewLinkKey })
    {
        if (tree.hasProperty (key))
        {
            sharedData->getAudioPlayer().playFile (tree[key].toString());
            return;
        }
    }
}

void CustomTreeComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.getDistanceFromDragStart() < dragThreshold)
        return;

    juce::String description;

    // A path wins over the view's ident string; a node with neither is not dragged.
    if (tree.hasProperty (ItemRows::pathKey))
        description = tree[ItemRows::pathKey].toString();
    else if (tree.hasProperty (LibraryView::identStringKey))
        description = tree[LibraryView::identStringKey].toString();
    else
        return;

    // The drag stays inside the program's windows: nothing is dropped as a file elsewhere.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        if (! container->isDragAndDropActive())
            container->startDragging (description, this, juce::ScaledImage(), false);
}

void CustomTreeComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    // Only presets open: type "preset" in exact case here, unlike updateAppearance, or any node
    // with a preset name.
    if (tree.getType().toString() != "preset" && ! tree.hasProperty (ItemRows::presetNameKey))
        return;

    // Loads by the preset name property, so a "preset" node without one passes an empty name.
    withProcessor ([this] (InternalPlugin& processor) { processor.loadPresetByName (tree[ItemRows::presetNameKey].toString(), true); });
}

//==============================================================================
void CustomTreeComponent::buttonClicked (juce::Button* button)
{
    if (button == &deleteButton)
        sharedData->getLibraryManager().deleteItem (tree);
    else if (button == &downloadButton)
        download();
    else if (button == &buyButton)
        buy();
}

void CustomTreeComponent::download()
{
    juce::String address;

    // Every key is read and the last one present wins, so an installer link overrides both of the
    // other links.
    for (const auto& key : { ItemRows::downloadLinkKey, ItemRows::previewLinkKey, installerLinkKey })
        if (tree.hasProperty (key))
            address = tree[key].toString();

    auto& library = sharedData->getLibraryManager();

    // An address the rule accepts is downloaded. Otherwise an asset id asks the service for the
    // clip, and only a refused non-empty address gets the notice.
    if (const auto url = ServiceAddresses::urlFor (address); ! url.isEmpty())
    {
        // A null result means no download was started.
        if (library.downloadFile (url, {}) == nullptr)
            showMessage (downloadNotStartedNotice);
    }
    else if (tree.hasProperty (ItemRows::assetIdKey))
    {
        library.api.fetchAudioClip (WholeNumber::read (tree[ItemRows::assetIdKey], WholeNumber::clamp).value_or (0));
    }
    else if (address.isNotEmpty())
    {
        showMessage (unusableAddressNotice);
    }
}

void CustomTreeComponent::buy()
{
    if (! tree.hasProperty (ItemRows::idKey))
        return;

    const auto id = WholeNumber::read (tree[ItemRows::idKey], WholeNumber::clamp).value_or (0);
    auto& library = sharedData->getLibraryManager();
    // The result is written to the library entry with the same id. A row without such an entry
    // keeps its owned state.
    const auto bought = library.api.purchasePreset (id);

    if (auto entry = library.findPresetById (id); entry.isValid())
        entry.setProperty (ItemRows::ownedKey, bought, nullptr);

    repaint();
}

//==============================================================================
juce::PopupMenu CustomTreeComponent::createStaffMenu() const
{
    juce::PopupMenu menu;
    // The first item shows the node's type. "Delete" has id 1, the only result menuItemChosen acts
    // on.
    menu.addItem (-1, tree.getType().toString());
    menu.addItem (1, "Delete");
    menu.addSeparator();

    if (tree.hasProperty (ItemRows::assetIdKey))
    {
        juce::PopupMenu inLibrary;
        // The library entry's properties are listed whole, not cut to their last characters.
        const auto entry = sharedData->getLibraryManager().findItemByAssetId (WholeNumber::read (tree[ItemRows::assetIdKey], WholeNumber::clamp).value_or (0));
        addPropertyItems (inLibrary, entry, false);
        menu.addSubMenu ("MV in library", inLibrary);
    }

    if (const auto asset = tree.getChildWithName (PresetFile::assetType); asset.isValid())
    {
        juce::PopupMenu assetMeta;
        addPropertyItems (assetMeta, asset, true);
        menu.addSubMenu ("ASSET META", assetMeta);
    }

    addPropertyItems (menu, tree, true);
    return menu;
}

void CustomTreeComponent::showStaffMenu()
{
    // forComponent passes the row as a pointer that becomes null if the row is deleted before the
    // choice, and menuItemChosen checks for that.
    createStaffMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                     juce::ModalCallbackFunction::forComponent (menuItemChosen, this));
}

void CustomTreeComponent::menuItemChosen (int result, CustomTreeComponent* row)
{
    if (result == 1 && row != nullptr)
        row->deletePresetOnline();
}

void CustomTreeComponent::deletePresetOnline()
{
    // A missing or unreadable id gives 0, which is sent as "0".
    const auto id = WholeNumber::read (tree[ItemRows::idKey], WholeNumber::clamp).value_or (0);
    const auto name = tree[ItemRows::presetNameKey].toString();

    // A delete the service did not take keeps the entry and its file.
    if (! sendPresetDeleteRequest (juce::String (id), name))
        return;

    // The node leaves its parent, but this component keeps its reference, so updateAppearance
    // still reads the node.
    if (auto parent = tree.getParent(); parent.isValid())
        parent.removeChild (tree, nullptr);

    updateAppearance();

    withProcessor ([this, &name] (InternalPlugin& processor) {
        // The row's own file when it is that preset's, so that a preset of the same name in
        // another pack stays.
        const auto folder = processor.getPluginPresetFolder();
        // Only an absolute path counts as the row's own file. Anything else gives juce::File(),
        // and the search result stands.
        const juce::File ownFile (juce::File::isAbsolutePath (tree[ItemRows::pathKey].toString()) ? tree[ItemRows::pathKey].toString() : juce::String());
        auto file = findLocalPresetFile (&processor, name);

        // The row's own file replaces the search result only when it lies under the preset folder,
        // has the same file name and exists. A same-named file in another subfolder is then left
        // in place.
        if (file != juce::File() && ownFile.isAChildOf (folder) && ownFile.getFileName() == file.getFileName() && ownFile.existsAsFile())
            file = ownFile;

        if (file != juce::File())
            file.deleteFile();
    });
}

juce::File CustomTreeComponent::findLocalPresetFile (InternalPlugin* processor, const juce::String& name)
{
    // A name from the web service names one exact file: no patterns, no folders, nothing that
    // the safe-name helper would have to change.
    if (processor == nullptr || name.isEmpty() || SafeFileName::legalComponent (name) != name)
        return {};

    const auto folder = processor->getPluginPresetFolder();
    const auto fileName = name + PresetFile::extension;

    // Subfolders are searched too, and the first file with the exact name that lies under the
    // folder is taken.
    for (const auto& file : PresetFile::findAll (folder, true))
        if (file.getFileName() == fileName && file.isAChildOf (folder))
            return file;

    return {};
}

//==============================================================================
LibraryView* CustomTreeComponent::findView() const
{
    return findParentComponentOfClass<LibraryView>();
}

void CustomTreeComponent::withProcessor (const std::function<void (InternalPlugin&)>& call) const
{
    // Nothing runs when no LibraryView encloses the row.
    if (auto* view = findView())
        view->withProcessor (call);
}
