/*
 * Each function locks the list's critical section only for its own step and hands back copies, so
 * no caller on any thread keeps a reference into the array; an out-of-range index or an empty list
 * gives a default ApiResult.
 */
#include "web/ApiResultList.h"

ApiResultList::ApiResultList (const ApiResultList& other)
{
    // Only the source is locked, since no other thread can reach the list being built.
    const juce::ScopedLock sl (other.lock);
    results = other.results;
}

int ApiResultList::size() const
{
    const juce::ScopedLock sl (lock);
    return results.size();
}

ApiResult ApiResultList::getResult (int index) const
{
    const juce::ScopedLock sl (lock);

    if (juce::isPositiveAndBelow (index, results.size()))
        return results.getReference (index);

    return {};
}

ApiResult ApiResultList::getLast() const
{
    const juce::ScopedLock sl (lock);

    if (results.isEmpty())
        return {};

    return results.getLast();
}

void ApiResultList::add (const ApiResult& result)
{
    const juce::ScopedLock sl (lock);
    results.add (result);
}

void ApiResultList::clear()
{
    const juce::ScopedLock sl (lock);
    results.clear();
}

void ApiResultList::ensureStorageAllocated (int count)
{
    const juce::ScopedLock sl (lock);
    results.ensureStorageAllocated (count);
}
