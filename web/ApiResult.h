#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/** One reply of the web service. A value type: copies share the tree, the image and the texts.

    text is the reply body ("downloaded" for a finished download, empty for image results and
    failed requests); tree is of type "response" and empty (no properties, no children) when the
    text is empty or not JSON; time is the millisecond counter when the result was stored.
*/
struct ApiResult
{
    ApiResult() = default;
    ApiResult (const juce::URL& requestUrl, const juce::String& replyText);

    /** The request's address without its form fields (how stored replies replace each other
        and how listeners match them). */
    juce::String getAddress() const;

    /** The address followed by "?" and the encoded form fields, when it has any. */
    juce::String getFullUrlText() const;

    /** A form field's value as the request was sent; empty when it was not sent. */
    juce::String getSentField (const juce::String& name) const;

    /** Whether the reply carries nothing: how a listener sees a failed request. */
    bool isEmptyReply() const;

    /** Reads the text into the tree (JsonToJuceReader) and notes whether it was JSON. */
    void readText();

    static const juce::Identifier responseType;

    /** The service's refusal text in a reply's tree. */
    static const juce::Identifier errorMessageKey;

    /** Whether a reply's tree says the service refused: it has the refusal member as a text
        that shows something, a number, a flag, an object or a list, whatever else the reply
        holds; null, an empty text or one of blanks and control characters is no refusal. Gives
        the member's text, which is empty when it is no text; the caller then says its own
        failure. One rule for every request. */
    static std::optional<juce::String> refusalIn (const juce::ValueTree& reply, const juce::Identifier& key = errorMessageKey);

    /** What the user is told of a refusal (see refusalIn): the service's text, or the caller's
        fallback when the refusal is no text; nothing when the reply is no refusal. The notice
        cuts it to its length. */
    static std::optional<juce::String> refusalNotice (const juce::ValueTree& reply, const juce::String& fallback,
                                                      const juce::Identifier& key = errorMessageKey);

    /** The longest text of a reply that is kept beyond the reply itself (in a preset, its
        asset or a search row): a longer one is no value any of them holds, and would be kept
        for the session and written into every save. */
    static constexpr int maxKeptCharacters = 65536;

    /** Whether a reply's value may be kept: anything but a text longer than maxKeptCharacters.
        Reads at most that many characters. */
    static bool isKeptValue (const juce::var& value);

    /** Copies the properties of a reply's record that may be kept (isKeptValue) onto another
        tree; longer texts are left out. */
    static void copyKeptProperties (const juce::ValueTree& record, juce::ValueTree& target);

    /** A copy of a reply's record with its children, keeping only what may be kept. */
    static juce::ValueTree keptCopyOf (const juce::ValueTree& record);

    juce::String text;
    juce::Image image;
    juce::ValueTree tree { responseType };

    /** Whether readText found the text to be JSON, an object or a list, even one without
        members: a reply that says there is nothing, unlike a failed request, a blank or cut-off
        text or a page, which an empty tree cannot tell apart. */
    bool answered = false;
    juce::uint32 time = 0;
    juce::URL url;

    /** The account session the request was asked in (the shared data's sign-in number), 0 when
        it was asked for no account: a reply about the account is taken only in the session
        that asked for it. */
    juce::uint32 session = 0;
};
