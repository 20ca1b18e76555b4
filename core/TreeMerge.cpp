#include "core/TreeMerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace
{
    const juce::Identifier pathKey { "path" }, nameKey { "name" }, idKey { "id" }, packKey { "pack" };
    const juce::Identifier presetType { "Preset" }, assetType { "asset" };
    constexpr juce::uint32 none = 0xffffffff;

    using KeyKind = TreeMerge::KeyKind;

    juce::uint64 mixed (juce::uint64 h)
    {
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebull;
        return h ^ (h >> 31);
    }

    juce::uint64 hashOf (const char* bytes, size_t size) { return (juce::uint64) std::hash<std::string_view>() ({ bytes, size }); }

    juce::uint64 hashOf (const juce::String& text) { return hashOf (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    // Names are pooled: one name is one address for as long as anything holds it, as the trees
    // merged and the stored ones do.
    const void* addressOf (const juce::Identifier& name) { return name.getCharPointer().getAddress(); }

    juce::uint64 hashOf (const juce::Identifier& name) { return mixed ((juce::uint64) reinterpret_cast<std::uintptr_t> (addressOf (name))); }

    /** A double's bits, every NaN's alike: a number as the file holds it. */
    juce::uint64 bitsOf (double number)
    {
        if (std::isnan (number))
            return 0x7ff8000000000000ull;

        juce::uint64 bits;
        std::memcpy (&bits, &number, sizeof bits);
        return bits;
    }

    juce::uint64 hashOf (const juce::var& value)
    {
        // By type first: values of two types are never one (sameValue).
        const auto tagged = [] (int tag, juce::uint64 h) { return mixed (h + (juce::uint64) tag); };

        if (value.isString())
            return tagged (1, hashOf (value.toString()));

        if (value.isInt())
            return tagged (2, (juce::uint64) (int) value);

        if (value.isInt64())
            return tagged (3, (juce::uint64) (juce::int64) value);

        if (value.isBool())
            return tagged (4, (bool) value ? 1 : 0);

        if (value.isDouble())
            return tagged (5, bitsOf ((double) value));

        if (const auto* bytes = value.getBinaryData())
            return tagged (6, hashOf (static_cast<const char*> (bytes->getData()), bytes->getSize()));

        if (const auto* elements = value.getArray())
        {
            auto h = tagged (7, (juce::uint64) elements->size());

            for (const auto& element : *elements)
                h = mixed (h * 31 + hashOf (element));

            return h;
        }

        // Objects and methods are never written to a file, and void is void: by type alone.
        const auto typeTag = value.isObject() ? 8 : (value.isMethod() ? 9 : (value.isUndefined() ? 10 : 11));
        return tagged (typeTag, 0);
    }

    /** A property as the merge compares it: its name and value. */
    juce::uint64 propertyFeature (const juce::Identifier& name, const juce::var& value) { return mixed (hashOf (name) ^ hashOf (value)); }

    /** Texts of valid UTF-8 (all JUCE makes) in the order of their characters. */
    int compareTexts (const juce::String& a, const juce::String& b)
    {
        return a.getCharPointer() == b.getCharPointer() ? 0 : std::strcmp (a.toRawUTF8(), b.toRawUTF8());
    }

    struct Key
    {
        KeyKind kind = KeyKind::none;
        juce::String text;
    };

    /** A preset's pack and name in one text that no other pack and name give. */
    juce::String packAndNameOf (const juce::ValueTree& preset)
    {
        const auto pack = TreeMerge::textOf (preset[packKey]);
        const auto packPart = preset.hasProperty (packKey) ? juce::String (pack.length()) + ":" + pack : juce::String ("-");
        return packPart + "/" + TreeMerge::textOf (preset[nameKey]);
    }

    Key keyOf (const juce::ValueTree& tree)
    {
        const auto type = tree.getType();

        if (type == presetType && tree.hasProperty (nameKey))
            return { KeyKind::packAndName, packAndNameOf (tree) };

        if (type == assetType && tree.hasProperty (idKey))
            return { KeyKind::id, TreeMerge::textOf (tree[idKey]) };

        for (const auto& [property, kind] : { std::pair (pathKey, KeyKind::path), std::pair (nameKey, KeyKind::name), std::pair (idKey, KeyKind::id) })
            if (const auto* value = tree.getPropertyPointer (property))
                return { kind, TreeMerge::textOf (*value) };

        return {};
    }

    juce::uint64 hashOf (const juce::Identifier& type, const Key& key)
    {
        return mixed (hashOf (key.text) ^ hashOf (type) ^ (juce::uint64) key.kind);
    }

    /** A hash of a tree's type, properties (in any order) and children (in order). */
    juce::uint64 contentsOf (const juce::ValueTree& tree)
    {
        juce::uint64 properties = 0;

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            properties += propertyFeature (name, *tree.getPropertyPointer (name));
        }

        auto hash = mixed (hashOf (tree.getType()) ^ properties);

        for (const auto& child : tree)
            hash = mixed (hash * 31 + contentsOf (child));

        return hash;
    }

    /** Whether two values are one as the file holds them, as hashOf takes them: of one type and
        contents, a double by its bits and every NaN alike. The framework's comparison takes two
        infinities or two NaNs apart, and doubles nearer than its epsilon as one. */
    bool sameValue (const juce::var& a, const juce::var& b)
    {
        if (const auto* x = a.getArray(), *y = b.getArray(); x != nullptr && y != nullptr)
            return x->size() == y->size() && std::equal (x->begin(), x->end(), y->begin(), sameValue);

        if (a.isDouble() && b.isDouble())
            return bitsOf ((double) a) == bitsOf ((double) b);

        return a.equalsWithSameType (b);
    }

    /** Sets a value that sameValue takes apart from the tree's. The framework compares the two
        first, loosely: doubles nearer than its epsilon are one to it, and so are lists whose
        elements are one as text, for which it writes a double as text, a NaN too (which it
        cannot). Where it could compare so, the old value goes first. */
    void setValue (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value)
    {
        if (const auto* old = tree.getPropertyPointer (name);
            old != nullptr && old->hasSameTypeAs (value) && (value.isArray() || (value.isDouble() && old->equalsWithSameType (value))))
            tree.setProperty (name, {}, nullptr);

        tree.setProperty (name, value, nullptr);
    }

    bool haveSameProperties (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        if (a.getNumProperties() != b.getNumProperties())
            return false;

        for (int i = 0; i < a.getNumProperties(); ++i)
        {
            const auto name = a.getPropertyName (i);
            const auto* other = b.getPropertyPointer (name);

            if (other == nullptr || ! sameValue (*other, *a.getPropertyPointer (name)))
                return false;
        }

        return true;
    }

    /** Equal type, properties (in any order) and children (in order). */
    bool areEqual (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        if (a.getType() != b.getType() || a.getNumChildren() != b.getNumChildren() || ! haveSameProperties (a, b))
            return false;

        for (int i = 0; i < a.getNumChildren(); ++i)
            if (! areEqual (a.getChild (i), b.getChild (i)))
                return false;

        return true;
    }

    /** Places 0 to n - 1, each taken once at most, and the first one not taken from a place on,
        found at once however many are taken: each taken place is passed over once after. */
    class FreePlaces
    {
    public:
        explicit FreePlaces (size_t n) : next (n + 1) { std::iota (next.begin(), next.end(), (size_t) 0); }

        /** n when all from there on are taken. */
        size_t firstFrom (size_t place)
        {
            auto found = place;

            while (next[found] != found)
                found = next[found];

            while (next[place] != found)
                place = std::exchange (next[place], found);

            return found;
        }

        void take (size_t place) { next[place] = place + 1; }

    private:
        std::vector<size_t> next;
    };

    /** Pairs the a's and b's of equal contents, each once, in their order: for each b, the index of
        its a, or -1. Each b taken is passed over at once after, so that many equal trees cost no
        more than their number. */
    std::vector<int> pairEqual (const std::vector<juce::uint64>& hashesA, const std::vector<juce::uint64>& hashesB,
                                const std::function<bool (size_t, size_t)>& equal)
    {
        std::vector<int> aOfB (hashesB.size(), -1);
        std::vector<size_t> byHash (hashesB.size());
        std::iota (byHash.begin(), byHash.end(), (size_t) 0);
        std::stable_sort (byHash.begin(), byHash.end(), [&] (size_t x, size_t y) { return hashesB[x] < hashesB[y]; });
        FreePlaces untaken (byHash.size());

        for (size_t a = 0; a < hashesA.size(); ++a)
        {
            const auto first = (size_t) (std::lower_bound (byHash.begin(), byHash.end(), hashesA[a], [&] (size_t b, juce::uint64 h) { return hashesB[b] < h; })
                                         - byHash.begin());

            for (auto place = untaken.firstFrom (first); place < byHash.size() && hashesB[byHash[place]] == hashesA[a]; place = untaken.firstFrom (place + 1))
                if (equal (a, byHash[place]))
                {
                    aOfB[byHash[place]] = (int) a;
                    untaken.take (place);
                    break;
                }
        }

        return aOfB;
    }
} // namespace

/** A key as the merge compares it: a hash to order by, and what the key is. */
struct TreeMerge::KeyView
{
    juce::uint64 hash;
    const void* type;
    KeyKind kind;
    const juce::String* text;

    /** Orders keys by hash, then by what they are, so that the trees of one key lie together
        whatever their hashes share. */
    static int compare (const KeyView& a, const KeyView& b)
    {
        if (a.hash != b.hash)
            return a.hash < b.hash ? -1 : 1;

        if (a.type != b.type)
            return std::less<const void*>() (a.type, b.type) ? -1 : 1;

        if (a.kind != b.kind)
            return a.kind < b.kind ? -1 : 1;

        return compareTexts (*a.text, *b.text);
    }
};

/** A child of a tree being merged, with its key. */
struct TreeMerge::Child
{
    juce::uint64 hash;
    const void* type;
    KeyKind kind;
    juce::String text;
    int index;

    KeyView key() const { return { hash, type, kind, &text }; }

    static std::vector<Child> of (const juce::ValueTree& holder, const Filter* wanted)
    {
        std::vector<Child> children;
        children.reserve ((size_t) holder.getNumChildren());

        for (int i = 0; i < holder.getNumChildren(); ++i)
        {
            const auto child = holder.getChild (i);
            const auto type = child.getType();

            if (wanted != nullptr && ! (*wanted) (type))
                continue;

            auto key = keyOf (child);
            children.push_back ({ hashOf (type, key), addressOf (type), key.kind, std::move (key.text), i });
        }

        std::sort (children.begin(), children.end(), [] (const Child& a, const Child& b) {
            const auto order = KeyView::compare (a.key(), b.key());
            return order != 0 ? order < 0 : a.index < b.index;
        });

        return children;
    }
};

TreeMerge::TreeMerge (const juce::ValueTree& stored)
{
    if (! stored.isValid())
        return;

    // Counted first, so that what is kept is allocated once, at its size.
    size_t numTrees = 0, numProperties = 0;

    for (std::vector<juce::ValueTree> pending { stored }; ! pending.empty();)
    {
        const auto tree = pending.back();
        pending.pop_back();
        ++numTrees;
        numProperties += (size_t) tree.getNumProperties();
        pending.insert (pending.end(), tree.begin(), tree.end());
    }

    nodes.reserve (numTrees);
    properties.reserve (numProperties);
    childrenByKey.resize (numTrees);

    // Level by level, so that each tree's children follow one another.
    std::vector<std::pair<juce::uint64, juce::uint32>> byHash;
    std::vector<juce::ValueTree> trees;
    trees.reserve (numTrees);
    trees.push_back (stored);
    keep (stored);

    for (size_t i = 0; i < trees.size(); ++i)
    {
        const auto first = (juce::uint32) nodes.size();
        nodes[i].firstChild = first;
        nodes[i].numChildren = (juce::uint32) trees[i].getNumChildren();

        for (const auto& child : trees[i])
        {
            trees.push_back (child);
            keep (child);
        }

        // By hash in a row of their own, the keys themselves compared only where hashes meet.
        byHash.clear();

        for (auto child = first; child < first + nodes[i].numChildren; ++child)
            byHash.emplace_back (nodes[child].keyHash, child);

        std::stable_sort (byHash.begin(), byHash.end(), [this] (const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : KeyView::compare (keyOfNode (a.second), keyOfNode (b.second)) < 0;
        });

        for (size_t k = 0; k < byHash.size(); ++k)
            childrenByKey[first + k] = byHash[k].second;
    }
}

TreeMerge::KeyView TreeMerge::keyOfNode (juce::uint32 index) const
{
    const auto& node = nodes[index];
    return { node.keyHash, addressOf (node.type), node.keyKind, &node.keyText };
}

void TreeMerge::keep (const juce::ValueTree& tree)
{
    auto key = keyOf (tree);
    Node node;
    node.type = tree.getType();
    node.keyHash = hashOf (node.type, key);
    node.keyKind = key.kind;
    node.keyText = std::move (key.text);
    node.firstProperty = (juce::uint32) properties.size();
    node.numProperties = (juce::uint32) tree.getNumProperties();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        properties.push_back ({ name, *tree.getPropertyPointer (name) });
    }

    nodes.push_back (std::move (node));
}

