#include "platform/OutsideNames.h"
#include "platform/StringPoolLookup.h"
#include "platform/Utf8Text.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
    /** Whether anything but the pool and this copy holds a pooled text. The pool shares the
        text's storage with every identifier of that name, and holds one reference itself. */
    bool isHeldElsewhere (const juce::String& pooled)
    {
        return pooled.isNotEmpty() && pooled.getReferenceCount() > 2;
    }

    /** The new names taken, each held as its identifier so that the pool keeps it while it is
        in use. What is held is known only by looking at every name (a name's holders tell no
        one when they let go), which costs as much as the names taken: so a look comes once the
        names taken since the last one are as many as it found held, and at least
        minNamesBetweenLooks, and at a document's start once that many came since. The pool's
        collection costs as much as the pool holds: it comes once as much has been let go. */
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
            const auto found = names.find (key);
            return found != names.end() ? &found->second : nullptr;
        }

        /** Whether a new name may be taken: not when every name taken is held and there are as
            many as the bound. */
        bool hasRoom()
        {
            if (names.size() >= nextLook && ! judgedFull)
                letGoOfUnused();

            return names.size() < (size_t) OutsideNames::maxNewNames;
        }

        /** Takes a new name, once hasRoom said it may. */
        const juce::Identifier& add (const std::string& key, juce::Identifier identifier)
        {
            ++takenSinceLook;
            return names.emplace (key, std::move (identifier)).first->second;
        }

        /** A new document or reply: what the ones before it let go is let go now, once they
            brought enough new names, so that the pool never grows with documents read one after
            another; at the bound, what is held is looked at again when it asks for a new name. */
        void startDocument()
        {
            judgedFull = false;

            if (names.size() >= nextLook || takenSinceLook >= minNamesBetweenLooks)
                letGoOfUnused();
        }

    private:
        static constexpr size_t minNamesBetweenLooks = 1024;

        std::unordered_map<std::string, juce::Identifier> names;
        size_t nextLook = minNamesBetweenLooks, takenSinceLook = 0, letGoSinceCollection = 0;

        // A look at the bound found every name held: until the next document, a new name is
        // left out without another.
        bool judgedFull = false;

        void letGoOfUnused()
        {
            const auto before = names.size();

            for (auto i = names.begin(); i != names.end();)
                i = isHeldElsewhere (i->second.toString()) ? std::next (i) : names.erase (i);

            // The pool keeps what is let go until it collects, which costs as much as it holds.
            letGoSinceCollection += before - names.size();

            if (letGoSinceCollection >= std::max (minNamesBetweenLooks, names.size()))
            {
                letGoSinceCollection = 0;
                juce::StringPool::getGlobalPool().garbageCollect();
            }

            takenSinceLook = 0;
            nextLook = std::min ((size_t) OutsideNames::maxNewNames, std::max (minNamesBetweenLooks, 2 * names.size()));
            judgedFull = names.size() >= (size_t) OutsideNames::maxNewNames;
        }
    };
} // namespace

void OutsideNames::letGoOfUnused()
{
    auto& taken = TakenNames::get();
    const std::scoped_lock sl (taken.lock);
    taken.startDocument();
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

    // Asked without an identifier, which would enter a name left out into the pool until it
    // collects. The copy keeps the entry while the name is taken.
    if (const auto pooled = StringPoolLookup::find (key.c_str()); isHeldElsewhere (pooled))
        return { Verdict::taken, juce::Identifier (pooled) };

    if (! taken.hasRoom())
        return { Verdict::leftOut, {} };

    // Made from the bytes, so that no text of ours shares the pooled storage.
    return { Verdict::taken, taken.add (key, juce::Identifier (juce::CharPointer_UTF8 (key.data()), juce::CharPointer_UTF8 (key.data() + key.size()))) };
}
