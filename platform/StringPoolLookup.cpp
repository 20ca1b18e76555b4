#include "platform/StringPoolLookup.h"

#include <algorithm>

namespace
{
    // The pool offers no look-up that leaves it as it is. An explicit instantiation may name a
    // private member (the language exempts it from access checks), which lets the look-up search
    // the pool's own sorted array under its own lock.
    using PoolEntries = juce::Array<juce::String> juce::StringPool::*;
    using PoolLock = juce::CriticalSection juce::StringPool::*;

    struct PoolTag
    {
    };

    PoolEntries poolEntries (PoolTag);
    PoolLock poolLock (PoolTag);

    template <PoolEntries entries, PoolLock lock>
    struct PoolAccess
    {
        friend PoolEntries poolEntries (PoolTag) { return entries; }
        friend PoolLock poolLock (PoolTag) { return lock; }
    };

    template struct PoolAccess<&juce::StringPool::strings, &juce::StringPool::lock>;
} // namespace

juce::String StringPoolLookup::find (const char* utf8)
{
    auto& pool = juce::StringPool::getGlobalPool();
    const juce::ScopedLock sl (pool.*poolLock (PoolTag {}));
    const auto& entries = pool.*poolEntries (PoolTag {});

    // The pool keeps its entries in the order of this comparison, by characters.
    const juce::CharPointer_UTF8 text (utf8);
    const auto found = std::lower_bound (entries.begin(), entries.end(), text, [] (const juce::String& entry, juce::CharPointer_UTF8 t) {
        return t.compare (entry.getCharPointer()) > 0;
    });

    return found != entries.end() && text.compare (found->getCharPointer()) == 0 ? *found : juce::String();
}
