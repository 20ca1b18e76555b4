#include "core/ValueTreeFile.h"

#include "core/FileReplacement.h"
#include "core/FilesToldOnce.h"
#include "core/UnreadFile.h"
#include "platform/BoundedFileRead.h"
#include "platform/MessageThread.h"
#include "platform/Utf8Text.h"
#include "ui/DisplayWindow.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
    // The markers of juce::var's stream format.
    enum VarMarker : juce::uint8
    {
        intMarker = 1,
        trueMarker = 2,
        falseMarker = 3,
        doubleMarker = 4,
        stringMarker = 5,
        int64Marker = 6,
        arrayMarker = 7,
        binaryMarker = 8,
        undefinedMarker = 9
    };

    /** What is left of a file's bounds while it is checked. */
    struct Budget
    {
        Budget (const ValueTreeFile::Bounds& bounds, const ValueTreeFile::ShouldStop& stop = {})
            : entries (bounds.maxEntries),
              propertySearch (bounds.maxSearch),
              shouldStop (stop)
        {
        }

        bool takeEntry() { return --entries >= 0; }

        // Asked once per tree; a check that stops fails as stopped, not as a malformed file.
        bool goesOn()
        {
            stopped = stopped || (shouldStop && shouldStop());
            return ! stopped;
        }

        // Setting the property of this index searches those set before it.
        bool takeProperty (int index)
        {
            propertySearch -= index;
            return takeEntry() && propertySearch >= 0;
        }

        bool takeName (std::string_view name)
        {
            names.insert (name);
            return (int) names.size() <= ValueTreeFile::maxNames;
        }

        int entries;
        juce::int64 propertySearch;
        std::unordered_set<std::string_view> names;
        ValueTreeFile::ShouldStop shouldStop;
        bool stopped = false;
    };

    /** Walks the stream format without building anything; every step consumes at least one byte
        or fails, so a lying count ends at the end of the data.
    */
    class FormatChecker
    {
    public:
        FormatChecker (const juce::uint8* start, const juce::uint8* end, Budget& budgetToUse)
            : position (start),
              limit (end),
              budget (budgetToUse)
        {
        }

        bool tree (int depth)
        {
            if (! budget.goesOn() || depth > ValueTreeFile::maximumDepth || ! budget.takeEntry() || ! name())
                return false;

            int numProperties = 0;

            if (! compressedInt (numProperties) || numProperties < 0)
                return false;

            for (int i = 0; i < numProperties; ++i)
                if (! budget.takeProperty (i) || ! name() || ! value (depth))
                    return false;

            int numChildren = 0;

            if (! compressedInt (numChildren) || numChildren < 0)
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

        bool isAtEnd() const noexcept { return position == limit; }

    private:
        size_t remaining() const noexcept { return (size_t) (limit - position); }

        // A type or property name: JUCE writes a name back with the length of its shortest
        // encoding, so a name in a longer (overlong) form would be stored with a wrong length.
        bool name()
        {
            const auto* start = position;

            if (! string (true))
                return false;

            const auto length = (size_t) (position - start - 1);
            const juce::CharPointer_UTF8 text (reinterpret_cast<const char*> (start));
            return juce::CharPointer_UTF8::getBytesRequiredFor (text) == length
                   && budget.takeName ({ reinterpret_cast<const char*> (start), length });
        }

        bool string (bool mustHaveText)
        {
            auto* terminator = static_cast<const juce::uint8*> (std::memchr (position, 0, remaining()));

            if (terminator == nullptr || (mustHaveText && terminator == position))
                return false;

            const auto length = (int) (terminator - position);

            if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (position), length))
                return false;

            position = terminator + 1;
            return true;
        }

        bool compressedInt (int& result)
        {
            if (remaining() < 1)
                return false;

            const auto sizeByte = *position++;
            const auto numBytes = (size_t) (sizeByte & 0x7f);

            if (numBytes > 4 || remaining() < numBytes)
                return false;

            juce::uint32 magnitude = 0;

            for (size_t i = 0; i < numBytes; ++i)
                magnitude |= (juce::uint32) position[i] << (8 * i);

            position += numBytes;

            // Widened first: the magnitude 2^31 with the sign bit cannot be negated as an int.
            const auto number = (sizeByte & 0x80) != 0 ? -(juce::int64) magnitude : (juce::int64) magnitude;

            if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
                return false;

            result = (int) number;
            return true;
        }

        bool value (int depth)
        {
            int numBytes = 0;

            if (! compressedInt (numBytes) || numBytes < 0 || remaining() < (size_t) numBytes)
                return false;

            if (numBytes == 0)
                return true;

            const auto marker = *position;
            const auto* payload = position + 1;
            const auto* payloadEnd = position + numBytes;
            const auto payloadSize = (size_t) (numBytes - 1);
            position = payloadEnd;

            switch (marker)
            {
                case intMarker:
                    return payloadSize == 4;
                case int64Marker:
                case doubleMarker:
                    return payloadSize == 8;
                case trueMarker:
                case falseMarker:
                case undefinedMarker:
                    return payloadSize == 0;
                case binaryMarker:
                    return true;
                case stringMarker:
                {
                    FormatChecker text (payload, payloadEnd, budget);
                    return text.string (false) && text.isAtEnd();
                }
                case arrayMarker:
                {
                    if (depth + 1 > ValueTreeFile::maximumDepth)
                        return false;

                    FormatChecker elements (payload, payloadEnd, budget);
                    int numElements = 0;

                    if (! elements.compressedInt (numElements) || numElements < 0)
                        return false;

                    for (int i = 0; i < numElements; ++i)
                        if (! budget.takeEntry() || ! elements.value (depth + 1))
                            return false;

                    return elements.isAtEnd();
                }
                default:
                    return false;
            }
        }

        const juce::uint8* position;
        const juce::uint8* limit;
        Budget& budget;
    };

    /** Makes the tree of bytes that FormatChecker passed, as JUCE's reader makes it, asking
        shouldStop before each tree so that a large file can be left before its end. A name is
        made (and pooled) once per file, not once per tree, and a text straight from the bytes:
        a library of a million entries holds millions of each. */
    class TreeMaker
    {
    public:
        TreeMaker (const juce::MemoryBlock& bytes, const ValueTreeFile::ShouldStop& stop)
            : data (static_cast<const char*> (bytes.getData())),
              in (bytes, false),
              shouldStop (stop)
        {
        }

        /** The tree, or an invalid one when stopped; nothing made so far is kept then. */
        juce::ValueTree tree()
        {
            stopped = stopped || (shouldStop && shouldStop());

            if (stopped)
                return {};

            juce::ValueTree made (name());

            for (auto numProperties = in.readCompressedInt(); --numProperties >= 0;)
            {
                const auto& propertyName = name();
                made.setProperty (propertyName, value(), nullptr);
            }

            for (auto numChildren = in.readCompressedInt(); --numChildren >= 0;)
            {
                auto child = tree();

                if (! child.isValid())
                    return {};

                made.appendChild (child, nullptr);
            }

            return made;
        }

        bool stopped = false;

    private:
        const char* here() { return data + in.getPosition(); }

        const juce::Identifier& name()
        {
            const std::string_view text (here());
            in.skipNextBytes ((juce::int64) text.size() + 1);

            if (const auto known = names.find (text); known != names.end())
                return known->second;

            return names.emplace (text, juce::Identifier (juce::String::fromUTF8 (text.data(), (int) text.size()))).first->second;
        }

        juce::var value()
        {
            const auto start = in.getPosition();
            const auto numBytes = in.readCompressedInt();

            // A text: its bytes and the zero that ends them.
            if (numBytes > 1 && (juce::uint8) *here() == stringMarker)
            {
                const auto* text = here() + 1;
                in.skipNextBytes (numBytes);
                return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + numBytes - 2));
            }

            in.setPosition (start);
            return juce::var::readFromStream (in);
        }

        const char* data;
        juce::MemoryInputStream in;
        const ValueTreeFile::ShouldStop& shouldStop;
        std::unordered_map<std::string_view, juce::Identifier> names;
    };

    // What JUCE writes for an invalid tree: an empty type, no properties, no children.
    bool isStoredInvalidTree (const juce::MemoryBlock& bytes)
    {
        return bytes.getSize() == 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0;
    }

    bool isWellFormedWithin (const void* data, size_t numBytes, Budget& budget)
    {
        if (data == nullptr || numBytes == 0)
            return false;

        auto* start = static_cast<const juce::uint8*> (data);
        return FormatChecker (start, start + numBytes, budget).tree (0);
    }
}

