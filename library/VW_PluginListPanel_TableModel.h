#pragma once

#include "library/VW_PluginListPanel.h"

/** The plug-in table's rows: the known descriptions in the list's order, then the list's failed
    files. Message thread; the descriptions are copied under the list's lock.
*/
class VW_PluginListPanel::TableModel : public juce::TableListBoxModel
{
public:
    TableModel (VW_PluginListPanel& owner, juce::KnownPluginList& plugins);

    enum ColumnIds
    {
        nameColumn = 1,
        formatColumn,
        categoryColumn,
        manufacturerColumn,
        descriptionColumn
    };

    /** Adds the five columns to a table's header. */
    static void addColumns (juce::TableHeaderComponent& header);

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int columnId, bool ascending) override;
    void deleteKeyPressed (int lastRowSelected) override;

    /** The text of a cell, and whether the row is a failed file (drawn in red). */
    juce::String getCellText (int row, int columnId) const;
    bool isFailedFileRow (int row) const;

private:
    VW_PluginListPanel& panel;
    juce::KnownPluginList& knownPlugins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableModel)
};
