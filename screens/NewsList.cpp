/*
 * Asks once, from the constructor, for the news through its own client, and rebuilds the cards
 * from each reply that arrives as that client's change message. The callback takes the newest
 * reply for the news address, drops every old card, makes one card per object entry up to
 * maxItems, and lays them out; resized stacks the cards and grows the list to fit them.
 */
#include "screens/NewsList.h"

#include "ui/StyleSheet.h"
#include "web/ServiceAddresses.h"

namespace
{
    // The reader turns the elements of a top-level JSON list of objects into children of this type.
    const juce::Identifier entryType { "object" };
} // namespace

NewsList::NewsList()
{
    api.addChangeListener (this);
    api.sendRequest (ServiceAddresses::serviceUrl (newsPath).withParameter ("OS", juce::SystemStats::getOperatingSystemName()), false);
}

NewsList::~NewsList()
{
    api.removeChangeListener (this);
    removeAllChildren();
    items.clear();
}

void NewsList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Looked up by the address without its OS parameter; a callback with no reply for it leaves
    // the cards as they are.
    const auto reply = api.takeNewestReplyFor ({ ServiceAddresses::serviceUrl (newsPath).toString (false) });

    if (! reply.has_value())
        return;

    ++repliesTaken;
    removeAllChildren();
    items.clear();

    for (const auto& entry : reply->tree)
    {
        if (items.size() >= maxItems)
            break;

        if (entry.hasType (entryType))
            addAndMakeVisible (items.add (new NewsItem (entry)));
    }

    resized();
}

void NewsList::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
}

void NewsList::resized()
{
    if (items.isEmpty())
        return;

    const auto w = getWidth();
    // Each card's slot is 2/5 of the width: at width 500 a slot is 200, so cards start at y 2,
    // 202, 402.
    const auto s = (double) w / 2.5;

    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds (2, (int) (s * i + 2), w - 14, (int) (s - 2));

    const auto needed = items.getLast()->getBottom() + 4;

    // The list only grows here, never shrinks, so a shorter reply keeps the earlier height.
    if (getHeight() < needed)
        setSize (w, needed);
}