bool ValueTreeFile::isWellFormed (const void* data, size_t numBytes, const Bounds& bounds)
{
    Budget budget (bounds);
    return isWellFormedWithin (data, numBytes, budget);
}

ValueTreeFile::Contents ValueTreeFile::read (const juce::File& file, const juce::Identifier& expectedType, const Bounds& bounds,
                                             const ShouldStop& shouldStop)
{
    if (! file.existsAsFile())
        return { Status::missing, {} };

    const auto read = BoundedFileRead::read (file, bounds.maxBytes);

    if (! read.has_value())
        return { Status::unreadable, {} };

    const auto& bytes = *read;

    if (bytes.isEmpty() || isStoredInvalidTree (bytes))
        return { Status::empty, {} };

    if (Budget budget (bounds, shouldStop); ! isWellFormedWithin (bytes.getData(), bytes.getSize(), budget))
        return { budget.stopped ? Status::stopped : Status::unreadable, {} };

    TreeMaker maker (bytes, shouldStop);
    auto tree = maker.tree();

    if (maker.stopped)
        return { Status::stopped, {} };

    if (! tree.isValid() || (! expectedType.isNull() && ! tree.hasType (expectedType)))
        return { Status::unreadable, {} };

    return { Status::read, tree };
}

namespace
{
    bool isWellFormed (const juce::var& value)
    {
        if (const auto* elements = value.getArray())
            return std::all_of (elements->begin(), elements->end(), [] (const juce::var& e) { return isWellFormed (e); });

        return ! value.isString() || Utf8Text::isValid (value.toString());
    }

