#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One node of the library tree. It shows one value-tree node through a CustomTreeComponent
    row, makes its sub-items (sorted by name) the first time it opens and keeps them, and offers
    the node's file path or plug-in identifier to a drag. Nothing can be dropped on it.

    Message thread only, like the tree view that owns it.
*/
class LibraryTreeItem : public juce::TreeViewItem
{
public:
    explicit LibraryTreeItem (juce::ValueTree node);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override { return -1; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem (juce::Graphics&, int, int) override {}
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void filesDropped (const juce::StringArray&, int) override {}
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    /** The node this item shows (shared, not a copy). */
    juce::ValueTree tree;

    /** The unique name of a node: its type followed by the text of every property value, in
        order, except "owned" and "download_link". */
    static juce::String uniqueNameOf (const juce::ValueTree& node);

    /** Whether a type is the preset type, ignoring case: such items never open. */
    static bool isPresetType (const juce::Identifier& type);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryTreeItem)
};
