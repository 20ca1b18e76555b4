/*
 * Drives a TableListBox over the children of rowTree: each child is a row, and each cell a
 * CellComponent built or reused in refreshComponentForCell. A header click sorts rowTree itself by
 * the text each cell shows. Scrolling or dragging with the view at its end asks the library's
 * search client for the next page and pulls the view back to 95 % of its range. A click copies the
 * selected row into focusedItem, a double-click also sends a change message, and a drag of 10 px
 * or more that began on the rows may start an operating-system drag of the row's local file.
 */
#include "screens/ValueTreeTable.h"

#include "library/LibraryManager.h"
#include "screens/CellComponent.h"
#include "ui/StyleSheet.h"

namespace
{
    constexpr int headerHeight = 20;
    constexpr int outlineThickness = 2;
    // The widest a column can be dragged to.
    constexpr int maximumColumnWidth = 250;
    // A drag shorter than 10 px from the press is still taken as a click, not a file drag.
    constexpr int rowDragDistance = 10;

    // How far back from the end the view goes after asking for the next page.
    constexpr double viewAfterPaging = 0.95;

    // Known column names, ignoring case, get a fixed base width; any other name gets its text
    // width plus 8.
    int baseWidthFor (const juce::String& name, int textWidth)
    {
        static const std::pair<const char*, int> widths[] = { { "name", 85 }, { "title", 100 }, { "group", 40 }, { "price", 50 }, { "artist", 200 }, { "producer", 200 }, { "user", 100 } };

        for (const auto& [columnName, width] : widths)
            if (name.equalsIgnoreCase (columnName))
                return width;

        return textWidth + 8;
    }

    // For example "price_usd" is titled "price"; a name without "_" stands as it is.
    juce::String titleFor (const juce::String& name)
    {
        return name.containsChar ('_') ? name.upToFirstOccurrenceOf ("_", false, false) : name;
    }

    /** The row comparator of a column: the text the column shows, in natural order ignoring
        case. Every row has such a text, so the order is a proper one for any rows. */
    struct ShownTextComparator
    {
        juce::String column;
        bool ascending = true;

        // compareNatural puts "item 2" before "item 10"; a descending order negates the result.
        int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
        {
            const auto result = CellComponent::getCellText (first, column).compareNatural (CellComponent::getCellText (second, column));
            return ascending ? result : -result;
        }
    };
} // namespace

ValueTreeTable::ValueTreeTable (juce::ValueTree rows) : rowTree (std::move (rows))
{
    sorter.setSortProperty ("title", true);

    table.setModel (this);
    table.setHeaderHeight (headerHeight);
    table.setOutlineThickness (outlineThickness);
    table.setColour (juce::ListBox::outlineColourId,
                     findColour (StyleSheet::panelColourId).interpolatedWith (findColour (StyleSheet::controlColourId), 0.5f));
    table.setOpaque (false);
    addAndMakeVisible (table);

    table.getHeader().setSortColumnId (1, true);
    table.setMultipleSelectionEnabled (false);
    table.updateContent();

    // Drags and wheel moves over rows, cells and scroll bars decide the paging and the file drag.
    addMouseListener (this, true);
    setRepaintsOnMouseActivity (true);

    // The table listens to its own focusedItem and rowTree, so a change to either refreshes it;
    // the destructor detaches both.
    focusedItem.addListener (this);
    rowTree.addListener (this);
}

ValueTreeTable::~ValueTreeTable()
{
    focusedItem.removeListener (this);
    rowTree.removeListener (this);
    removeMouseListener (this);
    table.setModel (nullptr);
}

//==============================================================================
void ValueTreeTable::setColumns (const juce::StringArray& names)
{
    auto& header = table.getHeader();

    if (header.getNumColumns (false) > 0)
        header.removeAllColumns();

    const juce::Font font (fontHeight);

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        // For a 40 px name of unknown kind: scaled 60, base 48, width 70. For "artist" at 36 px:
        // scaled 54, base 200, width 210. The start width is also the column's minimum, and it can
        // widen to 250.
        const auto textWidth = juce::roundToIntAccurate (std::ceil (font.getStringWidthFloat (name)));
        const auto scaled = (int) std::floor (1.5 * textWidth);
        const auto base = baseWidthFor (name, textWidth);
        const auto width = (base < scaled ? scaled : juce::jmin (base, 200)) + 10;

        header.addColumn (titleFor (name), i + 1, width, width, maximumColumnWidth);
    }

    // Column ids 1 to 3, where present, are then set to these widths whatever their names.
    const int firstWidths[] = { 120, 65, 70 };

    for (int id = 1; id <= 3; ++id)
        if (header.getIndexOfColumnId (id, false) >= 0)
            header.setColumnWidth (id, firstWidths[id - 1]);

    // Stretch-to-fit is redone only once the table has a width and no header edge is being
    // dragged.
    if (header.isStretchToFitActive() && table.getWidth() > 0 && ! header.isMouseButtonDown())
        header.resizeAllColumnsToFit (table.getVisibleContentWidth());
}