    juce::var wellFormed (const juce::var& value)
    {
        if (const auto* elements = value.getArray())
        {
            juce::Array<juce::var> mended;

            for (const auto& e : *elements)
                mended.add (wellFormed (e));

            return mended;
        }

        return value.isString() ? juce::var (Utf8Text::wellFormed (value.toString())) : value;
    }

    /** Calls visit with each tree below root and root itself, without recursion, until it
        returns false; false then. */
    bool everyTree (const juce::ValueTree& root, const std::function<bool (const juce::ValueTree&)>& visit)
    {
        std::vector<juce::ValueTree> pending { root };

        while (! pending.empty())
        {
            const auto tree = pending.back();
            pending.pop_back();

            if (! visit (tree))
                return false;

            for (const auto& child : tree)
                pending.push_back (child);
        }

        return true;
    }

    /** The tree with every name and text as Utf8Text::wellFormed makes it, since the reader
        refuses a whole file for one code point beyond Unicode; the tree itself when each is
        well-formed already. */
    juce::ValueTree withWellFormedText (const juce::ValueTree& root)
    {
        const auto wellFormedAlready = everyTree (root, [] (const juce::ValueTree& tree) {
            if (! Utf8Text::isValid (tree.getType().toString()))
                return false;

            for (int i = 0; i < tree.getNumProperties(); ++i)
                if (const auto name = tree.getPropertyName (i); ! Utf8Text::isValid (name.toString()) || ! isWellFormed (tree[name]))
                    return false;

            return true;
        });

        if (! root.isValid() || wellFormedAlready)
            return root;

        const auto copyOf = [] (const juce::ValueTree& tree) {
            juce::ValueTree copy (Utf8Text::wellFormed (tree.getType().toString()));

            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                const auto name = tree.getPropertyName (i);
                copy.setProperty (Utf8Text::wellFormed (name.toString()), wellFormed (tree[name]), nullptr);
            }

            return copy;
        };

