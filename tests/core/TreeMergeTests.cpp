#include "core/TreeMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

namespace
{
    const auto infinity = std::numeric_limits<double>::infinity();

    /** A number that is not one, of payload and sign bits of its own: a file may hold any. */
    double notANumber (juce::int64 bits)
    {
        const auto pattern = (juce::uint64) 0x7ff8000000000000ull | ((juce::uint64) bits & 0x8007ffffffffffffull);
        double value;
        std::memcpy (&value, &pattern, sizeof value);
        return value;
    }

    juce::var listOf (std::initializer_list<juce::var> elements) { return juce::Array<juce::var> (elements); }

    /** A value as the file holds it, so that two values are one exactly when their texts are: by
        type, a double by its bits, and every NaN one value. Never the framework's text of a
        double, which cannot write a NaN. */
    juce::String textOf (const juce::var& value)
    {
        if (value.isVoid())
            return "void";

        if (value.isUndefined())
            return "undefined";

        if (value.isBool())
            return (bool) value ? "true" : "false";

        if (value.isInt())
            return "int " + juce::String ((int) value);

        if (value.isInt64())
            return "int64 " + juce::String ((juce::int64) value);

        if (value.isDouble())
        {
            const auto number = (double) value;

            if (std::isnan (number))
                return "NaN";

            juce::int64 bits;
            std::memcpy (&bits, &number, sizeof bits);
            return "double " + juce::String::toHexString (bits);
        }

        if (value.isString())
            return "text " + value.toString().quoted();

        if (const auto* bytes = value.getBinaryData())
            return "bytes " + juce::String::toHexString (bytes->getData(), (int) bytes->getSize(), 0);

        if (const auto* elements = value.getArray())
        {
            juce::StringArray texts;

            for (const auto& element : *elements)
                texts.add (textOf (element));

            return "[" + texts.joinIntoString (", ") + "]";
        }

        return "object";
    }

    /** A tree as one text: its type, its properties and its children, in no order. */
    juce::String textOf (const juce::ValueTree& tree)
    {
        juce::StringArray properties, children;

        for (int i = 0; i < tree.getNumProperties(); ++i)
            properties.add (tree.getPropertyName (i).toString() + "=" + textOf (tree[tree.getPropertyName (i)]));

        for (const auto& child : tree)
            children.add (textOf (child));

        properties.sort (false);
        children.sort (false);
        return tree.getType().toString() + " {" + properties.joinIntoString (", ") + "}" + (children.isEmpty() ? "" : " [" + children.joinIntoString ("; ") + "]");
    }

    /** The value again, each NaN in it with bits of its own, as another program may hold it. */
    juce::var withOwnBits (const juce::var& value, juce::Random& random)
    {
        if (value.isDouble() && std::isnan ((double) value))
            return notANumber (random.nextInt64());

        if (const auto* elements = value.getArray())
        {
            juce::Array<juce::var> copy;

            for (const auto& element : *elements)
                copy.add (withOwnBits (element, random));

            return copy;
        }

        return value;
    }

    /** Values of every type a value-tree file holds, among them values the framework compares
        as one (doubles nearer than its epsilon, lists whose elements are one as text) or apart
        (infinities), and NaNs of any bits, alone and in lists beside texts. */
    juce::var oddValue (juce::Random& random)
    {
        switch (random.nextInt (24))
        {
            case 0:
                return 1;
            case 1:
                return (juce::int64) 1;
            case 2:
                return (juce::int64) 1 << 40;
            case 3:
                return 1.0;
            case 4:
                return 0.0;
            case 5:
                return -0.0;
            case 6:
                return 1.0e-20;
            case 7:
                return 2.0e-20;
            case 8:
                return infinity;
            case 9:
                return -infinity;
            case 10:
                return notANumber (random.nextInt64());
            case 11:
                return true;
            case 12:
                return false;
            case 13:
                return "1";
            case 14:
                return listOf ({ 1, "1" });
            case 15:
                return listOf ({ "1", 1 });
            case 16:
                return listOf ({ "x", notANumber (random.nextInt64()) });
            case 17:
                return listOf ({ notANumber (random.nextInt64()), "x" });
            case 18:
                return listOf ({ listOf ({ infinity, notANumber (random.nextInt64()) }), 1.5 });
            case 19:
                return listOf ({ listOf ({ infinity }), 1.5 });
            case 20:
                return juce::MemoryBlock ("\x01\x02", 2);
            case 21:
                return juce::MemoryBlock();
            case 22:
                return juce::var();
            default:
                return juce::var::undefined();
        }
    }

