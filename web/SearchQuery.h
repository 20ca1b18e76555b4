#pragma once

/** The paging state of the library's audio-clip search: the page shown last and how many pages
    the service has for the query. Message thread only (written by the library's reply handling,
    read by the search screens).
*/
struct SearchQuery
{
    int pageNumber = 0;
    int pageCount = 0;
};
