#include "web/ApiResult.h"
#include "ui/DisplayWindow.h"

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

std::optional<juce::String> ApiResult::refusalIn (const juce::ValueTree& reply, const juce::Identifier& key)
{
    if (reply.hasProperty (key))
        return reply[key].toString();

    if (reply.getChildWithName (key).isValid())
        return juce::String();

    return std::nullopt;
}

std::optional<juce::String> ApiResult::refusalNotice (const juce::ValueTree& reply, const juce::String& fallback, const juce::Identifier& key)
{
    const auto refusal = refusalIn (reply, key);

    if (! refusal.has_value())
        return std::nullopt;

    // Judged as a notice shows it: a text of blanks would show an empty notice.
    return DisplayWindow::shownText (*refusal).isNotEmpty() ? *refusal : fallback;
}

bool ApiResult::isKeptValue (const juce::var& value)
{
    if (! value.isString())
        return true;

    return (int) value.toString().getCharPointer().lengthUpTo ((size_t) maxKeptCharacters + 1) <= maxKeptCharacters;
}