    /** An entry of a list as the test knows it: which one it is on every side (its id), and
        which it was made as (its kind: copies share one). */
    struct Entry
    {
        struct Tag
        {
            int id;
            juce::String text;
        };

        int id, kind;
        std::map<juce::String, juce::var> properties;
        std::vector<Tag> tags;

        /** The entries of one path, or the keyless ones, are paired among themselves. */
        juce::String group() const { return properties.count ("path") != 0 ? properties.at ("path").toString() : juce::String(); }
    };

    /** A "Samples" list as one program holds it. */
    struct Side
    {
        std::map<juce::String, juce::var> properties;
        std::vector<Entry> entries;
    };

    void setProperties (juce::ValueTree tree, const std::map<juce::String, juce::var>& properties, juce::Random& random)
    {
        for (const auto& [name, value] : properties)
            tree.setProperty (name, withOwnBits (value, random), nullptr);
    }

    juce::ValueTree treeOf (const Entry& entry, juce::Random& random)
    {
        juce::ValueTree tree ("Sample");
        setProperties (tree, entry.properties, random);

        for (const auto& tag : entry.tags)
            tree.appendChild (juce::ValueTree ("tag").setProperty ("text", tag.text, nullptr), nullptr);

        return tree;
    }

    juce::ValueTree treeOf (const Side& side, juce::Random& random)
    {
        juce::ValueTree tree ("Samples");
        setProperties (tree, side.properties, random);

        for (const auto& entry : side.entries)
            tree.appendChild (treeOf (entry, random), nullptr);

        return tree;
    }

    /** An entry as one text, two entries alike exactly when their trees are. */
    juce::String textOf (const Entry& entry)
    {
        juce::String text;

        for (const auto& [name, value] : entry.properties)
            text << name << "=" << textOf (value) << ", ";

        juce::StringArray tags;

        for (const auto& tag : entry.tags)
            tags.add (tag.text);

        tags.sort (false);
        return text + "[" + tags.joinIntoString ("; ") + "]";
    }

    /** The stored list and the changes each of two programs made to it, each knowing which entry
        it changed: entries known by nothing ("pack", "colour" and "length" are no keys) or by a
        path that two entries may share, entries stored twice, odd values, and changes that
        keep what an entry was made with, as edits do. */
    class Changes
    {
    public:
        explicit Changes (juce::Random& r) : random (r)
        {
            stored.properties["UID"] = 100;

            if (random.nextBool())
                stored.properties["gain"] = oddValue (random);

            for (int i = 0, n = random.nextInt (7); i < n; ++i)
            {
                if (i > 0 && random.nextInt (4) == 0)
                {
                    auto copy = stored.entries[(size_t) random.nextInt (i)];
                    copy.id = i;
                    stored.entries.push_back (copy);
                    continue;
                }

                juce::String path;

                if (random.nextInt (3) == 0)
                {
                    const auto keyed = std::find_if (stored.entries.begin(), stored.entries.end(), [] (const Entry& e) { return e.group().isNotEmpty(); });
                    path = keyed != stored.entries.end() && random.nextBool() ? keyed->group() : "/music/" + juce::String (nextKind) + ".wav";
                }

                stored.entries.push_back (made (i, path));
            }

            shared = made (5000, random.nextBool() ? juce::String() : "/music/both.wav");
            first = changed (1);
            second = changed (2);
        }

        Side stored, first, second;