// focusedItem gets a copy, so edits to it never reach rowTree; an invalid row just empties it, and
// a row that is no child of rowTree leaves the selection as it was.
void ValueTreeTable::setFocusedItem (juce::ValueTree row, bool notify)
{
    focusedItem.removeAllChildren (nullptr);

    if (row.isValid())
        focusedItem.appendChild (row.createCopy(), nullptr);

    if (const auto index = rowTree.indexOf (row); index >= 0)
        table.selectRow (index);

    if (notify)
        sendChangeMessage();

    table.updateContent();
    repaint();
}

//==============================================================================
bool ValueTreeTable::isViewAtEnd()
{
    auto* viewport = table.getViewport();

    if (viewport == nullptr || viewport->getViewedComponent() == nullptr)
        return false;

    // range is how far the view can scroll: position 300 of a range of 300 is the end. A list no
    // taller than the view has a range of 0 or less, is never at the end, and so never pages.
    const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();

    return range > 0 && (double) viewport->getViewPositionY() / (double) range >= 1.0;
}

void ValueTreeTable::loadNextPage()
{
    auto& client = sharedData->getLibraryManager().api;
    auto& query = client.currentQuery;

    // Another page is asked for only while pageIndex is below pageCount: index 2 of 3 asks for
    // page 3, index 3 of 3 for none; the view still moves back either way.
    if (query.pageIndex < query.pageCount)
    {
        // A page below the first (an absurd reply's) is never asked for.
        query.pageIndex = juce::jmax (0, query.pageIndex) + 1;
        client.search (query);
    }

    if (auto* viewport = table.getViewport(); viewport != nullptr && viewport->getViewedComponent() != nullptr)
    {
        const auto range = viewport->getViewedComponent()->getHeight() - viewport->getViewHeight();
        // A range of 1000 puts the view at 950, so isViewAtEnd() stays false until the user
        // scrolls on.
        viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (0, juce::roundToInt (range * viewAfterPaging)));
    }
}

// The mouse listener added in the constructor covers child components, so wheel moves over rows
// and scroll bars arrive here too.
void ValueTreeTable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    if (isViewAtEnd())
        loadNextPage();
}

// A drag at the end pages instead of dragging. Since mouseDrag keeps firing during one drag, the
// isDraggingFile check keeps it to one file drag; the press must also have been on rows, not the
// header or a scroll bar.
void ValueTreeTable::mouseDrag (const juce::MouseEvent& e)
{
    if (isViewAtEnd())
    {
        loadNextPage();
        return;
    }

    if (isDraggingFile() || e.getDistanceFromDragStart() < rowDragDistance || ! pressWasOnRows (e))
        return;

    if (const auto path = fileToDragOut (firstSelectedRow()); path.isNotEmpty())
        startFileDrag (path);
}

bool ValueTreeTable::pressWasOnRows (const juce::MouseEvent& e)
{
    // The press is taken relative to this component, since drags from child cells arrive here in
    // the child's coordinates.
    const auto press = e.getEventRelativeTo (this).getMouseDownPosition();

    if (auto* viewport = table.getViewport())
    {
        const auto thickness = viewport->getScrollBarThickness();

        // The table fills this component, so its scroll bars lie along this component's bottom and
        // right edges.
        if (viewport->isHorizontalScrollBarShown() && press.y >= getHeight() - thickness)
            return false;

        if (viewport->isVerticalScrollBarShown() && press.x >= getWidth() - thickness)
            return false;
    }

    // With a 20 px header, a press at y 21 is on the rows and one at y 20 is not.
    return press.y > table.getHeaderHeight();
}

// The first non-empty of path, download_link and preview_link is the location; a web address or a
// relative path gives empty text, so only absolute local paths are dragged out.
juce::String ValueTreeTable::fileToDragOut (const juce::ValueTree& row)
{
    juce::String location;

    for (auto key : { "path", "download_link", "preview_link" })
    {
        location = row[key].toString();

        if (location.isNotEmpty())
            break;
    }

    if (juce::URL::isProbablyAWebsiteURL (location) || ! juce::File::isAbsolutePath (location))
        return {};

    return location;
}