void TreeMerge::mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs, const Scope& rootScope) const
{
    if (ours.isValid() && theirs.isValid())
        mergeTree (ours, nodes.empty() ? none : 0, theirs, &rootScope);
}

void TreeMerge::mergeTree (juce::ValueTree ours, juce::uint32 stored, const juce::ValueTree& theirs, const Scope* scope) const
{
    // Left as read there (the most of a large library): ours stays as it is.
    if (stored != none && scope == nullptr && isAsStored (theirs, stored))
        return;

    const auto wanted = [] (const Filter& filter) { return filter ? &filter : nullptr; };
    mergeProperties (ours, stored, theirs, scope != nullptr ? wanted (scope->property) : nullptr);
    mergeChildren (ours, stored, theirs, scope != nullptr ? wanted (scope->childType) : nullptr);
}

const juce::var* TreeMerge::storedValue (juce::uint32 stored, const juce::Identifier& name) const
{
    if (stored == none)
        return nullptr;

    const auto& node = nodes[stored];

    for (auto i = node.firstProperty; i < node.firstProperty + node.numProperties; ++i)
        if (properties[i].name == name)
            return &properties[i].value;

    return nullptr;
}

void TreeMerge::mergeProperties (juce::ValueTree ours, juce::uint32 stored, const juce::ValueTree& theirs, const Filter* wanted) const
{
    const auto leftAsRead = [&] (const juce::Identifier& name) {
        const auto *mine = ours.getPropertyPointer (name), *read = storedValue (stored, name);
        return mine == nullptr ? read == nullptr : read != nullptr && sameValue (*mine, *read);
    };

    for (int i = 0; i < theirs.getNumProperties(); ++i)
    {
        const auto name = theirs.getPropertyName (i);
        const auto& value = *theirs.getPropertyPointer (name);

        if (wanted != nullptr && ! (*wanted) (name))
            continue;

        if (const auto* mine = ours.getPropertyPointer (name); mine != nullptr && sameValue (*mine, value))
            continue;

        if (leftAsRead (name))
            setValue (ours, name, value);
    }

    for (int i = ours.getNumProperties(); --i >= 0;)
        if (const auto name = ours.getPropertyName (i); (wanted == nullptr || (*wanted) (name)) && ! theirs.hasProperty (name) && leftAsRead (name))
            ours.removeProperty (name, nullptr);
}