    private:
        Entry made (int id, const juce::String& path)
        {
            const auto kind = nextKind++;
            Entry entry { id, kind, {}, {} };
            entry.properties[path.isEmpty() ? "pack" : "path"] = path.isEmpty() ? "pack " + juce::String (kind) : path;
            entry.properties["colour"] = "colour " + juce::String (kind);
            entry.properties["length"] = kind;

            if (random.nextInt (10) < 7)
                entry.properties["title"] = "title " + juce::String (kind);

            if (random.nextInt (10) < 6)
                entry.properties["gain"] = oddValue (random);

            for (int t = 0, n = random.nextInt (3); t < n; ++t)
                entry.tags.push_back ({ kind * 100 + t, "tag " + juce::String (kind) + "." + juce::String (t) });

            return entry;
        }

        Side changed (int program)
        {
            auto side = stored;
            std::map<int, int> editsOf;
            auto fresh = 0;
            const auto freshText = [&] (const char* what) { return juce::String (what) + " " + juce::String (program) + "." + juce::String (fresh++); };

            for (int c = 0, n = random.nextInt (5); c < n; ++c)
            {
                const auto op = random.nextInt (10);
                std::vector<size_t> storedOnes;

                for (size_t i = 0; i < side.entries.size(); ++i)
                    if (side.entries[i].id < 1000)
                        storedOnes.push_back (i);

                if (op < 2 && ! storedOnes.empty())
                {
                    side.entries.erase (side.entries.begin() + (long) storedOnes[(size_t) random.nextInt ((int) storedOnes.size())]);
                }
                else if (op < 7 && ! storedOnes.empty())
                {
                    auto& entry = side.entries[storedOnes[(size_t) random.nextInt ((int) storedOnes.size())]];

                    // At most two edits an entry, so that it keeps most of what it held.
                    if (++editsOf[entry.id] > 2)
                        continue;

                    edit (entry, freshText, [&] { return Entry::Tag { -(program * 1000 + fresh), freshText ("tag") }; });
                }
                else if (op < 9)
                {
                    side.entries.push_back (made (program * 1000 + fresh++, random.nextBool() ? juce::String() : freshText ("/music/added")));
                }
                else if (random.nextBool() && std::none_of (side.entries.begin(), side.entries.end(), [] (const Entry& e) { return e.id == 5000; }))
                {
                    side.entries.push_back (shared);
                }
                else
                {
                    side.properties[random.nextBool() ? "UID" : "gain"] = random.nextBool() ? juce::var (100 + random.nextInt (3)) : oddValue (random);
                }
            }

            return side;
        }

        template <typename FreshText, typename FreshTag>
        void edit (Entry& entry, FreshText&& freshText, FreshTag&& freshTag)
        {
            switch (random.nextInt (8))
            {
                case 0:
                    entry.properties["title"] = freshText ("title");
                    break;
                case 1:
                {
                    const auto before = entry.properties.count ("gain") != 0 ? textOf (entry.properties["gain"]) : juce::String();

                    while (entry.properties.count ("gain") == 0 || textOf (entry.properties["gain"]) == before)
                        entry.properties["gain"] = oddValue (random);

                    break;
                }
                case 2:
                    entry.properties.erase ("title");
                    break;
                case 3:
                    entry.properties.erase ("gain");
                    break;
                // Ratings that both programs may give alike.
                case 4:
                    entry.properties["rating"] = 1 + random.nextInt (2);
                    break;
                case 5:
                    entry.properties["comment"] = freshText ("comment");
                    break;
                case 6:
                    entry.tags.push_back (freshTag());
                    break;
                default:
                    if (! entry.tags.empty())
                        entry.tags.erase (entry.tags.begin() + random.nextInt ((int) entry.tags.size()));
                    break;
            }
        }

        juce::Random& random;
        int nextKind = 0;
        Entry shared;
    };

