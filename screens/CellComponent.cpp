/*
 * Paints one table cell from a shared row tree and turns its mouse input into row focus, preview
 * playback, drags and a staff menu. The constructor and setRow hand the row to watch, which moves
 * the tree listener and fills the Shown cache through workOut. A change to the row only triggers
 * an async update, and handleAsyncUpdate then rebuilds the cache and repaints, so many changes in
 * one message cycle cost one rebuild. Painting reads the cache and only checks whether the cached
 * download files exist. The staff menu fetches the pack list on the spot, records each pack's id
 * in menuPackIds, and menuItemChosen maps the chosen item id back through that array.
 */
#include "screens/CellComponent.h"

#include "library/LibraryManager.h"
#include "library/LocalAudioFile.h"
#include "platform/WholeNumber.h"
#include "screens/ItemRows.h"
#include "screens/PresetDeleteRequest.h"
#include "screens/ValueTreeTable.h"
#include "ui/DisplayWindow.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"
#include "web/API_Adaptor.h"
#include "web/ServiceAddresses.h"
#include "web/UrlFileMapping.h"
#include "web/WebRequest.h"

namespace
{
    // Shown when neither the column's property nor a child of that type gives a value. The
    // fallbacks in columnValue compare against it, so a property whose text is exactly "-" also
    // takes them.
    constexpr const char* noValue = "-";
    constexpr const char* assetDownloadPath = "/audioclip/download/";
    // Tried in this order for the "user" column once "user_name" gave nothing. The first property
    // the row has wins, even an empty one.
    constexpr const char* userNameKeys[] = { "producer", "artist", "producer_name", "username", "user_name" };

    // Pixels the mouse must travel from the press before a drag starts.
    constexpr int dragDistance = 10;
    // createDragImage draws its text inside a 4-pixel margin of this size, so the text area is 192
    // x 12.
    constexpr int dragImageWidth = 200, dragImageHeight = 20;

    // The text colour of a row with no location. textColour returns it in place of every other
    // tint.
    const juce::Colour pink = juce::Colours::red.withSaturation (0.3f);
    const juce::Colour downloadedColour { 0xffadff2f };
    const juce::Colour playingColour { 0xff0000ff };
    const juce::Colour hoverPlayColour { 0xff008000 };
    const juce::Colour idlePlayColour { 0xff555555 };

} // namespace

// The table is kept as a raw pointer and is called on every press and double-click, so it must
// outlive the cell.
CellComponent::CellComponent (ValueTreeTable& table, juce::ValueTree rowToShow, const juce::String& column)
    : columnName (column),
      owner (&table)
{
    // Repaints on enter and exit so that the hover tint and the play symbol's hover colour follow
    // the pointer.
    setRepaintsOnMouseActivity (true);
    setInterceptsMouseClicks (true, true);
    // watch also fills the cache, so the first paint already has its text.
    watch (std::move (rowToShow));
}

CellComponent::~CellComponent()
{
    // Without this, later changes through any tree sharing the row's data would call back into a
    // deleted cell.
    row.removeListener (this);
}

void CellComponent::setRow (juce::ValueTree newRow, const juce::String& newColumnName)
{
    // Set before watch, so that workOut uses the new column.
    columnName = newColumnName;
    watch (std::move (newRow));
    repaint();
}

void CellComponent::watch (juce::ValueTree newRow)
{
    // Leaving the old row first means changes to a row the cell no longer shows trigger nothing.
    row.removeListener (this);
    row = std::move (newRow);
    row.addListener (this);
    // An update still pending from the old row is dropped, because the cache is rebuilt here at
    // once for the new row.
    cancelPendingUpdate();
    shown = workOut (row, columnName);
}

// Runs once after any number of property or child changes in one message cycle.
void CellComponent::handleAsyncUpdate()
{
    shown = workOut (row, columnName);
    repaint();
}