        const auto mended = copyOf (root);
        std::vector<std::pair<juce::ValueTree, juce::ValueTree>> pending { { root, mended } };

        while (! pending.empty())
        {
            auto [tree, copy] = pending.back();
            pending.pop_back();

            for (const auto& child : tree)
            {
                auto childCopy = copyOf (child);
                copy.appendChild (childCopy, nullptr);
                pending.push_back ({ child, childCopy });
            }
        }

        return mended;
    }
} // namespace

ValueTreeFile::Contents ValueTreeFile::readOrKeepAside (const juce::File& file, const juce::Identifier& expectedType, const Bounds& bounds,
                                                        const juce::String& notice, const ShouldStop& shouldStop)
{
    auto contents = read (file, expectedType, bounds, shouldStop);

    if (contents.status != Status::unreadable)
        return contents;

    const auto aside = UnreadFile::keepAside (file);

    if (aside == juce::File())
        return contents;

    UnreadFile::tell (notice, aside);
    return { Status::missing, {}, aside };
}

namespace
{
    // JUCE writes a count in a size byte and up to four bytes of the number.
    constexpr juce::int64 longestCount = 5;

    juce::int64 bytesOf (const juce::Identifier& name) { return (juce::int64) name.toString().getNumBytesAsUTF8() + 1; }

    juce::int64 bytesOf (const juce::var& value)
    {
        juce::MemoryOutputStream out;
        value.writeToStream (out);
        return (juce::int64) out.getDataSize();
    }

    /** Copies a tree as far as it fits a file's bounds, in the order the file holds it: a
        property that does not fit is left out, and a child is copied as far as it fits. It
        counts what FormatChecker counts, and the bytes with every count at its longest, so its
        copy always passes the reader's check.
    */
    class FittingCopy
    {
    public:
        explicit FittingCopy (const ValueTreeFile::Bounds& bounds)
            : bytesLeft (bounds.maxBytes),
              entriesLeft (bounds.maxEntries),
              propertySearchLeft (bounds.maxSearch)
        {
        }

        /** The copy, or an invalid tree when not even the tree's own type fits. The names are
            kept as views of the tree's identifiers, which the tree holds while this runs. */
        juce::ValueTree of (const juce::ValueTree& tree, int depth = 0)
        {
            auto copy = shellOf (tree, depth);

            if (copy.isValid())
                for (const auto& child : tree)
                    if (auto childCopy = of (child, depth + 1); childCopy.isValid())
                        copy.appendChild (childCopy, nullptr);

            return copy;
        }