    /** What the stored list becomes when the earlier program's changes are made and then the
        later one's, each on the entries it knows: a value the later one left as read takes the
        earlier one's change, an entry the later one deleted goes, one the earlier one deleted
        stays if the later one changed it, and entries both changed merge as one the same way.
        Entries are one by their ids, once the merge's own rules say which are one where nothing
        tells them apart: the one entry of a group on each side, and an entry both added alike. */
    class OneAfterTheOther
    {
    public:
        static Side of (const Side& stored, const Side& earlier, const Side& later)
        {
            Side result;
            result.properties = merged (&stored.properties, later.properties, earlier.properties);
            result.entries = merged (&stored.entries, later.entries, earlier.entries);
            return result;
        }

        /** Each way the earlier program's copies of one stored entry may be the later one's that
            loses the least: the same change on both sides is one change, and changes fall on
            copies the other left as read while there are enough. */
        static std::vector<Side> asTheMergeMayPairCopies (const Side& stored, const Side& earlier, const Side& later)
        {
            // What became of each stored entry on a side: deleted, left as read (nothing) or this.
            const auto fatesOn = [&] (const Side& side) {
                std::map<int, juce::String> fates;

                for (const auto& read : stored.entries)
                {
                    const auto* entry = withId (&side.entries, read.id);
                    fates[read.id] = entry == nullptr ? "deleted" : (textOf (*entry) == textOf (read) ? juce::String() : textOf (*entry));
                }

                return fates;
            };

            const auto laterFates = fatesOn (later), earlierFates = fatesOn (earlier);
            const auto touched = [] (const std::map<int, juce::String>& fates, const std::vector<int>& ids) {
                return std::any_of (ids.begin(), ids.end(), [&] (int id) { return fates.at (id).isNotEmpty(); });
            };

            // Copies that both changed or deleted some of: which are which, nothing tells.
            std::map<int, std::vector<int>> copiesOfKind;

            for (const auto& entry : stored.entries)
                copiesOfKind[entry.kind].push_back (entry.id);

            std::vector<std::vector<int>> classes;

            for (const auto& [kind, ids] : copiesOfKind)
                if (ids.size() > 1 && touched (laterFates, ids) && touched (earlierFates, ids))
                    classes.push_back (ids);

            // The earlier side's copy classes[c][j] taken as orders[c][j]; each way that pairs
            // the fates otherwise, once.
            auto orders = classes;
            std::set<juce::String> seen;
            std::vector<std::vector<std::vector<int>>> best;
            auto bestScore = std::make_pair (-1, 0);

            for (;;)
            {
                juce::StringArray pairs;
                auto score = std::make_pair (0, 0);

                for (size_t c = 0; c < classes.size(); ++c)
                    for (size_t j = 0; j < classes[c].size(); ++j)
                    {
                        const auto &mine = laterFates.at (orders[c][j]), &other = earlierFates.at (classes[c][j]);
                        pairs.add (juce::String (c) + ": " + mine + " | " + other);

                        if (mine.isNotEmpty() && other.isNotEmpty())
                            mine == other ? ++score.first : --score.second;
                    }

                pairs.sort (false);

                if (seen.insert (pairs.joinIntoString ("\n")).second && score >= bestScore)
                {
                    if (score > bestScore)
                        best.clear();

                    bestScore = score;
                    best.push_back (orders);
                }

                size_t c = 0;

                while (c < orders.size() && ! std::next_permutation (orders[c].begin(), orders[c].end()))
                    ++c;

                if (c == orders.size())
                    break;
            }

            std::vector<Side> results;

            for (const auto& each : best)
            {
                auto relabelled = earlier;

                for (auto& entry : relabelled.entries)
                    for (size_t c = 0; c < classes.size(); ++c)
                        if (const auto at = std::find (classes[c].begin(), classes[c].end(), entry.id); at != classes[c].end())
                            entry.id = each[c][(size_t) (at - classes[c].begin())];

                results.push_back (of (stored, relabelled, later));
            }

            return results;
        }

    private:
        using Properties = std::map<juce::String, juce::var>;

