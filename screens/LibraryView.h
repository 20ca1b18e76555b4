#pragma once

#include "core/MySharedData.h"
#include "core/ProcessorLifetime.h"
#include "screens/CustomTree.h"
#include "screens/LibraryTreeItem.h"
#include "ui/ColorShiftingComponent.h"

class InternalPlugin;
class LibraryManager;

/** The library panel of the search screen: a tree of the processor's presets by pack, the
    library's samples and tracks by artist, and the known effect plug-ins. The tree is made anew
    from deep copies on every change message of the library manager and on refresh, keeping which
    items were open and selected and how far it was scrolled; filter shows a copy of the nodes
    whose values hold a text.

    Message thread only: construction, the library manager's change messages (delivered there),
    the search screen's calls and the tree's callbacks. Nothing is locked. A processor that has
    gone is reached no more: the view then has none.
*/
class LibraryView : public ColorShiftingComponent,
                    public juce::DragAndDropContainer,
                    public juce::ChangeListener,
                    public juce::KeyListener
{
public:
    explicit LibraryView (InternalPlugin* processorToUse);
    ~LibraryView() override;

    /** Keeps the current openness state and rebuilds the tree. */
    void refresh();

    /** The full tree for an empty text, else the nodes whose values hold the text. */
    void filter (const juce::String& text);

    /** Calls with the processor, which stays whole until the call returns; false, calling
        nothing, without one or once it has gone. Message thread. */
    bool withProcessor (const std::function<void (InternalPlugin&)>& call) const;

    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override {}
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override {}
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    using juce::KeyListener::keyStateChanged;

    /** Orders sibling items by their node's "name", in natural order ignoring case; a missing
        name counts as empty and sorts first. */
    struct NodeNameComparator
    {
        int compareElements (juce::TreeViewItem* first, juce::TreeViewItem* second) const;
    };

    static inline NodeNameComparator compareNodesByName;

    /** What the full tree is made from: the processor's presets and packs (withPresets: there is
        a processor), the library's samples and tracks (withLibrary: there is a library), the
        known plug-ins. */
    struct FolderSources
    {
        bool withPresets = false;
        juce::ValueTree presets, packs;
        bool withLibrary = false;
        juce::ValueTree samples, tracks;
        juce::Array<juce::PluginDescription> plugins;
    };

    /** The top-level folder nodes, in the order they are inserted: "Presets", "Samples" and
        "Tracks" when they have a source, "Effects" when an effect is known. Every entry below
        them is a deep copy. */
    static juce::Array<juce::ValueTree> buildFolders (const FolderSources& sources);

    /** An effect node's plug-in, by the plug-in description's identifier string. */
    static inline const juce::Identifier identStringKey { "identString" };

    /** The nodes below node whose values hold the text, copied into result. */
    static void filterBranch (const juce::ValueTree& node, const juce::String& text, juce::ValueTree& result);

    /** Appends a copy of the node to result when one of its values holds the text. */
    static void filterTree (const juce::String& text, const juce::ValueTree& node, juce::ValueTree& result);

    juce::TreeView& getTree() noexcept { return *tree; }
    juce::TreeViewItem* getShownRoot() const noexcept { return tree->getRootItem(); }

private:
    void rebuildTree();
    FolderSources collectSources() const;
    void showRoot (LibraryTreeItem& root);

    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<LibraryTreeItem> rootItem;
    std::unique_ptr<LibraryTreeItem> filterRootItem;
    std::unique_ptr<CustomTree> tree;
    std::unique_ptr<juce::XmlElement> savedOpenness;
    LibraryManager* libraryManager = nullptr;
    InternalPlugin* processor = nullptr;
    const ProcessorLifetime processorLifetime;
    bool isBuilding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryView)
};
