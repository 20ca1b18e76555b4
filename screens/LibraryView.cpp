/*
 * Builds the library tree view from the processor's packs and presets, the library manager's
 * samples and tracks, and the known effect plug-ins, each gathered into a folder node under a
 * hidden root. rebuildTree collects those sources, builds fresh folders from copies of their
 * entries, hangs them under a new root item and reapplies the openness state that refresh saved.
 * filter swaps in a second root holding only the branches with matching nodes, and an empty text
 * swaps the full root back.
 */
#include "screens/LibraryView.h"

#include "core/InternalPlugin.h"
#include "library/LibraryManager.h"
#include "screens/ItemRows.h"
#include "ui/StyleSheet.h"

#include <unordered_map>

namespace
{
    const juce::Identifier presetsFolderType { "Presets" };
    const juce::Identifier packType { "pack" };
    // Collects presets that name no pack, or a pack that matches no pack node.
    const juce::Identifier noPackType { "No Pack" };
    const juce::Identifier samplesType { "Samples" };
    const juce::Identifier tracksType { "Tracks" };
    const juce::Identifier artistType { "Artist" };
    const juce::Identifier effectsType { "Effects" };
    const juce::Identifier effectType { "effect" };
    const juce::Identifier libraryType { "library" };
    const juce::Identifier searchType { "search" };

    constexpr int indentSize = 12;

    /** Finds the first child of a parent whose property equals a value, as
        juce::ValueTree::getChildWithProperty does, without walking every child for every lookup:
        children whose value is text are indexed by that text (a text value equals any value of
        the same text), the few others are compared one by one. Children are only appended. */
    class FirstChildWithValue
    {
    public:
        explicit FirstChildWithValue (juce::Identifier keyToUse) : key (std::move (keyToUse)) {}

        void add (const juce::ValueTree& child, int index)
        {
            const auto& value = child[key];

            // emplace leaves an existing entry alone, so the map keeps the first child of each
            // text, not the last.
            if (value.isString())
                byText.emplace (value.toString(), index);
            else
                others.add ({ value, index });
        }

        /** The index of the first child whose value equals value, or -1. */
        int find (const juce::var& value) const
        {
            // -1 means no text child matched, so every non-text child must be tried.
            auto best = -1;

            if (const auto found = byText.find (value.toString()); found != byText.end())
                best = found->second;

            for (const auto& [otherValue, index] : others)
            {
                // others holds rising indices, so once past the text match no earlier child is
                // left to beat it.
                if (best >= 0 && index > best)
                    break;

                if (otherValue == value)
                    return index;
            }

            return best;
        }

    private:
        juce::Identifier key;
        std::unordered_map<juce::String, int> byText; // the first child of each text
        juce::Array<std::pair<juce::var, int>> others;
    };

    juce::ValueTree presetsFolderFor (const juce::ValueTree& presets, const juce::ValueTree& packs)
    {
        juce::ValueTree folder (presetsFolderType);
        FirstChildWithValue packsByName (ItemRows::nameKey);

        for (const auto& pack : packs)
        {
            juce::ValueTree node (packType);
            node.copyPropertiesFrom (pack, nullptr);
            packsByName.add (node, folder.getNumChildren());
            folder.appendChild (node, nullptr);
        }

        juce::ValueTree noPack (noPackType);
        packsByName.add (noPack, folder.getNumChildren());
        folder.appendChild (noPack, nullptr);

        for (const auto& preset : presets)
        {
            auto target = noPack;

            // A preset without a pack property, or whose pack matches no pack node, stays under No
            // Pack; each goes in as a deep copy, leaving the source presets untouched.
            if (preset.hasProperty (ItemRows::packKey))
                if (const auto index = packsByName.find (preset[ItemRows::packKey]); index >= 0)
                    target = folder.getChild (index);

            target.appendChild (preset.createCopy(), nullptr);
        }

        return folder;
    }

    // Groups entries by artist: the first entry of an artist appends a new Artist group and later
    // ones join it. Entries by A, B, A give group A with two entries, then B with one.
    juce::ValueTree artistFolderFor (const juce::Identifier& folderType, const juce::ValueTree& category)
    {
        juce::ValueTree folder (folderType);
        FirstChildWithValue groupsByArtist (ItemRows::artistKey);

        for (const auto& entry : category)
        {
            const auto& artist = entry[ItemRows::artistKey];
            auto index = groupsByArtist.find (artist);

            if (index < 0)
            {
                juce::ValueTree group (artistType);
                group.setProperty (ItemRows::artistKey, artist, nullptr);
                index = folder.getNumChildren();
                groupsByArtist.add (group, index);
                folder.appendChild (group, nullptr);
            }

            folder.getChild (index).appendChild (entry.createCopy(), nullptr);
        }

        return folder;
    }