// Derives everything paint and the mouse handlers need from the row, so painting does no address
// work.
CellComponent::Shown CellComponent::workOut (const juce::ValueTree& row, const juce::String& columnName)
{
    Shown result;
    result.text = shownCellText (row, columnName);

    // An absolute path shows as its folder. For "/a/b/c.wav" the parent is "/a/b", so the text
    // becomes "../b".
    if (juce::File::isAbsolutePath (result.text))
        result.text = "../" + juce::File (result.text).getParentDirectory().getFileName();

    result.previewAddress = getPreviewUrl (row);
    result.previewUrl = ServiceAddresses::urlFor (result.previewAddress);
    result.previewDownload = UrlFileMapping::downloadedFileFor (result.previewUrl);
    result.hasDownloadLink = row.hasProperty (ItemRows::downloadLinkKey);
    // The play symbol needs the "name" column and a preview address, and is left off for an
    // address ending in ".fx".
    result.playSymbol = columnName.equalsIgnoreCase ("name") && result.previewAddress.isNotEmpty() && ! result.previewAddress.endsWithIgnoreCase (".fx");

    const auto location = getItemLocation (row);
    // The literal text "null" counts as no location too.
    result.noLocation = location.isEmpty() || location == "null";

    // A web location is one the address rule accepts and that is not an absolute local path. Only
    // then is its download file looked up for textColour.
    if (const auto url = ServiceAddresses::urlFor (location); ! url.isEmpty() && ! juce::File::isAbsolutePath (location))
    {
        result.webLocation = true;
        result.locationDownload = UrlFileMapping::downloadedFileFor (url);
    }

    return result;
}

//==============================================================================
juce::String CellComponent::getItemLocation (const juce::ValueTree& row)
{
    // This order differs from getPreviewUrl: a local path wins here, so a drag carries the
    // downloaded file once textColour has stored its path.
    for (const auto& key : { ItemRows::pathKey, ItemRows::downloadLinkKey, ItemRows::previewLinkKey })
        if (row.hasProperty (key))
            return row[key].toString();

    return {};
}

juce::String CellComponent::getPreviewUrl (const juce::ValueTree& row)
{
    juce::String text;

    // Each key's text replaces the last. When none is acceptable and no asset id applies, the text
    // of "path" is returned.
    for (const auto& key : { ItemRows::downloadLinkKey, ItemRows::previewLinkKey, ItemRows::pathKey })
    {
        text = row[key].toString();

        if (ServiceAddresses::isAcceptable (text))
            return text;
    }

    // Refuse plus a minimum of 1 means only a positive whole id builds an address. For id 42 that
    // is the marketplace address followed by "/audioclip/download/42".
    if (const auto assetId = WholeNumber::read (row[ItemRows::assetIdKey], WholeNumber::refuse, 1))
        return ServiceAddresses::getActive().getMarketplaceAddress() + assetDownloadPath + juce::String (*assetId);

    return text;
}

juce::String CellComponent::columnValue (const juce::ValueTree& row, const juce::String& column)
{
    // Matches "user" in any letter case and then reads "user_name".
    const auto isUserColumn = column.equalsIgnoreCase ("user");
    const auto key = isUserColumn ? juce::String ("user_name") : column;

    juce::String value = noValue;

    if (key.isNotEmpty())
    {
        const juce::Identifier id (key);

        // A property of that name wins over a child of that type.
        if (row.hasProperty (id))
        {
            value = row[id].toString();
        }
        else if (const auto child = row.getChildWithName (id); child.isValid())
        {
            // Only the child's first property is read. A child with no properties leaves "-".
            if (child.getNumProperties() > 0)
                value = child[child.getPropertyName (0)].toString();
        }
    }

    if (value == noValue && column.equalsIgnoreCase ("name"))
        value = row[ItemRows::titleKey].toString();

    if (value == noValue && isUserColumn)
    {
        for (auto name : userNameKeys)
        {
            if (row.hasProperty (name))
            {
                value = row[name].toString();
                break;
            }
        }
    }

    return value;
}

juce::String CellComponent::getCellText (const juce::ValueTree& row, const juce::String& column)
{
    // Not cut, unlike shownCellText, so that sorting sees the whole text.
    return capitalizeFirstLetter (columnValue (row, column));
}

juce::String CellComponent::shownCellText (const juce::ValueTree& row, const juce::String& column)
{
    // Cut before the capital: a paint never copies more of a reply's text than it shows.
    return capitalizeFirstLetter (DisplayWindow::shownText (columnValue (row, column), longestShownText));
}

bool CellComponent::isPreviewPlaying() const
{
    // Read without making the player: painting a cell never starts the preview device.
    const auto* player = sharedData->audioPlayer.get();

    // True only when a player already exists, is playing, and reports the cached preview address
    // as its source.
    return player != nullptr && player->isPlaying() && player->getCurrentSource() == shown.previewAddress;
}