        /** The copy of a list whose entries are its trees without children: an entry is kept
            whole or left out, those of a higher keepingPriority before the others, and the kept
            ones stay in their order. The trees that hold entries are copied as of() copies a
            tree without its children. */
        juce::ValueTree byWholeEntries (const juce::ValueTree& root, const ValueTreeFile::KeepingPriority& keepingPriority)
        {
            struct Node
            {
                juce::ValueTree tree;
                int parent, depth;
            };

            // Every tree, breadth first: parents before their children and siblings in order,
            // so that the copy is made in one pass once it is known what is kept.
            std::vector<Node> nodes { { root, -1, 0 } };

            for (size_t i = 0; i < nodes.size(); ++i)
                for (const auto& child : nodes[i].tree)
                    nodes.push_back ({ child, (int) i, nodes[i].depth + 1 });

            std::vector<juce::ValueTree> copies (nodes.size());
            const auto isEntry = [&] (size_t i) { return i > 0 && nodes[i].tree.getNumChildren() == 0; };
            const auto parentKept = [&] (size_t i) { return nodes[i].parent < 0 || copies[(size_t) nodes[i].parent].isValid(); };

            for (size_t i = 0; i < nodes.size(); ++i)
                if (! isEntry (i) && parentKept (i))
                    copies[i] = shellOf (nodes[i].tree, nodes[i].depth);

            // The entries by priority, each priority in the file's order.
            std::vector<std::pair<int, size_t>> entries;

            for (size_t i = 0; i < nodes.size(); ++i)
                if (isEntry (i) && parentKept (i))
                    entries.emplace_back (keepingPriority ? keepingPriority (nodes[i].tree) : 0, i);

            std::stable_sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

            for (const auto& entry : entries)
                copies[entry.second] = wholeCopyOf (nodes[entry.second].tree, nodes[entry.second].depth);

            for (size_t i = 0; i < nodes.size(); ++i)
                if (isEntry (i) && ! copies[i].isValid())
                    ++numLeftOut;

            for (size_t i = 0; i < nodes.size(); ++i)
                if (copies[i].isValid() && nodes[i].parent >= 0)
                    copies[(size_t) nodes[i].parent].appendChild (copies[i], nullptr);

            return copies.front();
        }

        /** The entries byWholeEntries left out. */
        int numLeftOut = 0;

    private:
        /** The tree's type and the properties that fit, without its children. */
        juce::ValueTree shellOf (const juce::ValueTree& tree, int depth)
        {
            if (depth > ValueTreeFile::maximumDepth || ! take (bytesOf (tree.getType()) + 2 * longestCount, 1, tree.getType()))
                return {};

            juce::ValueTree copy (tree.getType());

            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                const auto name = tree.getPropertyName (i);
                const auto& value = tree[name];
                const auto search = (juce::int64) copy.getNumProperties();
                juce::int64 entries = 1;

                if (search <= propertySearchLeft && countElements (value, depth, entries)
                    && take (bytesOf (name) + bytesOf (value), entries, name))
                {
                    propertySearchLeft -= search;
                    copy.setProperty (name, value, nullptr);
                }
            }

            return copy;
        }

        /** A copy of a tree without children when the whole of it fits (only properties of
            names past the bound on names are left out, as shellOf leaves them out); else an
            invalid tree, and nothing is taken. */
        juce::ValueTree wholeCopyOf (const juce::ValueTree& tree, int depth)
        {
            std::vector<std::string_view> newNames;
            const auto nameFits = [&] (const juce::Identifier& name) {
                const auto text = viewOf (name);

                if (names.count (text) > 0 || std::find (newNames.begin(), newNames.end(), text) != newNames.end())
                    return true;

                if ((int) (names.size() + newNames.size()) >= ValueTreeFile::maxNames)
                    return false;

                newNames.push_back (text);
                return true;
            };

            if (depth > ValueTreeFile::maximumDepth || ! nameFits (tree.getType()))
                return {};

            juce::ValueTree copy (tree.getType());
            juce::int64 bytes = bytesOf (tree.getType()) + 2 * longestCount, entries = 1, search = 0;

            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                const auto name = tree.getPropertyName (i);

                if (! nameFits (name))
                    continue;

                const auto& value = tree[name];
                search += copy.getNumProperties();
                ++entries;

                if (! countElements (value, depth, entries))
                    return {};

                bytes += bytesOf (name) + bytesOf (value);
                copy.setProperty (name, value, nullptr);
            }

            if (bytes > bytesLeft || entries > entriesLeft || search > propertySearchLeft)
                return {};