namespace
{
    /** Removes the children at those indices, once. One by one, each removal would move every
        child after it, which for many entries of a large file costs their number squared. */
    void removeChildren (juce::ValueTree holder, std::vector<int> indices)
    {
        if (indices.empty())
            return;

        std::sort (indices.begin(), indices.end());
        std::vector<juce::ValueTree> kept;
        kept.reserve ((size_t) holder.getNumChildren() - indices.size());

        for (int i = 0, next = 0; i < holder.getNumChildren(); ++i)
        {
            if (next < (int) indices.size() && indices[(size_t) next] == i)
                ++next;
            else
                kept.push_back (holder.getChild (i));
        }

        // Taken from the end, so nothing moves; the kept trees go back in their order.
        holder.removeAllChildren (nullptr);

        for (auto& tree : kept)
            holder.appendChild (tree, nullptr);
    }
} // namespace

void TreeMerge::mergeChildren (juce::ValueTree ours, juce::uint32 stored, const juce::ValueTree& theirs, const Filter* wanted) const
{
    const auto ourChildren = Child::of (ours, wanted), theirChildren = Child::of (theirs, wanted);
    std::vector<juce::uint32> storedChildren;

    if (stored != none)
        for (auto i = nodes[stored].firstChild; i < nodes[stored].firstChild + nodes[stored].numChildren; ++i)
            if (wanted == nullptr || (*wanted) (nodes[childrenByKey[i]].type))
                storedChildren.push_back (childrenByKey[i]);

    Changes changes;
    std::vector<const Child*> ourGroup, theirGroup;
    std::vector<juce::uint32> storedGroup;
    size_t o = 0, s = 0, t = 0;

    // The three lists in step, one key at a time.
    while (o < ourChildren.size() || s < storedChildren.size() || t < theirChildren.size())
    {
        std::optional<KeyView> least;

        for (const auto& head : { o < ourChildren.size() ? std::optional (ourChildren[o].key()) : std::nullopt,
                                  s < storedChildren.size() ? std::optional (keyOfNode (storedChildren[s])) : std::nullopt,
                                  t < theirChildren.size() ? std::optional (theirChildren[t].key()) : std::nullopt })
            if (head.has_value() && (! least.has_value() || KeyView::compare (*head, *least) < 0))
                least = head;

        // Copied: the key may be one of the heads taken below.
        const auto key = *least;
        ourGroup.clear();
        storedGroup.clear();
        theirGroup.clear();

        for (; o < ourChildren.size() && KeyView::compare (ourChildren[o].key(), key) == 0; ++o)
            ourGroup.push_back (&ourChildren[o]);

        for (; s < storedChildren.size() && KeyView::compare (keyOfNode (storedChildren[s]), key) == 0; ++s)
            storedGroup.push_back (storedChildren[s]);

        for (; t < theirChildren.size() && KeyView::compare (theirChildren[t].key(), key) == 0; ++t)
            theirGroup.push_back (&theirChildren[t]);

        mergeGroup (ours, ourGroup, storedGroup, theirs, theirGroup, key.kind == KeyKind::none, changes);
    }

    removeChildren (ours, changes.removed);

    std::sort (changes.added.begin(), changes.added.end());

    for (const auto index : changes.added)
        ours.appendChild (theirs.getChild (index).createCopy(), nullptr);
}

