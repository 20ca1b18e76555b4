#pragma once

#include "core/MySharedData.h"
#include "library/ValueTreeSorter.h"
#include "ui/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

/** The list view of search results: a table over a value tree whose children are the rows, one
    CellComponent per cell. It sorts by a clicked column (by the text the column shows), asks
    the search for its next page when the user scrolls or drags past the end, keeps a copy of
    the focused row in focusedItem, and lets a row whose item lies on disk be dragged out of the
    program as a file. A double-click on a row sends a change message.

    Message thread, except the tree-change callbacks: a thread that changes the row tree takes
    the message-manager lock before the table is touched. The operating system's file drag runs
    on the framework's pool thread; the flag it clears at its end is atomic.
*/
class ValueTreeTable : public ColorShiftingComponent,
                       public juce::TableListBoxModel,
                       public juce::DragAndDropTarget,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropContainer,
                       public juce::ValueTree::Listener,
                       public juce::ChangeBroadcaster
{
public:
    explicit ValueTreeTable (juce::ValueTree rowTree);
    ~ValueTreeTable() override;

    /** Replaces the columns by one per name; a name's title is its part before the first "_". */
    void setColumns (const juce::StringArray& names);

    /** Makes a copy of row the focused row, selects row when it is one of the table's, and
        sends a change message when notify is true. */
    void setFocusedItem (juce::ValueTree row, bool notify);

    /** Asks the search for its next page while there is one, and moves the view back from the
        end so that the next wheel move does not ask again at once. */
    void loadNextPage();

    /** Whether the view shows the end of a list taller than the view. */
    bool isViewAtEnd();

    /** Whether a file drag started by the table is running. Any thread. */
    bool isDraggingFile() const noexcept { return draggingFile->load(); }

    /** The height of the table's text: the cells draw at it, and the columns are measured by it. */
    static constexpr float fontHeight = 14.0f;

    /** The local file of a row that can be dragged out of the program, or empty text. */
    static juce::String fileToDragOut (const juce::ValueTree& row);

    juce::TableListBox& getTable() noexcept { return table; }
    juce::ValueTree getRowTree() const { return rowTree; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void deleteKeyPressed (int) override {}
    void returnKeyPressed (int) override {}
    juce::var getDragSourceDescription (const juce::SparseSet<int>& currentlySelectedRows) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails&) override { repaint(); }
    void itemDragExit (const SourceDetails&) override {}
    void itemDropped (const SourceDetails&) override {}
    bool shouldDrawDragImageWhenOver() override { return true; }

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray&, int, int) override {}

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refresh (false); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refresh (true); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refresh (false); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { refresh (false); }
    void valueTreeRedirected (juce::ValueTree&) override {}

    /** Holds at most one child: a copy of the focused row. Never replaced, only emptied and
        refilled, so whoever shares it keeps seeing the current focus. */
    juce::ValueTree focusedItem { "focusedItem" };

protected:
    /** Starts the operating system's drag of one file (the framework's external drag). */
    virtual void startFileDrag (const juce::String& path);

private:
    void refresh (bool layOutAgain);
    juce::ValueTree firstSelectedRow() const;
    bool pressWasOnRows (const juce::MouseEvent&);

    juce::ValueTree rowTree;
    bool ascending = true;
    int lastSortColumn = 1;
    ValueTreeSorter sorter;
    juce::TableListBox table;
    juce::SharedResourcePointer<MySharedData> sharedData;

    // Shared with the drag's end callback, which may come after the table is gone.
    std::shared_ptr<std::atomic<bool>> draggingFile = std::make_shared<std::atomic<bool>> (false);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeTable)
};
