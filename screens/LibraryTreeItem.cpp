/*
 * Wraps one shared library node as a tree-view item: its children become sub-items the first time
 * it opens, sorted through LibraryView's name comparator, and the row component and drag text are
 * read straight from the node.
 */
#include "screens/LibraryTreeItem.h"

#include "screens/CustomTreeComponent.h"
#include "screens/ItemRows.h"
#include "screens/LibraryView.h"

LibraryTreeItem::LibraryTreeItem (juce::ValueTree node) : tree (std::move (node))
{
}

bool LibraryTreeItem::isPresetType (const juce::Identifier& type)
{
    return type.toString().equalsIgnoreCase ("preset");
}

bool LibraryTreeItem::mightContainSubItems()
{
    // Preset nodes never show an open arrow, even when they hold children.
    return ! isPresetType (tree.getType()) && tree.getNumChildren() > 0;
}

juce::String LibraryTreeItem::uniqueNameOf (const juce::ValueTree& node)
{
    juce::String name (node.getType().toString());

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto key = node.getPropertyName (i);

        // Buying or downloading an item must not close it.
        if (key != ItemRows::ownedKey && key != ItemRows::downloadLinkKey)
            name << node.getProperty (key).toString();
    }

    return name;
}

juce::String LibraryTreeItem::getUniqueName() const
{
    return uniqueNameOf (tree);
}

void LibraryTreeItem::itemOpennessChanged (bool isNowOpen)
{
    // Sub-items are made once: closing keeps them, and a later open with sub-items present adds
    // nothing.
    if (! isNowOpen || getNumSubItems() > 0 || isPresetType (tree.getType()))
        return;

    for (const auto& child : tree)
        addSubItemSorted (LibraryView::compareNodesByName, new LibraryTreeItem (child));
}

std::unique_ptr<juce::Component> LibraryTreeItem::createItemComponent()
{
    return std::make_unique<CustomTreeComponent> (tree);
}

juce::var LibraryTreeItem::getDragSourceDescription()
{
    // Preference: file path, then plug-in identifier, then the node's type name.
    if (tree.hasProperty (ItemRows::pathKey))
        return tree[ItemRows::pathKey].toString();

    if (tree.hasProperty (LibraryView::identStringKey))
        return tree[LibraryView::identStringKey].toString();

    return tree.getType().toString();
}
