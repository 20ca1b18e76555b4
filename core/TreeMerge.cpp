#include "core/TreeMerge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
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

    juce::uint64 hashOf (const juce::var& value)
    {
        // By type first: values of two types are never equal (equalsWithSameType).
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
            return tagged (5, (juce::uint64) std::hash<double>() ((double) value));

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
        const auto pack = preset[packKey].toString();
        const auto packPart = preset.hasProperty (packKey) ? juce::String (pack.length()) + ":" + pack : juce::String ("-");
        return packPart + "/" + preset[nameKey].toString();
    }

    Key keyOf (const juce::ValueTree& tree)
    {
        const auto type = tree.getType();

        if (type == presetType && tree.hasProperty (nameKey))
            return { KeyKind::packAndName, packAndNameOf (tree) };

        if (type == assetType && tree.hasProperty (idKey))
            return { KeyKind::id, tree[idKey].toString() };

        for (const auto& [property, kind] : { std::pair (pathKey, KeyKind::path), std::pair (nameKey, KeyKind::name), std::pair (idKey, KeyKind::id) })
            if (const auto* value = tree.getPropertyPointer (property))
                return { kind, value->toString() };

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
            properties += mixed (hashOf (name) ^ hashOf (*tree.getPropertyPointer (name)));
        }

        auto hash = mixed (hashOf (tree.getType()) ^ properties);

        for (const auto& child : tree)
            hash = mixed (hash * 31 + contentsOf (child));

        return hash;
    }

    /** Whether two values are one, as hashOf takes them: also two doubles that are both NaN (a
        file may hold one), which the framework's comparison never finds equal. */
    bool sameValue (const juce::var& a, const juce::var& b)
    {
        if (const auto *x = a.getArray(), *y = b.getArray(); x != nullptr && y != nullptr)
            return x->size() == y->size() && std::equal (x->begin(), x->end(), y->begin(), sameValue);

        if (a.isDouble() && b.isDouble() && std::isnan ((double) a) && std::isnan ((double) b))
            return true;

        return a.equalsWithSameType (b);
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

    /** The first index below count that passes the test, else 0. */
    template <typename Test>
    size_t firstWhere (size_t count, Test&& test)
    {
        for (size_t i = 0; i < count; ++i)
            if (test (i))
                return i;

        return 0;
    }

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

        // For each place in byHash, the first place from there on whose b is not taken.
        std::vector<size_t> untaken (byHash.size() + 1);
        std::iota (untaken.begin(), untaken.end(), (size_t) 0);

        const auto firstUntaken = [&untaken] (size_t place) {
            auto found = place;

            while (untaken[found] != found)
                found = untaken[found];

            while (untaken[place] != found)
                place = std::exchange (untaken[place], found);

            return found;
        };

        for (size_t a = 0; a < hashesA.size(); ++a)
        {
            const auto first = (size_t) (std::lower_bound (byHash.begin(), byHash.end(), hashesA[a], [&] (size_t b, juce::uint64 h) { return hashesB[b] < h; })
                                         - byHash.begin());

            for (auto place = firstUntaken (first); place < byHash.size() && hashesB[byHash[place]] == hashesA[a]; place = firstUntaken (place + 1))
                if (equal (a, byHash[place]))
                {
                    aOfB[byHash[place]] = (int) a;
                    untaken[place] = place + 1;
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
            ours.setProperty (name, value, nullptr);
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

    const auto ourPartners = pairWithStored (ours, ourGroup, storedGroup), theirPartners = pairWithStored (theirs, theirGroup, storedGroup);
    std::vector<bool> ourPaired (ourGroup.size()), theirPaired (theirGroup.size());

    for (size_t k = 0; k < storedGroup.size(); ++k)
    {
        const auto mine = ourPartners[k], other = theirPartners[k];

        if (other >= 0)
            theirPaired[(size_t) other] = true;

        // Deleted here: it stays deleted.
        if (mine < 0)
            continue;

        ourPaired[(size_t) mine] = true;
        auto ourChild = ours.getChild (ourGroup[(size_t) mine]->index);

        if (other >= 0)
            mergeTree (ourChild, storedGroup[k], theirs.getChild (theirGroup[(size_t) other]->index), nullptr);
        else if (isAsStored (ourChild, storedGroup[k]))
            changes.removed.push_back (ourGroup[(size_t) mine]->index);
    }

    // Added on both sides: the same tree is one; so are trees of one key, and the one keyless tree
    // of its type on each side.
    std::vector<juce::ValueTree> ourAdded, theirAdded;
    std::vector<int> theirAddedIndex;

    for (size_t i = 0; i < ourGroup.size(); ++i)
        if (! ourPaired[i])
            ourAdded.push_back (ours.getChild (ourGroup[i]->index));

    for (size_t i = 0; i < theirGroup.size(); ++i)
        if (! theirPaired[i])
        {
            theirAdded.push_back (theirs.getChild (theirGroup[i]->index));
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

    const auto mergesAsOne = ! keyless || (ourGroup.size() == 1 && theirGroup.size() == 1);
    std::vector<bool> ourTaken (ourAdded.size());

    for (const auto mine : ourOfTheirs)
        if (mine >= 0)
            ourTaken[(size_t) mine] = true;

    size_t nextOurs = 0;

    for (size_t b = 0; b < theirAdded.size(); ++b)
    {
        if (ourOfTheirs[b] >= 0)
            continue;

        while (nextOurs < ourAdded.size() && ourTaken[nextOurs])
            ++nextOurs;

        if (mergesAsOne && nextOurs < ourAdded.size())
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

std::vector<int> TreeMerge::pairWithStored (const juce::ValueTree& holder, const std::vector<const Child*>& group, const std::vector<juce::uint32>& storedGroup) const
{
    std::vector<int> partners (storedGroup.size(), -1);

    if (group.empty() || storedGroup.empty())
        return partners;

    // One on a side: of several on the other, the one as stored, else the first.
    if (group.size() == 1 || storedGroup.size() == 1)
    {
        size_t mine = 0, stored = 0;

        if (storedGroup.size() > 1)
            stored = firstWhere (storedGroup.size(), [&] (size_t k) { return isAsStored (holder.getChild (group[0]->index), storedGroup[k]); });
        else if (group.size() > 1)
            mine = firstWhere (group.size(), [&] (size_t i) { return isAsStored (holder.getChild (group[i]->index), storedGroup[0]); });

        partners[stored] = (int) mine;
        return partners;
    }

    // Those as stored first, then the rest in their order.
    std::vector<juce::uint64> liveHashes, storedHashes;

    for (const auto* child : group)
        liveHashes.push_back (::contentsOf (holder.getChild (child->index)));

    for (const auto index : storedGroup)
        storedHashes.push_back (contentsOf (index));

    partners = pairEqual (liveHashes, storedHashes, [&] (size_t a, size_t b) { return isAsStored (holder.getChild (group[a]->index), storedGroup[b]); });
    std::vector<bool> paired (group.size());

    for (const auto mine : partners)
        if (mine >= 0)
            paired[(size_t) mine] = true;

    size_t next = 0;

    for (auto& mine : partners)
        if (mine < 0)
        {
            while (next < group.size() && paired[next])
                ++next;

            if (next == group.size())
                break;

            paired[next] = true;
            mine = (int) next;
        }

    return partners;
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
        sum += mixed (hashOf (properties[i].name) ^ hashOf (properties[i].value));

    auto hash = mixed (hashOf (node.type) ^ sum);

    for (juce::uint32 k = 0; k < node.numChildren; ++k)
        hash = mixed (hash * 31 + contentsOf (node.firstChild + k));

    return hash;
}