namespace
{
    /** What a tree holds, as hashes to compare with another's: each property with its value,
        and each child with its contents. */
    juce::uint64 childFeature (juce::uint64 contents) { return mixed (contents ^ 0x9e3779b97f4a7c15ull); }

    std::vector<juce::uint64> featuresOf (const juce::ValueTree& tree)
    {
        std::vector<juce::uint64> features;
        features.reserve ((size_t) (tree.getNumProperties() + tree.getNumChildren()));

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            features.push_back (propertyFeature (name, *tree.getPropertyPointer (name)));
        }

        for (const auto& child : tree)
            features.push_back (childFeature (contentsOf (child)));

        std::sort (features.begin(), features.end());
        features.erase (std::unique (features.begin(), features.end()), features.end());
        return features;
    }

    // A feature that more stored trees hold tells little of where a tree came from and would cost
    // a look at each of them: such trees are paired in their order, each with one of the next few.
    constexpr size_t maxHoldersOfAFeature = 16, maxLooksInOrder = 8;
} // namespace

/** Which stored trees of a group hold each feature, and how many features each holds and how
    many no other holds (what sets it apart): made once a group, when a side changed a tree. */
struct TreeMerge::Holders
{
    using Holding = std::pair<juce::uint64, size_t>; // a feature, and a stored tree that holds it (its place in the group)
    using Run = std::pair<std::vector<Holding>::const_iterator, std::vector<Holding>::const_iterator>;

