#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The item tables' row comparator for juce::ValueTree::sort: rows in natural order, ignoring
    case ("track 2" before "Track 10"), by one property's text, or by their type when no
    property is set. Keeps no state beyond its two fields; any thread.
*/
struct ValueTreeSorter
{
    juce::String property;
    bool ascending = true;

    void setSortProperty (const juce::String& propertyName, bool sortAscending);

    int compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const;
};
