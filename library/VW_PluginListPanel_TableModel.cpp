/*
 * Presents the known plug-in list as the table. Rows below getNumTypes() are descriptions in the
 * list's current order, and the rows after them are failed files. getCellText maps a row and
 * column to text, and paintCell draws it, in red for failed files. Header clicks sort the list
 * itself, while right-clicks and the Delete key are passed to the panel.
 */
#include "library/VW_PluginListPanel_TableModel.h"

VW_PluginListPanel::TableModel::TableModel (VW_PluginListPanel& owner, juce::KnownPluginList& plugins)
    : panel (owner),
      knownPlugins (plugins)
{
}

void VW_PluginListPanel::TableModel::addColumns (juce::TableHeaderComponent& header)
{
    using Header = juce::TableHeaderComponent;
    // Every column can be shown, dragged and listed in the header's menu; the calls below add
    // resizing and sorting column by column.
    const auto movable = Header::visible | Header::draggable | Header::appearsOnColumnMenu;

    // Name starts sorted forwards, Format is fixed at 80 pixels, and Description cannot be sorted,
    // which matches the missing case in sortOrderChanged.
    header.addColumn (TRANS ("Name"), nameColumn, 200, 100, 700, movable | Header::resizable | Header::sortable | Header::sortedForwards);
    header.addColumn (TRANS ("Format"), formatColumn, 80, 80, 80, movable | Header::sortable);
    header.addColumn (TRANS ("Category"), categoryColumn, 100, 100, 200, movable | Header::resizable | Header::sortable);
    header.addColumn (TRANS ("Manufacturer"), manufacturerColumn, 200, 100, 300, movable | Header::resizable | Header::sortable);
    header.addColumn (TRANS ("Description"), descriptionColumn, 300, 100, 500, movable | Header::resizable);
}

int VW_PluginListPanel::TableModel::getNumRows()
{
    // For example, 12 descriptions and 3 failed files give 15 rows, of which rows 12 to 14 are the
    // files.
    return knownPlugins.getNumTypes() + knownPlugins.getBlacklistedFiles().size();
}

void VW_PluginListPanel::TableModel::paintRowBackground (juce::Graphics& g, int, int, int, bool selected)
{
    const auto background = panel.findColour (juce::ListBox::backgroundColourId);
    // A selected row blends its background halfway towards the text colour.
    g.fillAll (selected ? background.interpolatedWith (panel.findColour (juce::ListBox::textColourId), 0.5f) : background);
}

bool VW_PluginListPanel::TableModel::isFailedFileRow (int row) const
{
    // Any row past the descriptions counts, even one past the end; getCellText checks that bound
    // itself.
    return row >= knownPlugins.getNumTypes();
}

juce::String VW_PluginListPanel::TableModel::getCellText (int row, int columnId) const
{
    // One copy is taken for each cell, so the row lookup and the description both come from the
    // same state of the list.
    const auto types = knownPlugins.getTypes();

    if (juce::isPositiveAndBelow (row, types.size()))
    {
        const auto& desc = types.getReference (row);

        switch (columnId)
        {
            case nameColumn:
                return desc.name;
            case formatColumn:
                return desc.pluginFormatName;
            case categoryColumn:
                return desc.category.isNotEmpty() ? desc.category : "-";
            case manufacturerColumn:
                return desc.manufacturerName;
            case descriptionColumn:
            {
                juce::StringArray parts;

                // A name of "Verb" with descriptive name "Verb Stereo" and version "1.2" gives
                // "Verb Stereo - 1.2"; if the descriptive name equals the name and there is no
                // version, the text is empty.
                if (desc.descriptiveName != desc.name)
                    parts.add (desc.descriptiveName);

                parts.add (desc.version);
                parts.removeEmptyStrings();
                return parts.joinIntoString (" - ");
            }
            default:
                return {};
        }
    }

    const auto failed = knownPlugins.getBlacklistedFiles();
    // With 12 descriptions, row 13 is failed[1].
    const auto index = row - types.size();

    if (! juce::isPositiveAndBelow (index, failed.size()))
        return {};

    if (columnId == nameColumn)
        return failed[index];

    // A failed row shows its path under Name and the fixed notice under Description, and nothing
    // elsewhere.
    return columnId == descriptionColumn ? TRANS (failedFileText) : juce::String();
}

void VW_PluginListPanel::TableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto text = getCellText (row, columnId);

    // Empty cells draw nothing.
    if (text.isEmpty())
        return;

    const auto textColour = panel.findColour (juce::ListBox::textColourId);

    // Failed files are drawn in red; in other rows every column but Name is faded 30% towards
    // transparent.
    if (isFailedFileRow (row))
        g.setColour (juce::Colour (0xffff0000));
    else
        g.setColour (columnId == nameColumn ? textColour : textColour.interpolatedWith (juce::Colours::transparentBlack, 0.3f));

    // The font is 70% of the row height, so a 22-pixel row gets 15.4; the text fits on one line
    // and is squeezed to as little as 0.9 of its width.
    g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
    g.drawFittedText (text, 4, 0, width - 6, height, juce::Justification::centredLeft, 1, 0.9f);
}

void VW_PluginListPanel::TableModel::cellClicked (int row, int, const juce::MouseEvent& e)
{
    // Only a popup-menu click on an existing row opens the menu; the deletion check drops the
    // menu's result if the panel is gone.
    if (juce::isPositiveAndBelow (row, getNumRows()) && e.mods.isPopupMenu())
        panel.createMenuForRow (row).showMenuAsync (juce::PopupMenu::Options().withDeletionCheck (panel));
}

void VW_PluginListPanel::TableModel::sortOrderChanged (int columnId, bool ascending)
{
    using Sort = juce::KnownPluginList::SortMethod;

    // The list itself is reordered, so row indices follow the new order; Description and unknown
    // columns leave the order as it is.
    switch (columnId)
    {
        case nameColumn:
            knownPlugins.sort (Sort::sortAlphabetically, ascending);
            break;
        case formatColumn:
            knownPlugins.sort (Sort::sortByFormat, ascending);
            break;
        case categoryColumn:
            knownPlugins.sort (Sort::sortByCategory, ascending);
            break;
        case manufacturerColumn:
            knownPlugins.sort (Sort::sortByManufacturer, ascending);
            break;
        default:
            break;
    }
}

void VW_PluginListPanel::TableModel::deleteKeyPressed (int)
{
    // The row given is ignored; the panel removes every selected row.
    panel.removeSelectedRows();
}