    std::vector<Holding> byFeature;
    std::vector<size_t> numFeatures, numOwn;

    Run holdersOf (juce::uint64 feature) const
    {
        const auto first = std::lower_bound (byFeature.begin(), byFeature.end(), std::pair (feature, (size_t) 0));
        return { first, std::upper_bound (first, byFeature.end(), std::pair (feature, std::numeric_limits<size_t>::max())) };
    }

    /** How much of stored tree k a tree of those features (their holders) keeps, of what sets k
        apart and of all it held; none when it keeps less than half of either, so that a tree
        added is never taken for one changed because it holds what most of them hold. */
    std::optional<std::pair<size_t, size_t>> keptOf (const std::vector<Run>& features, size_t k) const
    {
        size_t own = 0, all = 0;

        for (const auto& [first, last] : features)
            if (std::binary_search (first, last, std::pair (first->first, k)))
            {
                ++all;
                own += last - first == 1 ? 1 : 0;
            }

        if (all == 0 || 2 * own < numOwn[k] || 2 * all < numFeatures[k])
            return std::nullopt;

        return std::pair (own, all);
    }
};

/** One side's trees of a group (ours or theirs), each with the stored tree it came from. */
struct TreeMerge::Side
{
    const juce::ValueTree& holder;
    const std::vector<const Child*>& group;

    // For each stored tree of the group: its tree on this side (a place in the group), or -1
    // where this side deleted it, and whether that tree is as stored.
    std::vector<int> partners;
    std::vector<bool> asStored;

    juce::ValueTree treeAt (int place) const { return holder.getChild (group[(size_t) place]->index); }
};

void TreeMerge::mergeGroup (juce::ValueTree ours, const std::vector<const Child*>& ourGroup, const std::vector<juce::uint32>& storedGroup,
                            const juce::ValueTree& theirs, const std::vector<const Child*>& theirGroup, bool keyless, Changes& changes) const
{
    // The common case, a tree of its key at most once on each side, by the rules below.
    if (ourGroup.size() <= 1 && storedGroup.size() <= 1 && theirGroup.size() <= 1)
    {
        auto ourChild = ourGroup.empty() ? juce::ValueTree() : ours.getChild (ourGroup[0]->index);
        const auto stored = storedGroup.empty() ? none : storedGroup[0];

        if (theirGroup.empty())
        {
            if (ourChild.isValid() && stored != none && isAsStored (ourChild, stored))
                changes.removed.push_back (ourGroup[0]->index);
        }
        else if (ourChild.isValid())
        {
            mergeTree (ourChild, stored, theirs.getChild (theirGroup[0]->index), nullptr);
        }
        else if (stored == none)
        {
            changes.added.push_back (theirGroup[0]->index);
        }

        return;
    }

    std::vector<juce::uint64> storedHashes;
    storedHashes.reserve (storedGroup.size());

    for (const auto index : storedGroup)
        storedHashes.push_back (contentsOf (index));

    Holders holders;
    auto mine = pairWithStored (ours, ourGroup, storedGroup, storedHashes, keyless, holders);
    auto other = pairWithStored (theirs, theirGroup, storedGroup, storedHashes, keyless, holders);
    settleCopies (storedGroup, storedHashes, mine, other);
    std::vector<bool> ourPaired (ourGroup.size()), theirPaired (theirGroup.size());

    for (size_t k = 0; k < storedGroup.size(); ++k)
    {
        const auto ourPlace = mine.partners[k], theirPlace = other.partners[k];

        if (theirPlace >= 0)
            theirPaired[(size_t) theirPlace] = true;

        // Deleted here: it stays deleted.
        if (ourPlace < 0)
            continue;

        ourPaired[(size_t) ourPlace] = true;

        if (theirPlace >= 0)
            mergeTree (mine.treeAt (ourPlace), storedGroup[k], other.treeAt (theirPlace), nullptr);
        else if (mine.asStored[k])
            changes.removed.push_back (ourGroup[(size_t) ourPlace]->index);
    }

    // Added on both sides: the same tree is one; so are trees of one key, in their order.
    std::vector<juce::ValueTree> ourAdded, theirAdded;
    std::vector<int> theirAddedIndex;

    for (size_t i = 0; i < ourGroup.size(); ++i)
        if (! ourPaired[i])
            ourAdded.push_back (mine.treeAt ((int) i));

    for (size_t i = 0; i < theirGroup.size(); ++i)
        if (! theirPaired[i])
        {
            theirAdded.push_back (other.treeAt ((int) i));
            theirAddedIndex.push_back (theirGroup[i]->index);
        }

    const auto hashes = [] (const std::vector<juce::ValueTree>& trees) {
        std::vector<juce::uint64> result;

        for (const auto& tree : trees)
            result.push_back (::contentsOf (tree));

        return result;
    };

    auto ourOfTheirs = ourAdded.empty() || theirAdded.empty()
                           ? std::vector<int> (theirAdded.size(), -1)
                           : pairEqual (hashes (ourAdded), hashes (theirAdded), [&] (size_t a, size_t b) { return areEqual (ourAdded[a], theirAdded[b]); });

    std::vector<bool> ourTaken (ourAdded.size());

    for (const auto ourPlace : ourOfTheirs)
        if (ourPlace >= 0)
            ourTaken[(size_t) ourPlace] = true;

    size_t nextOurs = 0;

    for (size_t b = 0; b < theirAdded.size(); ++b)
    {
        if (ourOfTheirs[b] >= 0)
            continue;

        while (nextOurs < ourAdded.size() && ourTaken[nextOurs])
            ++nextOurs;

        if (! keyless && nextOurs < ourAdded.size())
        {
            ourTaken[nextOurs] = true;
            mergeTree (ourAdded[nextOurs], none, theirAdded[b], nullptr);
        }
        else
        {
            changes.added.push_back (theirAddedIndex[b]);
        }
    }
}

