#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** What a value-tree file held when this process read it, and the three-way merge into what this
    process would write of what another process (the standalone program and a plug-in in a host,
    on one HOME) wrote to the file since.

    A tree is known among its siblings by its type and what identifies it in its file: a
    "Preset" by its "pack" and "name", an "asset" by its "id", any other by its "path", else its
    "name", else its "id". Trees of one type that hold none of these (a plug-in's presets, a
    settings child, the elements of a list), or one key (a path twice in an older file), are
    paired with the stored ones on each side: first those as stored, then each changed one with
    the stored one it keeps the most of, at least half of what that held and of what set it apart
    from the others; one that keeps less of any is new, and the stored one deleted, but trees of
    one key pair in their order. The one such tree of its type on each side is one tree. Of
    stored trees alike nothing tells which one a side changed or deleted: the same change on both
    sides is one change, and other changes fall on other copies while there are enough.

    The merge, from the root down, into ours, ends where the other process's changes made first
    and this one's after them end:
    - a property the other process changed, added or removed takes its change where this one
      left it as read; one changed on both sides keeps ours;
    - a tree the other process added is added, after ours, in its order; the same tree added on
      both sides is merged as one, and so are trees of one key;
    - a tree deleted here stays deleted; one the other process deleted goes, unless it changed
      here;
    - a tree both kept is merged by the same rules, its children likewise.
    Values are one as the file holds them: of one type and contents, a double by its bits and
    every NaN alike, a list element by element.

    Only what tells these apart is kept: each stored tree's type, key and properties, whose texts
    share their storage with the tree read (the library moves that tree's entries into its
    categories rather than copying them). Keys are equal by their text; a hash only orders them,
    so keys of one hash cost a comparison of their texts and no more.

    Made on the thread that reads the file; used, read only, by the one that writes it after
    that.
*/
class TreeMerge
{
public:
    TreeMerge() = default;

    /** Notes the tree read from the file (invalid: nothing was stored). */
    explicit TreeMerge (const juce::ValueTree& stored);

    /** Which of the root's properties and children (by type) a merge takes in; nothing: all. */
    struct Scope
    {
        std::function<bool (const juce::Identifier&)> property, childType;
    };

    /** Brings into ours what was written to the file since it was read; theirs is the file's
        tree now. Trees others hold below ours stay the same objects. */
    void mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs, const Scope& rootScope = {}) const;

    /** The text keys are compared by: the framework's text of the value, and "nan" for a number
        that is not one, which the framework cannot write. */
    static juce::String textOf (const juce::var& value);

    /** What a tree is known by among its siblings. */
    enum class KeyKind : juce::uint8
    {
        none,
        path,
        name,
        id,
        packAndName
    };

private:
    struct Node
    {
        juce::Identifier type;
        juce::String keyText;
        juce::uint64 keyHash = 0;
        juce::uint32 firstProperty = 0, numProperties = 0, firstChild = 0, numChildren = 0;
        KeyKind keyKind = KeyKind::none;
    };

    struct Property
    {
        juce::Identifier name;
        juce::var value;
    };

    struct Child;
    using Filter = std::function<bool (const juce::Identifier&)>;

    /** What a merge of one tree's children does once all are paired. */
    struct Changes
    {
        std::vector<int> removed; // ours, by index
        std::vector<int> added;   // theirs, by index
    };

    void keep (const juce::ValueTree& tree);
    void mergeTree (juce::ValueTree ours, juce::uint32 stored, const juce::ValueTree& theirs, const Scope* scope) const;
    void mergeProperties (juce::ValueTree ours, juce::uint32 stored, const juce::ValueTree& theirs, const Filter* wanted) const;
    void mergeChildren (juce::ValueTree ours, juce::uint32 stored, const juce::ValueTree& theirs, const Filter* wanted) const;
    const juce::var* storedValue (juce::uint32 stored, const juce::Identifier& name) const;
    bool isAsStored (const juce::ValueTree& tree, juce::uint32 stored) const;
    juce::uint64 contentsOf (juce::uint32 stored) const;
    void mergeGroup (juce::ValueTree ours, const std::vector<const Child*>& ourGroup, const std::vector<juce::uint32>& storedGroup,
                     const juce::ValueTree& theirs, const std::vector<const Child*>& theirGroup, bool keyless, Changes& changes) const;
    struct Side;
    struct Holders;
    Side pairWithStored (const juce::ValueTree& holder, const std::vector<const Child*>& group, const std::vector<juce::uint32>& storedGroup,
                         const std::vector<juce::uint64>& storedHashes, bool keyless, Holders& holders) const;
    Holders holdersIn (const std::vector<juce::uint32>& storedGroup) const;
    void settleCopies (const std::vector<juce::uint32>& storedGroup, const std::vector<juce::uint64>& storedHashes, Side& ours, Side& theirs) const;
    void settleCopiesOf (const std::vector<size_t>& copies, Side& ours, Side& theirs) const;
    bool areCopies (juce::uint32 a, juce::uint32 b) const;
    struct KeyView;
    KeyView keyOfNode (juce::uint32 index) const;

    // nodes[0] is the stored root (none when nothing was stored); each tree's children follow
    // one another in their order, and childrenByKey holds, at the same places, their indices
    // ordered by key.
    std::vector<Node> nodes;
    std::vector<juce::uint32> childrenByKey;
    std::vector<Property> properties;
};