    juce::ValueTree effectsFolderFor (const juce::Array<juce::PluginDescription>& plugins)
    {
        juce::ValueTree folder (effectsType);

        // Newest first: the list's last effect stands at the top.
        for (int i = plugins.size(); --i >= 0;)
        {
            const auto& plugin = plugins.getReference (i);

            if (plugin.isInstrument)
                continue;

            juce::ValueTree node (effectType);
            node.setProperty (ItemRows::nameKey, plugin.name, nullptr);
            // This identifier is what a dragged effect row hands over.
            node.setProperty (LibraryView::identStringKey, plugin.createIdentifierString(), nullptr);
            folder.appendChild (node, nullptr);
        }

        return folder;
    }
    /** Runs the tree view's pending layouts now. The view lays itself out asynchronously, and a
        layout still pending from the new root would run after the restored state's one and drop
        the scroll position it carries. */
    void layOutNow (juce::TreeView& view)
    {
        // The viewport's content, then the viewport itself, runs its pending update now if it is
        // an AsyncUpdater; when a cast fails, that step is skipped.
        if (auto* content = dynamic_cast<juce::AsyncUpdater*> (view.getViewport()->getViewedComponent()))
            content->handleUpdateNowIfNeeded();

        if (auto* viewport = dynamic_cast<juce::AsyncUpdater*> (view.getViewport()))
            viewport->handleUpdateNowIfNeeded();
    }
} // namespace

//==============================================================================
int LibraryView::NodeNameComparator::compareElements (juce::TreeViewItem* first, juce::TreeViewItem* second) const
{
    // Items that are not LibraryTreeItems compare as an empty name; compareNatural ignores case
    // here and orders digits by value, so "Pack 2" precedes "Pack 10".
    const auto nameOf = [] (juce::TreeViewItem* item) {
        auto* libraryItem = dynamic_cast<LibraryTreeItem*> (item);
        return libraryItem != nullptr ? libraryItem->tree[ItemRows::nameKey].toString() : juce::String();
    };

    return nameOf (first).compareNatural (nameOf (second), false);
}

//==============================================================================
LibraryView::LibraryView (InternalPlugin* processorToUse)
    : processor (processorToUse),
      processorLifetime (processorToUse != nullptr ? processorToUse->getLifetime() : ProcessorLifetime())
{
    tree = std::make_unique<CustomTree>();
    addAndMakeVisible (*tree);
    tree->setIndentSize (indentSize);

    setOpaque (true);
    setName ("Lib Tree View");

    // Every row and row button's enter and exit reaches the base, which repaints the view.
    addMouseListener (this, true);

    libraryManager = &sharedData->getLibraryManager();
    libraryManager->addChangeListener (this);

    rebuildTree();
}

LibraryView::~LibraryView()
{
    if (libraryManager != nullptr)
        libraryManager->removeChangeListener (this);

    removeMouseListener (this);
    // The root is detached before the member items are destroyed, so the view never keeps a
    // pointer to a deleted item.
    tree->setRootItem (nullptr);
}

juce::Array<juce::ValueTree> LibraryView::buildFolders (const FolderSources& sources)
{
    juce::Array<juce::ValueTree> folders;

    // Presets appear only with a processor, Samples and Tracks only with a library manager, and
    // Effects only when at least one non-instrument plug-in is known.
    if (sources.withPresets)
        folders.add (presetsFolderFor (sources.presets, sources.packs));

    if (sources.withLibrary)
    {
        folders.add (artistFolderFor (samplesType, sources.samples));
        folders.add (artistFolderFor (tracksType, sources.tracks));
    }

    if (auto effects = effectsFolderFor (sources.plugins); effects.getNumChildren() > 0)
        folders.add (effects);

    return folders;
}

bool LibraryView::withProcessor (const std::function<void (InternalPlugin&)>& call) const
{
    const auto use = processorLifetime.use();

    // The call runs only while use grants access and a processor is set; false tells the caller
    // nothing ran.
    if (! use || processor == nullptr)
        return false;

    call (*processor);
    return true;
}

