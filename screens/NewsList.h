#pragma once

#include "screens/NewsItem.h"
#include "ui/ColorShiftingComponent.h"
#include "web/API_Adaptor.h"

/** The "NEWS" section of the account page: a vertical list of news cards from the web service.
    It asks for the news once, when it is made, through its own web client, and fills itself
    when the reply arrives; a reply replaces all cards. The list grows to hold its cards (never
    shrinking), so that the account page's view scrolls.

    Message thread only. The request runs on the client's worker thread; the reply arrives as the
    client's change message.
*/
class NewsList : public ColorShiftingComponent,
                 public juce::ChangeListener
{
public:
    using NewsItem = ::NewsItem;

    NewsList();
    ~NewsList() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    int getNumItems() const noexcept { return items.size(); }
    NewsItem* getItem (int index) const noexcept { return items[index]; }

    /** How many news replies the list has taken (each replaced the cards). */
    int getNumRepliesTaken() const noexcept { return repliesTaken; }

    static constexpr const char* newsPath = "/marketing/get_news/";

    /** No reply shows more cards than this: each card fetches its own picture. */
    static constexpr int maxItems = 50;

private:
    API_Adaptor api;
    juce::OwnedArray<NewsItem> items;
    int repliesTaken = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsList)
};