        static const juce::var* find (const Properties* properties, const juce::String& name)
        {
            if (properties == nullptr)
                return nullptr;

            const auto at = properties->find (name);
            return at != properties->end() ? &at->second : nullptr;
        }

        static Properties merged (const Properties* stored, const Properties& later, const Properties& earlier)
        {
            auto result = later;
            std::set<juce::String> names;

            for (const auto* each : { stored, &later, &earlier })
                if (each != nullptr)
                    for (const auto& [name, value] : *each)
                        names.insert (name);

            for (const auto& name : names)
            {
                const auto *read = find (stored, name), *mine = find (&later, name), *other = find (&earlier, name);
                const auto leftAsRead = mine == nullptr ? read == nullptr : read != nullptr && textOf (*mine) == textOf (*read);

                if (! leftAsRead)
                    continue;

                if (other != nullptr)
                    result[name] = *other;
                else
                    result.erase (name);
            }

            return result;
        }

        template <typename Item>
        static const Item* withId (const std::vector<Item>* items, int id)
        {
            if (items == nullptr)
                return nullptr;

            const auto at = std::find_if (items->begin(), items->end(), [id] (const Item& item) { return item.id == id; });
            return at != items->end() ? &*at : nullptr;
        }

        static juce::String textOf (const Entry::Tag& tag) { return tag.text; }
        static juce::String textOf (const Entry& entry) { return ::textOf (entry); }
        static juce::String textOf (const juce::var& value) { return ::textOf (value); }
        static juce::String groupOf (const Entry::Tag&) { return {}; }
        static juce::String groupOf (const Entry& entry) { return entry.group(); }

        static Entry::Tag merged (const Entry::Tag* stored, const Entry::Tag& later, const Entry::Tag& earlier)
        {
            return stored != nullptr && later.text == stored->text ? earlier : later;
        }

        static Entry merged (const Entry* stored, const Entry& later, const Entry& earlier)
        {
            auto result = later;
            result.properties = merged (stored != nullptr ? &stored->properties : nullptr, later.properties, earlier.properties);
            result.tags = merged (stored != nullptr ? &stored->tags : nullptr, later.tags, earlier.tags);
            return result;
        }

        /** The later side's items first, in its order, then what the earlier one added. */
        template <typename Item>
        static std::vector<Item> merged (const std::vector<Item>* stored, std::vector<Item> later, std::vector<Item> earlier)
        {
            oneWhereNothingTellsApart (stored, later, earlier);
            std::vector<Item> result;

            for (const auto& mine : later)
            {
                const auto *read = withId (stored, mine.id), *other = withId (&earlier, mine.id);

                if (other != nullptr)
                    result.push_back (merged (read, mine, *other));
                else if (read == nullptr || textOf (mine) != textOf (*read))
                    result.push_back (mine);
            }

            for (const auto& other : earlier)
                if (withId (&later, other.id) == nullptr && withId (stored, other.id) == nullptr)
                    result.push_back (other);

            return result;
        }

        template <typename Item>
        static std::vector<size_t> placesIn (const std::vector<Item>* items, const juce::String& group)
        {
            std::vector<size_t> places;

            if (items != nullptr)
                for (size_t i = 0; i < items->size(); ++i)
                    if (groupOf ((*items)[i]) == group)
                        places.push_back (i);

            return places;
        }