//==============================================================================
juce::Colour CellComponent::textColour()
{
    // Hover and the download link tint the colour first. A missing location then replaces all of
    // that with pink, and a web location scales the tinted colour.
    auto colour = findColour (StyleSheet::textColourId);

    if (isMouseOver())
        colour = colour.withRotatedHue (0.125f);

    if (shown.hasDownloadLink)
        colour = colour.withMultipliedBrightness (1.2f).withRotatedHue (-0.15f);
    else
        colour = colour.withMultipliedSaturation (0.5f);

    if (shown.noLocation)
        return pink;

    if (shown.webLocation)
    {
        // A finished download lies where the downloads keep the address; from then on the row's
        // location is that file (the cell works out the row anew on a later message).
        if (shown.hasDownloadLink && shown.locationDownload.existsAsFile())
        {
            // Writing pathKey notifies every cell on this row. Because getItemLocation prefers the
            // path and the path is absolute, the async rebuild clears webLocation and this branch
            // is not reached again.
            row.setProperty (ItemRows::pathKey, shown.locationDownload.getFullPathName(), nullptr);
            return colour.withMultipliedBrightness (1.2f);
        }

        // A web location without a finished download is dimmed to two thirds.
        return colour.withMultipliedBrightness (0.66f);
    }

    return colour;
}

void CellComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    auto colour = textColour();
    auto x = 4;

    if (shown.playSymbol)
    {
        // The symbol is a square inset 7 pixels on the cell's height. At h = 24 it spans 7 to 17
        // and the text starts at x = 21. Presses with x below h count as hitting it.
        paintPlaySymbol (g, juce::Rectangle<int> (7, 7, h - 14, h - 14).toFloat());
        x = h - 3;
    }

    // A preview downloaded at full quality overrides every other tint, pink included.
    if (fullQualityAudioFile (shown.previewDownload).existsAsFile())
        colour = downloadedColour;

    g.setColour (colour);
    g.setFont (juce::Font (ValueTreeTable::fontHeight));
    g.drawText (shown.text, x, 4, w - x - 4, h - 8, juce::Justification::centredLeft, true);

    g.setColour (findColour (StyleSheet::panelColourId).withAlpha (0.8f));
    // A separator line on the cell's right edge.
    g.drawVerticalLine (w - 1, 0.0f, (float) h);
}

void CellComponent::paintPlaySymbol (juce::Graphics& g, juce::Rectangle<float> square)
{
    const auto* look = StyleSheet::getDefault();

    // Without a style sheet, an icon or a path, nothing is drawn, but paint has already moved the
    // text past the symbol's space.
    if (look == nullptr || square.isEmpty())
        return;

    const auto playing = isPreviewPlaying();
    const auto* icon = playing ? look->getIcon (StyleSheet::previewPlayingIcon) : look->getDrawable (StyleSheet::playDrawable);

    if (icon == nullptr || icon->getPath().isEmpty())
        return;

    auto path = icon->getPath();
    // Scaled to fit the square while keeping its proportions.
    path.applyTransform (path.getTransformToScaleToFit (square, true));

    // Hover counts only over the left band as wide as the cell is high, the same band mouseDown
    // treats as the symbol.
    const auto hovering = isMouseOver() && getMouseXYRelative().x < getHeight();

    if (playing || hovering)
    {
        const auto fill = playing ? playingColour : hoverPlayColour;
        g.setColour (fill);
        g.fillPath (path);
        g.setColour (fill.withMultipliedBrightness (playing ? 1.8f : 1.4f));
        g.strokePath (path, juce::PathStrokeType (0.75f));
        return;
    }

    g.setColour (idlePlayColour);
    g.fillPath (path);
}

//==============================================================================
void CellComponent::mouseMove (const juce::MouseEvent&)
{
    // The symbol's hover state depends on the pointer's x, so every move repaints.
    repaint();
}

void CellComponent::mouseDown (const juce::MouseEvent& e)
{
    // Every press focuses the row without opening it; a double-click passes true.
    owner->setFocusedItem (row, false);

    // Reads the real-time modifiers. The menu opens asynchronously, and the press still goes on to
    // the play handling below.
    if (sharedData->isAdminUser() && juce::ModifierKeys::getCurrentModifiersRealtime().isRightButtonDown())
        showStaffMenu();

    // A press anywhere on a cell whose preview is playing stops it. Only otherwise can a press on
    // the symbol start it.
    if (isPreviewPlaying())
    {
        sharedData->getAudioPlayer().stopPlaying();
    }
    else if (isNameColumn() && e.x < getHeight())
    {
        // A preview that cannot be fetched is never shown as playing.
        if (! shown.previewUrl.isEmpty())
            sharedData->getAudioPlayer().playURL (shown.previewUrl);
        else if (shown.previewAddress.isNotEmpty())
            showMessage (unusableAddressNotice);
    }

    repaint();
}

void CellComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    owner->setFocusedItem (row, true);
}