TreeMerge::Side TreeMerge::pairWithStored (const juce::ValueTree& holder, const std::vector<const Child*>& group, const std::vector<juce::uint32>& storedGroup,
                                           const std::vector<juce::uint64>& storedHashes, bool keyless, Holders& holders) const
{
    Side side { holder, group, std::vector<int> (storedGroup.size(), -1), std::vector<bool> (storedGroup.size()) };

    if (group.empty() || storedGroup.empty())
        return side;

    // Those as stored first.
    std::vector<juce::uint64> hashes;
    hashes.reserve (group.size());

    for (size_t i = 0; i < group.size(); ++i)
        hashes.push_back (::contentsOf (side.treeAt ((int) i)));

    side.partners = pairEqual (hashes, storedHashes, [&] (size_t a, size_t b) { return isAsStored (side.treeAt ((int) a), storedGroup[b]); });
    std::vector<bool> paired (group.size());

    for (size_t k = 0; k < storedGroup.size(); ++k)
        if (side.partners[k] >= 0)
            paired[(size_t) side.partners[k]] = side.asStored[k] = true;

    // Then each changed tree with the stored one it keeps the most of; one that keeps too little
    // of any was added, and the stored one deleted.
    std::vector<size_t> changed, unpaired;

    for (size_t i = 0; i < group.size(); ++i)
        if (! paired[i])
            changed.push_back (i);

    for (size_t k = 0; k < storedGroup.size(); ++k)
        if (side.partners[k] < 0)
            unpaired.push_back (k);

    if (changed.empty() || unpaired.empty())
        return side;

    if (holders.numFeatures.empty())
        holders = holdersIn (storedGroup);

    std::vector<std::tuple<std::pair<size_t, size_t>, size_t, size_t>> candidates; // kept, the changed tree, the stored one
    std::vector<std::vector<Holders::Run>> changedFeatures (group.size());
    std::vector<size_t> holding;

    for (const auto i : changed)
    {
        holding.clear();

        for (const auto feature : ::featuresOf (side.treeAt ((int) i)))
        {
            const auto run = holders.holdersOf (feature);

            if (run.first == run.second)
                continue;

            changedFeatures[i].push_back (run);

            if (run.second - run.first <= (std::ptrdiff_t) maxHoldersOfAFeature)
                for (auto h = run.first; h != run.second; ++h)
                    if (side.partners[h->second] < 0)
                        holding.push_back (h->second);
        }

        std::sort (holding.begin(), holding.end());
        holding.erase (std::unique (holding.begin(), holding.end()), holding.end());

        for (const auto k : holding)
            if (const auto kept = holders.keptOf (changedFeatures[i], k))
                candidates.emplace_back (*kept, i, k);
    }

    // Most kept first; of as many, in their order.
    std::sort (candidates.begin(), candidates.end(), [] (const auto& a, const auto& b) {
        return std::get<0> (a) != std::get<0> (b) ? std::get<0> (a) > std::get<0> (b) : std::make_pair (std::get<1> (a), std::get<2> (a)) < std::make_pair (std::get<1> (b), std::get<2> (b));
    });

    // Stored trees by their place among the unpaired ones.
    FreePlaces left (unpaired.size());
    std::vector<size_t> placeOf (storedGroup.size());

    for (size_t place = 0; place < unpaired.size(); ++place)
        placeOf[unpaired[place]] = place;

    const auto pair = [&] (size_t i, size_t k) {
        side.partners[k] = (int) i;
        paired[i] = true;
        left.take (placeOf[k]);
    };

    for (const auto& [kept, i, k] : candidates)
        if (! paired[i] && side.partners[k] < 0)
            pair (i, k);

    for (const auto i : changed)
    {
        if (paired[i])
            continue;

        for (size_t place = left.firstFrom (0), looks = 0; place < unpaired.size() && looks < maxLooksInOrder; place = left.firstFrom (place + 1), ++looks)
            if (holders.keptOf (changedFeatures[i], unpaired[place]))
            {
                pair (i, unpaired[place]);
                break;
            }
    }

    // Trees of one key are one: those left pair in their order.
    if (! keyless)
        for (const auto i : changed)
            if (const auto place = left.firstFrom (0); ! paired[i] && place < unpaired.size())
                pair (i, unpaired[place]);

    return side;
}