        /** The one item of a group on each side is one item; so are items added alike on both. */
        template <typename Item>
        static void oneWhereNothingTellsApart (const std::vector<Item>* stored, std::vector<Item>& later, std::vector<Item>& earlier)
        {
            std::set<juce::String> groups;

            for (const auto* each : { stored, (const std::vector<Item>*) &later, (const std::vector<Item>*) &earlier })
                if (each != nullptr)
                    for (const auto& item : *each)
                        groups.insert (groupOf (item));

            for (const auto& group : groups)
            {
                const auto read = placesIn (stored, group), mine = placesIn (&later, group), other = placesIn (&earlier, group);

                if (read.size() > 1 || mine.size() > 1 || other.size() > 1 || (read.empty() && mine.empty()))
                    continue;

                const auto one = read.empty() ? later[mine[0]].id : (*stored)[read[0]].id;

                for (const auto i : mine)
                    later[i].id = one;

                for (const auto i : other)
                    earlier[i].id = one;
            }

            std::set<int> taken;

            for (auto& other : earlier)
                if (withId (stored, other.id) == nullptr)
                    for (auto& mine : later)
                        if (withId (stored, mine.id) == nullptr && taken.count (mine.id) == 0 && textOf (mine) == textOf (other))
                        {
                            taken.insert (mine.id);
                            other.id = mine.id;
                            break;
                        }
        }
    };
} // namespace

// Two programs change one stored list, each without the other's changes; the one that saves last
// merges what the other saved. The merge knows neither which entry each program changed nor
// which of two equal ones: it must find that out, and end where the changes made one after the
// other end, whichever program saves last.
TEST (TreeMerge, TwoProgramsChangesMergeAsIfMadeOneAfterTheOther)
{
    constexpr int numCases = 3000;
    int numWrong = 0;
    juce::String firstWrong;

    for (int seed = 0; seed < numCases; ++seed)
    {
        juce::Random random (seed);
        const Changes changes (random);

        for (const auto secondSavesLast : { true, false })
        {
            const auto& earlier = secondSavesLast ? changes.first : changes.second;
            const auto& later = secondSavesLast ? changes.second : changes.first;

            const TreeMerge merge (treeOf (changes.stored, random));
            auto ours = treeOf (later, random);
            merge.mergeInto (ours, treeOf (earlier, random));
            const auto merged = textOf (ours);

            juce::StringArray expected;

            for (const auto& each : OneAfterTheOther::asTheMergeMayPairCopies (changes.stored, earlier, later))
                expected.addIfNotAlreadyThere (textOf (treeOf (each, random)));

            if (expected.contains (merged))
                continue;

            if (numWrong++ == 0)
                firstWrong << "case " << seed << (secondSavesLast ? ", the second saving last" : ", the first saving last") << "\nstored:  "
                           << textOf (treeOf (changes.stored, random)) << "\nearlier: " << textOf (treeOf (earlier, random))
                           << "\nlater:   " << textOf (treeOf (later, random)) << "\nmerged:  " << merged << "\nexpected "
                           << expected.joinIntoString ("\n or      ");
        }
    }

    EXPECT_EQ (numWrong, 0) << numWrong << " of " << 2 * numCases << " merges differ from the changes made one after the other; the first:\n"
                            << firstWrong;
}

namespace
{
    juce::ValueTree entry (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree tree ("Sample");

        for (const auto& [name, value] : properties)
            tree.setProperty (name, value, nullptr);

        return tree;
    }

    juce::ValueTree samples (std::initializer_list<juce::ValueTree> entries)
    {
        juce::ValueTree tree ("Samples");

        for (const auto& each : entries)
            tree.appendChild (each.createCopy(), nullptr);

        return tree;
    }
} // namespace

