#include "platform/OutsideNames.h"
#include "platform/Utf8Text.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
    /** Whether anything but the pool and this identifier holds its pooled text. The pool shares
        the text's storage with every identifier of that name, and holds one reference itself. */
    bool isHeldElsewhere (const juce::Identifier& name)
    {
        return name.toString().getReferenceCount() > 2;
    }

    /** The new names taken, each held as its identifier so that the pool keeps it while it is
        in use. Names nothing else holds any more are let go a few at each new name asked for
        while the bound is reached, so that a full set costs no look through it all per name. */
    class TakenNames
    {
    public:
        static TakenNames& get()
        {
            static TakenNames taken;
            return taken;
        }

        std::mutex lock;

        const juce::Identifier* find (const std::string& key) const
        {
            const auto found = index.find (key);
            return found != index.end() ? &names[found->second].second : nullptr;
        }

        /** Takes a new name, or none when the bound is reached with every name in use. */
        const juce::Identifier* add (const std::string& key, juce::Identifier identifier)
        {
            // The pool keeps what is let go until it collects: it does so every so often, so
            // that it never holds many more names than are in use.
            if (++askedSinceCollection >= askedBetweenCollections)
            {
                askedSinceCollection = 0;
                juce::StringPool::getGlobalPool().garbageCollect();
            }

            if (names.size() >= (size_t) OutsideNames::maxNewNames)
                letGoOfUnused (namesLookedAtPerAsk);

            if (names.size() >= (size_t) OutsideNames::maxNewNames)
                return nullptr;

            index.emplace (key, names.size());
            names.emplace_back (key, std::move (identifier));
            return &names.back().second;
        }

        /** At the bound, lets go of every name nothing else holds, and has the pool collect. */
        void letGoOfAllUnused()
        {
            if (names.size() < (size_t) OutsideNames::maxNewNames)
                return;

            letGoOfUnused ((int) names.size());
            askedSinceCollection = 0;
            juce::StringPool::getGlobalPool().garbageCollect();
        }

    private:
        static constexpr int namesLookedAtPerAsk = 64, askedBetweenCollections = 256;

        std::unordered_map<std::string, size_t> index;
        std::vector<std::pair<std::string, juce::Identifier>> names;
        size_t next = 0;
        int askedSinceCollection = 0;

        void letGoOfUnused (int count)
        {
            for (int i = 0; i < count && ! names.empty(); ++i)
            {
                if (next >= names.size())
                    next = 0;

                if (isHeldElsewhere (names[next].second))
                {
                    ++next;
                    continue;
                }

                index.erase (names[next].first);

                if (next + 1 < names.size())
                {
                    names[next] = std::move (names.back());
                    index[names[next].first] = next;
                }

                names.pop_back();
            }
        }
    };
} // namespace

void OutsideNames::letGoOfUnused()
{
    auto& taken = TakenNames::get();
    const std::scoped_lock sl (taken.lock);
    taken.letGoOfAllUnused();
}

OutsideNames::Name OutsideNames::take (std::string_view name)
{
    if (name.empty() || name.size() > (size_t) maxNameBytes || ! Utf8Text::isValid (name.data(), name.size()))
        return { Verdict::refused, {} };

    auto& taken = TakenNames::get();
    const std::string key (name);
    const std::scoped_lock sl (taken.lock);

    if (const auto* found = taken.find (key))
        return { Verdict::taken, *found };

    // Made from the bytes, so that no text of ours shares the pooled storage.
    juce::Identifier identifier (juce::CharPointer_UTF8 (key.data()), juce::CharPointer_UTF8 (key.data() + key.size()));

    if (isHeldElsewhere (identifier))
        return { Verdict::taken, identifier };

    if (const auto* added = taken.add (key, identifier))
        return { Verdict::taken, *added };

    return { Verdict::leftOut, {} };
}
