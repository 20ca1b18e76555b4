#include "platform/OutsideNames.h"
#include "platform/Utf8Text.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
    /** The new names taken so far, each held as its identifier so that the pool keeps it. */
    struct TakenNames
    {
        std::mutex lock;
        std::unordered_map<std::string, juce::Identifier> names;

        static TakenNames& get()
        {
            static TakenNames taken;
            return taken;
        }
    };

    /** Whether anything but the pool and this identifier holds its pooled text. The pool shares
        the text's storage with every identifier of that name, and holds one reference itself. */
    bool isHeldElsewhere (const juce::Identifier& name)
    {
        return name.toString().getReferenceCount() > 2;
    }
} // namespace

std::optional<juce::Identifier> OutsideNames::take (std::string_view name)
{
    if (name.empty() || name.size() > (size_t) maxNameBytes || ! Utf8Text::isValid (name.data(), name.size()))
        return std::nullopt;

    auto& taken = TakenNames::get();
    const std::string key (name);
    const std::scoped_lock sl (taken.lock);

    if (const auto found = taken.names.find (key); found != taken.names.end())
        return found->second;

    {
        // Made from the bytes, so that no text of ours shares the pooled storage.
        juce::Identifier identifier (juce::CharPointer_UTF8 (key.data()), juce::CharPointer_UTF8 (key.data() + key.size()));

        if (isHeldElsewhere (identifier))
            return identifier;

        if (taken.names.size() < (size_t) maxNewNames)
            return taken.names.emplace (key, std::move (identifier)).first->second;
    }

    // Nothing holds the refused name's entry any more.
    juce::StringPool::getGlobalPool().garbageCollect();
    return std::nullopt;
}
