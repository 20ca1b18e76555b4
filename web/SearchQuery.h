#pragma once

#include <juce_core/juce_core.h>

/** The online preset search: what to look for and which page of the replies to fetch.

    A plain value: copies are independent. Every web client holds one current query, which only
    the message thread reads and changes; the worker thread sees only the finished request.
*/
struct SearchQuery
{
    /** The words typed in the search box; sent as "search" only when not empty. */
    juce::String searchText;

    /** The product whose presets are searched; sent as "product_name". */
    juce::String productName;

    /** The page to fetch, counted from 1; sent as "page". */
    int pageIndex = 1;

    /** How many pages the last reply reported; bounds the paging and is never sent. */
    int pageCount = 1;

    // The reply's child that reports the page it holds and how many pages there are.
    static inline const juce::Identifier paginationType { "pagination" };
    static inline const juce::Identifier pageKey { "page" };
    static inline const juce::Identifier pagesKey { "pages" };
};
