#pragma once

#include "core/MySharedData.h"
#include "ui/ColorShiftingComponent.h"
#include "ui/ImageBox.h"

/** One card of the news list: a picture, a headline, a body text and, when the entry names an
    action, a button for it. An action whose address is a ".zip" file on the web service
    downloads that file into the content library; any other address does nothing.

    The entry comes from the web service: every key may be missing, empty, huge or of another
    type. A picture is only fetched from a web address; a ".zip" is only downloaded from the
    service's own address.

    Message thread only.
*/
class NewsItem : public ColorShiftingComponent,
                 public juce::Button::Listener
{
public:
    explicit NewsItem (juce::ValueTree entry);
    ~NewsItem() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Whether an action address is a pack download: a ".zip" (case-sensitive) on the service. */
    static bool isPackDownload (const juce::String& address);

    /** Whether an action address is a ".zip" at all, wherever it points. */
    static bool endsWithZip (const juce::String& address);

    const juce::ValueTree& getEntry() const noexcept { return entry; }
    ImageBox& getPicture() noexcept { return picture; }
    juce::TextButton& getActionButton() noexcept { return actionButton; }

    /** The texts of an entry as the card shows them: as the program shows any reply's text,
        with their line breaks, cut to maxShownLength characters. */
    static juce::String textOf (const juce::ValueTree& entry, const juce::Identifier& key);

    /** The start of a text that one line of that width holds in the font, followed by "..."
        when the rest is left out: what a button shows of an action without squeezing it. */
    static juce::String fittedText (const juce::String& text, const juce::Font& font, float width);

    /** Where the body text is written: under the headline, and above the action button when
        the card has one. */
    juce::Rectangle<int> getBodyArea() const;

    static constexpr const char* refusedDownloadNotice = "This download is not offered by Varnwell";

    /** Longest text of an entry that the card draws; the rest could never fit. */
    static constexpr int maxShownLength = 2000;

private:
    juce::ValueTree entry;
    juce::String action;
    ImageBox picture;
    juce::TextButton actionButton;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsItem)
};