void TreeMerge::settleCopies (const std::vector<juce::uint32>& storedGroup, const std::vector<juce::uint64>& storedHashes, Side& ours, Side& theirs) const
{
    // Stored trees alike (an entry stored twice), in their order: which of them a side left as
    // read, changed or deleted, nothing tells. A tree compared with a few of its hash at most.
    constexpr size_t maxCompared = 4;
    std::vector<size_t> byHash (storedGroup.size());
    std::iota (byHash.begin(), byHash.end(), (size_t) 0);
    std::stable_sort (byHash.begin(), byHash.end(), [&] (size_t a, size_t b) { return storedHashes[a] < storedHashes[b]; });

    for (size_t first = 0, last = 0; first < byHash.size(); first = last)
    {
        for (last = first + 1; last < byHash.size() && storedHashes[byHash[last]] == storedHashes[byHash[first]];)
            ++last;

        std::vector<std::vector<size_t>> copies;

        for (auto place = first; place < last; ++place)
        {
            const auto k = byHash[place];
            const auto alike = std::find_if (copies.begin(), copies.begin() + (std::ptrdiff_t) std::min (copies.size(), maxCompared),
                                             [&] (const auto& each) { return areCopies (storedGroup[each.front()], storedGroup[k]); });

            if (alike != copies.begin() + (std::ptrdiff_t) std::min (copies.size(), maxCompared))
                alike->push_back (k);
            else
                copies.push_back ({ k });
        }

        for (const auto& each : copies)
            if (each.size() > 1)
                settleCopiesOf (each, ours, theirs);
    }
}

void TreeMerge::settleCopiesOf (const std::vector<size_t>& copies, Side& ours, Side& theirs) const
{
    // What each side did to the copies: trees changed (by place), how many deleted, and the
    // trees left as read.
    struct Fates
    {
        std::vector<int> changed, asStored;
        size_t deleted = 0;
    };

    const auto fatesOn = [&] (const Side& side) {
        Fates fates;

        for (const auto k : copies)
        {
            if (side.partners[k] < 0)
                ++fates.deleted;
            else
                (side.asStored[k] ? fates.asStored : fates.changed).push_back (side.partners[k]);
        }

        return fates;
    };

    auto mine = fatesOn (ours), other = fatesOn (theirs);

    if (mine.asStored.size() == copies.size() || other.asStored.size() == copies.size())
        return;

    // The same change on both sides is one change: a copy deleted on both, or changed alike.
    constexpr int deleted = -1, unset = -2;
    std::vector<int> ourFates (copies.size(), unset), theirFates (copies.size(), unset);
    size_t front = 0, back = copies.size();

    for (const auto both = std::min (mine.deleted, other.deleted); front < both; ++front)
        ourFates[front] = theirFates[front] = deleted;

    mine.deleted -= front;
    other.deleted -= front;

    if (! mine.changed.empty() && ! other.changed.empty())
    {
        const auto hashes = [] (const Side& side, const std::vector<int>& places) {
            std::vector<juce::uint64> result;

            for (const auto place : places)
                result.push_back (::contentsOf (side.treeAt (place)));

            return result;
        };

        const auto ourOfTheirs = pairEqual (hashes (ours, mine.changed), hashes (theirs, other.changed),
                                            [&] (size_t a, size_t b) { return areEqual (ours.treeAt (mine.changed[a]), theirs.treeAt (other.changed[b])); });
        std::vector<int> ourRest, theirRest;
        std::vector<bool> ourTaken (mine.changed.size());

        for (size_t b = 0; b < ourOfTheirs.size(); ++b)
        {
            if (ourOfTheirs[b] < 0)
            {
                theirRest.push_back (other.changed[b]);
                continue;
            }

            ourTaken[(size_t) ourOfTheirs[b]] = true;
            ourFates[front] = mine.changed[(size_t) ourOfTheirs[b]];
            theirFates[front++] = other.changed[b];
        }

        for (size_t a = 0; a < mine.changed.size(); ++a)
            if (! ourTaken[a])
                ourRest.push_back (mine.changed[a]);

        mine.changed = ourRest;
        other.changed = theirRest;
    }

    // Other changes on other copies while there are enough: ours from the front, theirs from
    // the back; the copies left are the ones left as read.
    for (const auto place : mine.changed)
        ourFates[front++] = place;

    for (; mine.deleted > 0; --mine.deleted)
        ourFates[front++] = deleted;

    for (const auto place : other.changed)
        theirFates[--back] = place;

    for (; other.deleted > 0; --other.deleted)
        theirFates[--back] = deleted;

    const auto settle = [&] (Side& side, const std::vector<int>& fates, const std::vector<int>& asStored) {
        auto next = asStored.begin();

        for (size_t c = 0; c < copies.size(); ++c)
        {
            const auto leftAsRead = fates[c] == unset;
            side.partners[copies[c]] = leftAsRead ? *next++ : fates[c];
            side.asStored[copies[c]] = leftAsRead;
        }
    };

    settle (ours, ourFates, mine.asStored);
    settle (theirs, theirFates, other.asStored);
}