            bytesLeft -= bytes;
            entriesLeft -= entries;
            propertySearchLeft -= search;
            names.insert (newNames.begin(), newNames.end());
            return copy;
        }

        static std::string_view viewOf (const juce::Identifier& name)
        {
            return { name.getCharPointer().getAddress(), name.toString().getNumBytesAsUTF8() };
        }

        static bool countElements (const juce::var& value, int depth, juce::int64& entries)
        {
            const auto* elements = value.getArray();

            if (elements == nullptr)
                return true;

            if (depth + 1 > ValueTreeFile::maximumDepth)
                return false;

            for (const auto& element : *elements)
                if (++entries; ! countElements (element, depth + 1, entries))
                    return false;

            return true;
        }

        bool take (juce::int64 bytes, juce::int64 entries, const juce::Identifier& name)
        {
            const auto text = viewOf (name);
            const auto known = names.count (text) > 0;

            if (bytes > bytesLeft || entries > entriesLeft || (! known && (int) names.size() >= ValueTreeFile::maxNames))
                return false;

            bytesLeft -= bytes;
            entriesLeft -= entries;
            names.insert (text);
            return true;
        }

        juce::int64 bytesLeft, entriesLeft, propertySearchLeft;
        std::unordered_set<std::string_view> names;
    };

    juce::MemoryBlock streamOf (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);
        return bytes.getMemoryBlock();
    }

    // Files written in part.
    FilesToldOnce filesWrittenInPart;

    // What read takes back, by the same checks.
    bool readsBack (const juce::MemoryBlock& bytes, const ValueTreeFile::Bounds& bounds)
    {
        return (juce::int64) bytes.getSize() <= bounds.maxBytes
               && (isStoredInvalidTree (bytes) || ValueTreeFile::isWellFormed (bytes.getData(), bytes.getSize(), bounds));
    }
} // namespace

juce::String ValueTreeFile::leftOutEntriesNotice (const juce::File& file, int numLeftOut)
{
    return leftOutNotice + file.getFileName() + " (" + juce::String (numLeftOut) + (numLeftOut == 1 ? " entry" : " entries") + " not saved)";
}

std::optional<ValueTreeFile::Prepared> ValueTreeFile::prepare (const juce::ValueTree& tree, const Bounds& bounds, Excess excess,
                                                               const KeepingPriority& keepingPriority)
{
    const auto wellFormed = withWellFormedText (tree);
    Prepared prepared;
    prepared.bytes = streamOf (wellFormed);
    prepared.whole = readsBack (prepared.bytes, bounds);

    if (prepared.whole)
        return prepared;

    FittingCopy fitting (bounds);
    const auto fitted = excess == Excess::leaveOut          ? fitting.of (wellFormed)
                        : excess == Excess::leaveOutEntries ? fitting.byWholeEntries (wellFormed, keepingPriority)
                                                            : juce::ValueTree();

    if (! fitted.isValid())
        return std::nullopt;

    prepared.bytes = streamOf (fitted);
    prepared.numLeftOut = fitting.numLeftOut;

    if (! readsBack (prepared.bytes, bounds))
    {
        jassertfalse; // the copy counts more than the reader does, never less
        return std::nullopt;
    }

    return prepared;
}

void ValueTreeFile::tellWritten (const juce::File& file, const Prepared& written)
{
    if (filesWrittenInPart.isNews (file, ! written.whole))
    {
        const auto text = written.numLeftOut > 0 ? leftOutEntriesNotice (file, written.numLeftOut) : leftOutNotice + file.getFileName();
        MessageThread::run ([text] { showMessage (text); });
    }
}

bool ValueTreeFile::write (const juce::File& file, const juce::ValueTree& tree, const Bounds& bounds, Excess excess, const KeepingPriority& keepingPriority)
{
    const auto prepared = prepare (tree, bounds, excess, keepingPriority);

    if (! prepared.has_value() || ! replaceFileContents (file, prepared->bytes.getData(), prepared->bytes.getSize()))
        return false;

    tellWritten (file, *prepared);
    return true;
}