// A value is one value as the file holds it, by its type and contents: an infinity that a program
// left as read takes the other's change, and the entry holding it goes when the other deleted it;
// a NaN is one whatever its bits; values the framework compares as one (doubles nearer than its
// epsilon, signed zeros, lists whose elements are one as text) are apart; and no NaN, as a key or
// in a list, reaches the framework's text of a double, which cannot write one.
TEST (TreeMerge, AValueIsOneValueAsTheFileHoldsIt)
{
    const auto aNaN = notANumber (1), anotherNaN = notANumber ((juce::int64) 0x8000000000000002ull);

    struct Case
    {
        const char* what;
        juce::ValueTree stored, ours, theirs, merged;
    };

    const Case cases[] {
        { "an infinity changed there", samples ({ entry ({ { "pack", "a" }, { "gain", infinity } }) }), samples ({ entry ({ { "pack", "a" }, { "gain", infinity } }) }),
          samples ({ entry ({ { "pack", "a" }, { "gain", 5 } }) }), samples ({ entry ({ { "pack", "a" }, { "gain", 5 } }) }) },
        { "an entry holding an infinity, deleted there", samples ({ entry ({ { "pack", "a" }, { "gain", -infinity } }), entry ({ { "pack", "b" } }) }),
          samples ({ entry ({ { "pack", "a" }, { "gain", -infinity } }), entry ({ { "pack", "b" } }) }), samples ({ entry ({ { "pack", "b" } }) }),
          samples ({ entry ({ { "pack", "b" } }) }) },
        { "a keyless entry added on both sides, its NaNs of other bits", samples ({}),
          samples ({ entry ({ { "pack", "a" }, { "gain", aNaN } }), entry ({ { "pack", "b" } }) }), samples ({ entry ({ { "pack", "a" }, { "gain", anotherNaN } }) }),
          samples ({ entry ({ { "pack", "a" }, { "gain", aNaN } }), entry ({ { "pack", "b" } }) }) },
        { "an entry known by a path that is not a number, changed there", samples ({ entry ({ { "path", aNaN }, { "title", "a" } }) }),
          samples ({ entry ({ { "path", aNaN }, { "title", "a" } }) }), samples ({ entry ({ { "path", anotherNaN }, { "title", "b" } }) }),
          samples ({ entry ({ { "path", aNaN }, { "title", "b" } }) }) },
        { "a list holding a NaN beside a text, changed there", samples ({ entry ({ { "pack", "a" }, { "levels", listOf ({ aNaN, "x" }) } }) }),
          samples ({ entry ({ { "pack", "a" }, { "levels", listOf ({ aNaN, "x" }) } }) }), samples ({ entry ({ { "pack", "a" }, { "levels", listOf ({ "x", anotherNaN }) } }) }),
          samples ({ entry ({ { "pack", "a" }, { "levels", listOf ({ "x", aNaN }) } }) }) },
        { "a list whose elements are one as text, changed there", samples ({ entry ({ { "pack", "a" }, { "levels", listOf ({ 1, "1" }) } }) }),
          samples ({ entry ({ { "pack", "a" }, { "levels", listOf ({ 1, "1" }) } }) }), samples ({ entry ({ { "pack", "a" }, { "levels", listOf ({ "1", 1 }) } }) }),
          samples ({ entry ({ { "pack", "a" }, { "levels", listOf ({ "1", 1 }) } }) }) },
        { "a double changed by less than the framework's epsilon there", samples ({ entry ({ { "pack", "a" }, { "gain", 1.0e-20 } }) }),
          samples ({ entry ({ { "pack", "a" }, { "gain", 1.0e-20 } }) }), samples ({ entry ({ { "pack", "a" }, { "gain", 2.0e-20 } }) }),
          samples ({ entry ({ { "pack", "a" }, { "gain", 2.0e-20 } }) }) },
        { "a zero given its sign there", samples ({ entry ({ { "pack", "a" }, { "gain", 0.0 } }) }), samples ({ entry ({ { "pack", "a" }, { "gain", 0.0 } }) }),
          samples ({ entry ({ { "pack", "a" }, { "gain", -0.0 } }) }), samples ({ entry ({ { "pack", "a" }, { "gain", -0.0 } }) }) },
        { "a NaN of other bits there is left as read", samples ({ entry ({ { "pack", "a" }, { "gain", aNaN } }) }), samples ({ entry ({ { "pack", "a" }, { "gain", 3.0 } }) }),
          samples ({ entry ({ { "pack", "a" }, { "gain", anotherNaN } }) }), samples ({ entry ({ { "pack", "a" }, { "gain", 3.0 } }) }) },
    };

    for (const auto& c : cases)
    {
        const TreeMerge merge (c.stored);
        auto ours = c.ours.createCopy();
        merge.mergeInto (ours, c.theirs);
        EXPECT_EQ (textOf (ours), textOf (c.merged)) << c.what;
    }
}