bool TreeMerge::isAsStored (const juce::ValueTree& tree, juce::uint32 stored) const
{
    const auto& node = nodes[stored];

    if (tree.getType() != node.type || (juce::uint32) tree.getNumProperties() != node.numProperties || (juce::uint32) tree.getNumChildren() != node.numChildren)
        return false;

    for (auto i = node.firstProperty; i < node.firstProperty + node.numProperties; ++i)
        if (const auto* value = tree.getPropertyPointer (properties[i].name); value == nullptr || ! sameValue (*value, properties[i].value))
            return false;

    for (juce::uint32 k = 0; k < node.numChildren; ++k)
        if (! isAsStored (tree.getChild ((int) k), node.firstChild + k))
            return false;

    return true;
}

juce::uint64 TreeMerge::contentsOf (juce::uint32 stored) const
{
    const auto& node = nodes[stored];
    juce::uint64 sum = 0;

    for (auto i = node.firstProperty; i < node.firstProperty + node.numProperties; ++i)
        sum += propertyFeature (properties[i].name, properties[i].value);

    auto hash = mixed (hashOf (node.type) ^ sum);

    for (juce::uint32 k = 0; k < node.numChildren; ++k)
        hash = mixed (hash * 31 + contentsOf (node.firstChild + k));

    return hash;
}

TreeMerge::Holders TreeMerge::holdersIn (const std::vector<juce::uint32>& storedGroup) const
{
    Holders holders;
    holders.numFeatures.resize (storedGroup.size());
    holders.numOwn.resize (storedGroup.size());
    size_t total = 0;

    for (const auto index : storedGroup)
        total += nodes[index].numProperties + nodes[index].numChildren;

    auto& byFeature = holders.byFeature;
    byFeature.reserve (total);

    for (size_t k = 0; k < storedGroup.size(); ++k)
    {
        const auto& node = nodes[storedGroup[k]];

        for (auto i = node.firstProperty; i < node.firstProperty + node.numProperties; ++i)
            byFeature.emplace_back (propertyFeature (properties[i].name, properties[i].value), k);

        for (juce::uint32 c = 0; c < node.numChildren; ++c)
            byFeature.emplace_back (childFeature (contentsOf (node.firstChild + c)), k);
    }

    std::sort (byFeature.begin(), byFeature.end());
    byFeature.erase (std::unique (byFeature.begin(), byFeature.end()), byFeature.end());

    for (auto run = byFeature.cbegin(); run != byFeature.cend();)
    {
        auto end = run;

        while (end != byFeature.cend() && end->first == run->first)
            ++holders.numFeatures[(end++)->second];

        if (end - run == 1)
            ++holders.numOwn[run->second];

        run = end;
    }

    return holders;
}

bool TreeMerge::areCopies (juce::uint32 a, juce::uint32 b) const
{
    const auto &x = nodes[a], &y = nodes[b];

    if (x.type != y.type || x.numProperties != y.numProperties || x.numChildren != y.numChildren)
        return false;

    for (auto i = x.firstProperty; i < x.firstProperty + x.numProperties; ++i)
        if (const auto* value = storedValue (b, properties[i].name); value == nullptr || ! sameValue (*value, properties[i].value))
            return false;

    for (juce::uint32 k = 0; k < x.numChildren; ++k)
        if (! areCopies (x.firstChild + k, y.firstChild + k))
            return false;

    return true;
}

juce::String TreeMerge::textOf (const juce::var& value)
{
    // The framework makes the text of a double through an int, which a NaN is none of.
    return value.isDouble() && std::isnan ((double) value) ? juce::String ("nan") : value.toString();
}