void CellComponent::mouseDrag (const juce::MouseEvent& e)
{
    // No drag while the table drags a file, before the mouse has moved dragDistance pixels, or
    // while a drag from this container is running.
    if (owner->isDraggingFile() || e.getDistanceFromDragStart() < dragDistance || isDragAndDropActive())
        return;

    // The framework starts a drag only from a mouse that is really dragging.
    if (juce::Desktop::getInstance().getDraggingMouseSource (0) == nullptr)
        return;

    // Carries the row's location, local path first. The last argument lets the item be dropped on
    // the framework's other windows.
    startDragging (getItemLocation (row), this, juce::ScaledImage (createDragImage()), true);
}

juce::Image CellComponent::createDragImage() const
{
    // The image is cleared before the panel is drawn on it.
    juce::Image image (juce::Image::RGB, dragImageWidth, dragImageHeight, true);
    juce::Graphics g (image);

    drawTintedPanel (g, image.getBounds().toFloat(), findColour (StyleSheet::panelColourId));

    // Title first, then the name when the title is empty.
    auto name = row[ItemRows::titleKey].toString();

    if (name.isEmpty())
        name = row[ItemRows::nameKey].toString();

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (ValueTreeTable::fontHeight));
    g.drawText (DisplayWindow::shownText (name, longestShownText), 4, 4, 192, 12, juce::Justification::centredLeft, true);

    g.setColour (findColour (StyleSheet::controlColourId));
    g.drawRect (image.getBounds(), 1);
    return image;
}

//==============================================================================
ApiResult CellComponent::fetchJsonTree (const juce::URL& url)
{
    // Waits on the calling thread, with packListTimeoutMs as the request's timeout.
    ApiResult result (url, WebRequest::fetchText (url, WebRequest::Method::post, packListTimeoutMs));
    result.readText();
    result.time = juce::Time::getMillisecondCounter();
    return result;
}

juce::PopupMenu CellComponent::createStaffMenu()
{
    const auto reply = fetchJsonTree (ServiceAddresses::serviceUrl (packListPath).withParameter ("product", MySharedData::getProductName()));
    const auto rowPack = row[ItemRows::packKey].toString();

    juce::PopupMenu packs;
    // Cleared before the loop, so item ids line up with positions in this menu only.
    menuPackIds.clear();

    for (const auto& pack : reply.tree.getChildWithName ("packs"))
    {
        // A pack without a whole id is left out. It takes no item id, so the ids of kept packs
        // stay consecutive.
        const auto packId = WholeNumber::read (pack[ItemRows::idKey], WholeNumber::refuse);

        if (! packId.has_value())
            continue;

        const auto name = pack[ItemRows::nameKey].toString();
        // For example, the third pack kept gets item 1002, and menuPackIds[2] holds its pack id.
        const auto itemId = firstPackItemId + menuPackIds.size();
        menuPackIds.add (*packId);

        // An item without a text cannot be shown; the pack's id stands in for a missing name.
        packs.addItem (itemId, name.isNotEmpty() ? DisplayWindow::shownText (name, longestShownText) : juce::String (*packId), true, name == rowPack);
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("Packs", packs);
    menu.addItem (deleteItemId, "Delete");
    return menu;
}

void CellComponent::showStaffMenu()
{
    // The SafePointer makes a cell deleted while the menu was open ignore the choice.
    createStaffMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                     [safe = juce::Component::SafePointer<CellComponent> (this)] (int result) {
                                         if (auto* cell = safe.getComponent())
                                             cell->menuItemChosen (result);
                                     });
}

void CellComponent::menuItemChosen (int result)
{
    if (result == deleteItemId)
    {
        // A delete the service did not take keeps the row.
        if (sendPresetDeleteRequest (row.hasProperty (ItemRows::idKey) ? row[ItemRows::idKey].toString() : juce::String(), row[ItemRows::nameKey].toString()))
        {
            // After a delete the service took, the cell watches an invalid tree and stops
            // following the row.
            watch (juce::ValueTree());
            repaint();
        }

        return;
    }

    // Any other result, including 0 for a dismissed menu, is checked against the range. 0 gives
    // -1000 and does nothing.
    const auto packIndex = result - firstPackItemId;

    if (juce::isPositiveAndBelow (packIndex, menuPackIds.size()))
    {
        // A row without a whole id sends -1 as the preset.
        sharedData->getLibraryManager().api.addPresetToPack (WholeNumber::read (row[ItemRows::idKey], WholeNumber::refuse).value_or (-1), menuPackIds[packIndex]);
    }
}
