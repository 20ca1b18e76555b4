#include "web/ApiResult.h"
#include "ui/DisplayWindow.h"
#include "web/JsonToJuceReader.h"

#include <vector>

const juce::Identifier ApiResult::responseType ("response");
const juce::Identifier ApiResult::errorMessageKey ("error_message");

ApiResult::ApiResult (const juce::URL& requestUrl, const juce::String& replyText) : text (replyText),
                                                                                    url (requestUrl)
{
}

juce::String ApiResult::getAddress() const
{
    return url.toString (false);
}

juce::String ApiResult::getFullUrlText() const
{
    return url.toString (true);
}

juce::String ApiResult::getSentField (const juce::String& name) const
{
    const auto index = url.getParameterNames().indexOf (name);
    return index >= 0 ? url.getParameterValues()[index] : juce::String();
}

bool ApiResult::isEmptyReply() const
{
    return tree.getNumProperties() == 0 && tree.getNumChildren() == 0 && ! image.isValid();
}

void ApiResult::readText()
{
    // The reader takes a blank text as JSON without members; it is no answer.
    answered = JsonToJuceReader().parse (text, tree) && text.containsNonWhitespaceChars();
}

std::optional<juce::String> ApiResult::refusalIn (const juce::ValueTree& reply, const juce::Identifier& key)
{
    if (reply.hasProperty (key))
    {
        const auto& member = reply[key];

        // Null or a text that would show nothing is a member left empty beside the reply's data.
        if (member.isVoid() || (member.isString() && DisplayWindow::shownText (member.toString()).isEmpty()))
            return std::nullopt;

        // A number or a flag is no text to tell: "402" or "1" says nothing to the user.
        return member.isString() ? member.toString() : juce::String();
    }

    if (reply.getChildWithName (key).isValid())
        return juce::String();

    return std::nullopt;
}

std::optional<juce::String> ApiResult::refusalNotice (const juce::ValueTree& reply, const juce::String& fallback, const juce::Identifier& key)
{
    const auto refusal = refusalIn (reply, key);

    if (! refusal.has_value())
        return std::nullopt;

    return refusal->isNotEmpty() ? *refusal : fallback;
}

bool ApiResult::isKeptValue (const juce::var& value)
{
    if (! value.isString())
        return true;

    return (int) value.toString().getCharPointer().lengthUpTo ((size_t) maxKeptCharacters + 1) <= maxKeptCharacters;
}

void ApiResult::copyKeptProperties (const juce::ValueTree& record, juce::ValueTree& target)
{
    for (int i = 0; i < record.getNumProperties(); ++i)
        if (const auto key = record.getPropertyName (i); isKeptValue (record[key]))
            target.setProperty (key, record[key], nullptr);
}

juce::ValueTree ApiResult::keptCopyOf (const juce::ValueTree& record)
{
    juce::ValueTree copy (record.getType());

    // Level by level, without recursion: a reply may nest as deep as its reader lets it.
    std::vector<std::pair<juce::ValueTree, juce::ValueTree>> pending { { record, copy } };

    while (! pending.empty())
    {
        auto [from, to] = pending.back();
        pending.pop_back();
        copyKeptProperties (from, to);

        for (const auto& child : from)
        {
            juce::ValueTree childCopy (child.getType());
            to.appendChild (childCopy, nullptr);
            pending.emplace_back (child, childCopy);
        }
    }

    return copy;
}