void ValueTreeTable::startFileDrag (const juce::String& path)
{
    *draggingFile = true;

    // The end callback captures the shared flag rather than this, so it can clear it after the
    // table is gone; the flag was set first so mouseDrag starts no second drag meanwhile.
    const auto started = performExternalDragDropOfFiles ({ path }, false, this, [flag = draggingFile] { *flag = false; });

    // When the drag does not start, the flag is cleared here.
    if (! started)
        *draggingFile = false;
}

juce::var ValueTreeTable::getDragSourceDescription (const juce::SparseSet<int>& selectedRows)
{
    if (selectedRows.isEmpty())
        return {};

    // Inside the program only the first selected row's web location is offered; a local item gives
    // no description.
    const auto location = CellComponent::getItemLocation (rowTree.getChild (selectedRows[0]));

    if (juce::URL::isProbablyAWebsiteURL (location))
        return location;

    return {};
}

//==============================================================================
void ValueTreeTable::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff008000));
}

void ValueTreeTable::resized()
{
    table.setBounds (getLocalBounds());
    ColorShiftingComponent::resized();
    repaint();
}

int ValueTreeTable::getNumRows()
{
    return rowTree.getNumChildren();
}

// Unselected rows alternate, even rows at 90 % brightness and odd rows in the plain panel colour;
// a selected row is brighter and hue-shifted.
void ValueTreeTable::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    const auto base = findColour (StyleSheet::panelColourId);

    if (rowIsSelected)
        g.fillAll (base.withMultipliedBrightness (1.5f).withRotatedHue (0.1f));
    else
        g.fillAll (rowNumber % 2 == 0 ? base.withMultipliedBrightness (0.9f) : base);
}

// An existing CellComponent is pointed at the new row and column title; anything else the table
// passed is deleted and a new cell returned in its place.
juce::Component* ValueTreeTable::refreshComponentForCell (int rowNumber, int columnId, bool, juce::Component* existing)
{
    const auto row = rowTree.getChild (rowNumber);
    const auto title = table.getHeader().getColumnName (columnId);

    if (auto* cell = dynamic_cast<CellComponent*> (existing))
    {
        cell->setRow (row, title);
        return cell;
    }

    delete existing;
    return new CellComponent (*this, row, title);
}

juce::ValueTree ValueTreeTable::firstSelectedRow() const
{
    const auto selected = table.getSelectedRow (0);
    return selected >= 0 ? rowTree.getChild (selected) : juce::ValueTree();
}

// Both click handlers use the selected row rather than rowNumber; a single click focuses it
// without a change message.
void ValueTreeTable::cellClicked (int, int, const juce::MouseEvent&)
{
    setFocusedItem (firstSelectedRow(), false);
}

void ValueTreeTable::cellDoubleClicked (int, int, const juce::MouseEvent&)
{
    setFocusedItem (firstSelectedRow(), true);
}

// Column 0 means no sort column and is ignored. Clicks on column 2, 2 and then 3 give ascending,
// descending, descending: a new column keeps the current direction.
void ValueTreeTable::sortOrderChanged (int columnId, bool)
{
    if (columnId == 0)
        return;

    // The header's own direction is not used: a click on the column sorted last turns it round.
    if (columnId == lastSortColumn)
        ascending = ! ascending;

    lastSortColumn = columnId;

    const auto column = table.getHeader().getColumnName (columnId);
    sorter.setSortProperty (column.toLowerCase(), ascending);

    // The rows are ordered by what the column shows: a column's title need not be a property
    // the rows have (the "user" column shows one of several names).
    ShownTextComparator comparator { column, ascending };
    // Equivalent rows need not keep their order, since the third argument is false.
    rowTree.sort (comparator, nullptr, false);

    // With fewer than two rows nothing can move, so nothing is redrawn here.
    if (rowTree.getNumChildren() > 1)
    {
        table.updateContent();
        repaint();
    }
}

// Titles containing "artist" get 100 px, "title" 130 px, any other 28 px.
int ValueTreeTable::getColumnAutoSizeWidth (int columnId)
{
    const auto title = table.getHeader().getColumnName (columnId);

    if (title.contains ("artist"))
        return 100;

    return title.contains ("title") ? 130 : 28;
}

void ValueTreeTable::refresh (bool layOutAgain)
{
    // From another thread this waits for the message thread; when the lock is not gained the table
    // is left as it is. On the message thread it is gained at once.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    table.updateContent();
    repaint();

    // Only an added child passes true, which lays the table out again.
    if (layOutAgain)
        resized();
}