LibraryView::FolderSources LibraryView::collectSources() const
{
    FolderSources sources;

    if (const auto use = processorLifetime.use(); use && processor != nullptr)
    {
        sources.withPresets = true;
        sources.packs = processor->getPacks();

        // Presets are looked up by the processor's name, so only while the processor may be used.
        if (libraryManager != nullptr)
            sources.presets = libraryManager->getPresetsFor (processor->getName());
    }

    if (libraryManager != nullptr)
    {
        sources.withLibrary = true;
        // These trees are shared with the manager; the folder builders copy each entry, so the
        // view's nodes stay separate from them.
        sources.samples = libraryManager->samplesTree;
        sources.tracks = libraryManager->tracksTree;
    }

    sources.plugins = sharedData->getKnownPlugins().getTypes();
    return sources;
}

void LibraryView::showRoot (LibraryTreeItem& root)
{
    tree->setRootItem (&root);
    tree->setRootItemVisible (false);
    tree->setMultiSelectEnabled (false);
}

void LibraryView::rebuildTree()
{
    // A rebuild requested while one is running is dropped, not queued.
    if (isBuilding)
        return;

    const juce::ScopedValueSetter<bool> building (isBuilding, true);

    // Detached first, since the item the view holds is deleted when rootItem is replaced.
    tree->setRootItem (nullptr);
    rootItem = std::make_unique<LibraryTreeItem> (juce::ValueTree (libraryType));
    showRoot (*rootItem);

    for (const auto& folder : buildFolders (collectSources()))
        rootItem->addSubItemSorted (compareNodesByName, new LibraryTreeItem (folder));

    // Nothing is saved before the first refresh, so the build from the constructor restores
    // nothing.
    if (savedOpenness != nullptr)
    {
        layOutNow (*tree);
        tree->restoreOpennessState (*savedOpenness, true);
        layOutNow (*tree);
    }

    resized();
}

void LibraryView::refresh()
{
    // With true, the saved state carries the scroll position too; items are matched on their
    // unique names, so a rebuild reopens the same nodes.
    savedOpenness = tree->getRootItem() != nullptr ? tree->getOpennessState (true) : nullptr;
    rebuildTree();
}

//==============================================================================
void LibraryView::filter (const juce::String& text)
{
    // An empty text shows the full tree again; the last filter root stays alive until the next
    // search replaces it.
    if (text.isEmpty())
    {
        showRoot (*rootItem);
        tree->setDefaultOpenness (false);
        return;
    }

    // The view lets go of its root first, since that root may be the filter root about to be
    // replaced.
    tree->setRootItem (nullptr);
    filterRootItem = std::make_unique<LibraryTreeItem> (juce::ValueTree (searchType));

    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
    {
        const auto& node = static_cast<LibraryTreeItem*> (rootItem->getSubItem (i))->tree;
        juce::ValueTree found (node.getType());
        // filterBranch appends at most one child to found: the folder cut down to its matching
        // nodes, or the whole folder when only its own properties match.
        filterBranch (node, text, found);

        if (found.getNumChildren() > 0)
            filterRootItem->addSubItemSorted (compareNodesByName, new LibraryTreeItem (found.getChild (0)));
    }

    showRoot (*filterRootItem);
    tree->setDefaultOpenness (false);

    for (int i = 0; i < filterRootItem->getNumSubItems(); ++i)
        filterRootItem->getSubItem (i)->setOpen (true);
}

void LibraryView::filterBranch (const juce::ValueTree& node, const juce::String& text, juce::ValueTree& result)
{
    // A leaf is kept, as a copy, when one of its property texts contains the search text.
    if (node.getNumChildren() == 0)
    {
        filterTree (text, node, result);
        return;
    }

    juce::ValueTree branch (node.getType());

    for (const auto& child : node)
        filterBranch (child, text, branch);

    // No child matched, so the node goes in whole, children included, when one of its own
    // properties matches: a pack named "Drums" searched for "drum" keeps all its presets even if
    // none matches.
    if (branch.getNumChildren() == 0)
    {
        filterTree (text, node, result);
        return;
    }

    // The branch is new and nobody else holds it, so it goes in as it is.
    branch.copyPropertiesFrom (node, nullptr);
    result.appendChild (branch, nullptr);
}

void LibraryView::filterTree (const juce::String& text, const juce::ValueTree& node, juce::ValueTree& result)
{
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        // Only property values are searched, never the node's type; the first match appends one
        // deep copy and stops, so a node is added once however many properties match.
        if (node.getProperty (node.getPropertyName (i)).toString().containsIgnoreCase (text))
        {
            result.appendChild (node.createCopy(), nullptr);
            return;
        }
    }
}

//==============================================================================
void LibraryView::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void LibraryView::resized()
{
    tree->setBounds (4, 4, getWidth() - 8, getHeight() - 8);
}
