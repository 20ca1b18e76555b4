#pragma once

#include "core/MySharedData.h"
#include "web/ApiResult.h"
#include "web/ServiceAddresses.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ValueTreeTable;

/** One cell of the item table: the row's value for its column as text, tinted by the item's
    state (a web link, a downloaded file, nothing to play), with a play symbol in the "name"
    column that streams the item's preview through the shared preview player. A press focuses
    the row in the table, a double-click opens it, a drag carries the item's location, and a
    staff account's right-click opens a menu to put the preset into a pack or delete it.

    The row is shared with the table's row tree, not copied; the table may point the cell at
    another row at any refresh. What the cell shows of its row (its text, its preview address
    and where the row's downloads lie) is worked out when it gets the row and after the row
    changes; a paint only looks whether those files are there. A row's links are outside text
    of any length, and the framework's address code is slow on a long one.

    Message thread only: the staff menu's pack list and the delete request block it while they
    run.
*/
class CellComponent : public juce::Component,
                      public juce::DragAndDropContainer,
                      private juce::ValueTree::Listener,
                      private juce::AsyncUpdater
{
public:
    CellComponent (ValueTreeTable& owner, juce::ValueTree row, const juce::String& columnName);
    ~CellComponent() override;

    /** Points the cell at another row (and the column's current title). */
    void setRow (juce::ValueTree newRow, const juce::String& newColumnName);

    juce::ValueTree getRow() const { return row; }
    const juce::String& getColumnName() const noexcept { return columnName; }

    /** "path", else "download_link", else "preview_link": the first the row has, even empty. */
    static juce::String getItemLocation (const juce::ValueTree& row);

    /** The first web address of "download_link", "preview_link" and "path"; else the
        marketplace's download address of a positive whole "marvessa_asset_id"; else "path". */
    static juce::String getPreviewUrl (const juce::ValueTree& row);

    /** What a column shows for a row: the column's property, else the first property of a child
        of that type, else "-" (the "name" column falls back to "title", the "user" column to the
        first name the row has); capitalised. The table sorts by it. */
    static juce::String getCellText (const juce::ValueTree& row, const juce::String& columnName);

    /** The cell text as the cell paints it: shown as a reply's text is, cut to
        longestShownText characters, and capitalised. */
    static juce::String shownCellText (const juce::ValueTree& row, const juce::String& columnName);

    /** Whether the shared preview player plays this cell's preview address right now. */
    bool isPreviewPlaying() const;

    /** What the cell shows of its row, worked out from the row. */
    struct Shown
    {
        /** The cell text as painted (an absolute path as "../" and its folder's name). */
        juce::String text;

        /** getPreviewUrl of the row, and its address: empty when the address rule refuses it. */
        juce::String previewAddress;
        juce::URL previewUrl;

        /** Where the preview's download lies, and where a download of the row's location lies
            when that is a web address; juce::File() when there is none. */
        juce::File previewDownload, locationDownload;

        /** The location is empty or "null", or a web address that is no absolute path. */
        bool noLocation = false, webLocation = false;

        bool hasDownloadLink = false, playSymbol = false;
    };

    static Shown workOut (const juce::ValueTree& row, const juce::String& columnName);
    const Shown& getShown() const noexcept { return shown; }

    /** The blocking POST of the staff menu's pack list: the reply and its tree, empty trees when
        the request failed. */
    static ApiResult fetchJsonTree (const juce::URL& url);

    /** The staff menu: "Packs" with the product's packs from the service, then "Delete". */
    juce::PopupMenu createStaffMenu();

    /** The staff menu's choice for this cell's row. */
    void menuItemChosen (int result);

    /** Most characters of a reply's text that a cell, its drag image or a staff menu item
        shows: no column is wider, and a reply's text may be megabytes. */
    static constexpr int longestShownText = 500;

    static constexpr int deleteItemId = 1;

    /** The menu id of the first pack; each pack's id is this plus its place in the pack list,
        so no pack id can reach "Delete" or another pack's item. */
    static constexpr int firstPackItemId = 1000;
    static constexpr int packListTimeoutMs = 3500;
    static constexpr const char* packListPath = "/presets/list_packs/";
    static constexpr const char* unusableAddressNotice = ServiceAddresses::unusableAddressNotice;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::Colour textColour();
    void watch (juce::ValueTree newRow);
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { triggerAsyncUpdate(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override;
    void paintPlaySymbol (juce::Graphics&, juce::Rectangle<float> square);
    void showStaffMenu();
    juce::Image createDragImage() const;
    bool isNameColumn() const { return columnName.equalsIgnoreCase ("name"); }
    static juce::String columnValue (const juce::ValueTree& row, const juce::String& columnName);

    juce::ValueTree row;
    juce::String columnName;
    Shown shown;
    ValueTreeTable* owner;
    juce::SharedResourcePointer<MySharedData> sharedData;

    // The pack id behind each pack item of the menu last built, by the item's position.
    juce::Array<int> menuPackIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellComponent)
};
