#include "library/LibraryFileMerge.h"

namespace
{
    const juce::Identifier keyProperties[] { "path", "name", "id" };

    juce::int64 contentsOf (const juce::ValueTree& entry)
    {
        // One stream per thread, so that a library of a million entries is not a million streams.
        thread_local juce::MemoryOutputStream bytes;
        bytes.reset();
        entry.writeToStream (bytes);
        return (juce::int64) std::hash<std::string_view>() ({ static_cast<const char*> (bytes.getData()), bytes.getDataSize() });
    }

    juce::int64 combined (juce::int64 seed, juce::int64 hash)
    {
        return (juce::int64) ((juce::uint64) seed * 0x100000001b3ull ^ (juce::uint64) hash);
    }

    juce::int64 hashOf (const juce::Identifier& name) { return name.toString().hashCode64(); }

    /** The key of a holder's or an entry's place: the holders' types above it (hashed into
        above), its own type and what it is known by. */
    juce::int64 keyOf (juce::int64 above, const juce::ValueTree& tree, bool isEntry)
    {
        const auto key = combined (above, hashOf (tree.getType()));

        if (! isEntry)
            return key;

        for (const auto& property : keyProperties)
            if (tree.hasProperty (property))
                return combined (combined (key, hashOf (property)), tree[property].toString().hashCode64());

        return combined (key, contentsOf (tree));
    }

    bool isHolder (const juce::ValueTree& tree, const juce::ValueTree& other)
    {
        return tree.getNumChildren() > 0 || other.getNumChildren() > 0;
    }
}

/** Visits the entries and holders below a root, with the key of each. */
struct LibraryFileMerge::Walk
{
    template <typename Visit>
    static void entries (const juce::ValueTree& holder, juce::int64 above, Visit&& visit)
    {
        for (const auto& child : holder)
        {
            const auto isEntry = child.getNumChildren() == 0;
            const auto key = keyOf (above, child, isEntry);
            visit (child, key, isEntry);

            if (! isEntry)
                entries (child, key, visit);
        }
    }
};

LibraryFileMerge::LibraryFileMerge (std::optional<FileStamp> stampBeforeReading, const juce::ValueTree& stored)
    : stamp (stampBeforeReading)
{
    Walk::entries (stored, 0, [this] (const juce::ValueTree& tree, juce::int64 key, bool isEntry) {
        if (isEntry)
            storedEntries[key] = contentsOf (tree);
        else
            storedHolders.insert (key);
    });
}

bool LibraryFileMerge::mayHaveChanged (const juce::File& file) const
{
    return FileStamp::of (file) != stamp;
}

juce::Array<juce::ValueTree> LibraryFileMerge::mergeInto (juce::ValueTree ours, const juce::ValueTree& theirs) const
{
    juce::Array<juce::ValueTree> added;
    std::unordered_map<juce::int64, juce::ValueTree> theirEntries;

    Walk::entries (theirs, 0, [&] (const juce::ValueTree& tree, juce::int64 key, bool isEntry) {
        if (isEntry)
            theirEntries.emplace (key, tree);
    });

    const auto unchangedHere = [this] (juce::int64 key, const juce::ValueTree& entry) {
        const auto stored = storedEntries.find (key);
        return stored != storedEntries.end() && stored->second == contentsOf (entry);
    };

    // Ours first: what the other process deleted or changed, where this one left it as read.
    std::vector<std::pair<juce::ValueTree, juce::ValueTree>> deleted; // holder, entry
    std::unordered_set<juce::int64> ourKeys;

    Walk::entries (ours, 0, [&] (const juce::ValueTree& tree, juce::int64 key, bool isEntry) {
        if (! isEntry)
            return;

        ourKeys.insert (key);

        if (! unchangedHere (key, tree))
            return;

        if (const auto theirEntry = theirEntries.find (key); theirEntry == theirEntries.end())
            deleted.emplace_back (tree.getParent(), tree);
        else if (! theirEntry->second.isEquivalentTo (tree))
            juce::ValueTree (tree).copyPropertiesAndChildrenFrom (theirEntry->second, nullptr);
    });

    for (auto& [holder, entry] : deleted)
        holder.removeChild (entry, nullptr);

    // Then theirs: what the other process added, in its holders; a holder it added comes whole,
    // one deleted here stays deleted.
    std::function<void (juce::ValueTree, const juce::ValueTree&, juce::int64)> addFrom;
    addFrom = [&] (juce::ValueTree ourHolder, const juce::ValueTree& theirHolder, juce::int64 above) {
        for (const auto& child : theirHolder)
        {
            const auto ourChild = ourHolder.getChildWithName (child.getType());

            if (isHolder (child, ourChild))
            {
                if (ourChild.isValid())
                    addFrom (ourChild, child, keyOf (above, child, false));
                else if (storedHolders.count (keyOf (above, child, false)) == 0)
                    ourHolder.appendChild (child.createCopy(), nullptr);

                continue;
            }

            const auto key = keyOf (above, child, true);

            if (ourKeys.count (key) == 0 && storedEntries.count (key) == 0)
            {
                auto copy = child.createCopy();
                ourHolder.appendChild (copy, nullptr);
                ourKeys.insert (key);
                added.add (copy);
            }
        }
    };

    addFrom (ours, theirs, 0);
    return added;
}
