#pragma once

#include "web/ApiResult.h"
#include "web/WebRequest.h"

#include <juce_data_structures/juce_data_structures.h>

/** The reply of a request that is sent at once and read on the spot: fetch, make a tree, parse.

    The service answers each of these requests with one JSON object, and its callers read named
    members of it ("error_message", "balance", "userId", "download_link"); an array, a page, a
    cut-off text or nothing at all is no answer, and leaves the tree empty. Any thread.
*/
struct ObjectReply
{
    /** Sends the request, waits for it within timeoutMs, and reads the reply into a new tree of
        the given type. */
    static ObjectReply fetch (const juce::URL& url, WebRequest::Method method, int timeoutMs, const juce::Identifier& treeType);

    /** Reads a reply text the same way (reached stays false: only a fetch knows). */
    static ObjectReply read (const juce::String& text, const juce::Identifier& treeType);

    /** What the user is told when the service took nothing: a refusal first (the service's text,
        else refusedNotice: ApiResult::refusalNotice), then no answer at all or one that could not
        be read (noAnswerNotice). Nothing when the service answered without refusing. */
    std::optional<juce::String> failureNotice (const juce::String& refusedNotice, const juce::String& noAnswerNotice,
                                               const juce::Identifier& refusalKey = ApiResult::errorMessageKey) const;

    juce::String text;    // the reply as it came; empty when the request failed
    juce::ValueTree tree; // the object's members; empty when the text is no answer
    bool answered = false; // the text was one JSON object
    bool reached = false;  // a 2xx reply came whole, whatever it holds (an empty 204 too)
};
