#pragma once

#include "web/ApiResult.h"

/** A web client's stored replies, oldest first, newest last, guarded by its own lock (the
    result lock).

    Any thread may call every function; each takes the lock for its own step. Listeners take a
    snapshot with the copy constructor and walk that, so the list may change meanwhile.
*/
class ApiResultList
{
public:
    ApiResultList() = default;

    /** A snapshot: every entry copied under the source's lock. */
    ApiResultList (const ApiResultList& other);
    ApiResultList& operator= (const ApiResultList&) = delete;

    int size() const;

    /** A copy of the entry at index, or a default result when out of range. */
    ApiResult getResult (int index) const;

    /** A copy of the newest entry (left in the list), or a default result when empty. */
    ApiResult getLast() const;

    void add (const ApiResult& result);
    void clear();
    void ensureStorageAllocated (int count);

    /** Removes every entry for which shouldRemove holds, newest first, taking the lock once
        per entry so other threads are never held up for a whole scan. */
    template <typename Predicate>
    void removeWhere (Predicate shouldRemove)
    {
        for (int i = size(); --i >= 0;)
        {
            const juce::ScopedLock sl (lock);

            if (juce::isPositiveAndBelow (i, results.size()) && shouldRemove (results.getReference (i)))
                results.remove (i);
        }
    }

private:
    juce::CriticalSection lock;
    juce::Array<ApiResult> results;

    JUCE_LEAK_DETECTOR (ApiResultList)
};
