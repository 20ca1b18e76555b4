/*
 * Turns a fetched or given reply text into a tree of the requested type, and marks it answered
 * only when the text starts with '{' and the reader accepts it; failureNotice then reports a
 * refusal before a missing answer.
 */
#include "web/ObjectReply.h"
#include "web/JsonToJuceReader.h"

ObjectReply ObjectReply::fetch (const juce::URL& url, WebRequest::Method method, int timeoutMs, const juce::Identifier& treeType)
{
    const auto text = WebRequest::fetchReplyText (url, method, timeoutMs);
    auto reply = read (text.value_or (juce::String()), treeType);
    // Set after read, which always leaves reached false; a failed fetch is still read, as an empty
    // text.
    reply.reached = text.has_value();
    return reply;
}

ObjectReply ObjectReply::read (const juce::String& text, const juce::Identifier& treeType)
{
    ObjectReply reply { text, juce::ValueTree (treeType), false };

    // Leading white space is skipped; an array, a page or an empty text never reaches the parser.
    if (text.trimStart().startsWithChar ('{'))
    {
        juce::ValueTree parsed (treeType);

        // A text that fails to parse leaves the tree as it was: empty.
        if (JsonToJuceReader().parse (text, parsed))
        {
            reply.tree = parsed;
            reply.answered = true;
        }
    }

    return reply;
}

std::optional<juce::String> ObjectReply::failureNotice (const juce::String& refusedNotice, const juce::String& noAnswerNotice,
                                                        const juce::Identifier& refusalKey) const
{
    if (auto refusal = ApiResult::refusalNotice (tree, refusedNotice, refusalKey))
        return refusal;

    if (! answered)
        return noAnswerNotice;

    return std::nullopt;
}
