/*
 * Gives juce::ValueTree::sort a three-way result: a natural, case-ignoring comparison of one
 * property's text, or of the type names when no property is set, negated when descending.
 */
#include "library/ValueTreeSorter.h"

void ValueTreeSorter::setSortProperty (const juce::String& propertyName, bool sortAscending)
{
    property = propertyName;
    ascending = sortAscending;
}

int ValueTreeSorter::compareElements (const juce::ValueTree& first, const juce::ValueTree& second) const
{
    if (! first.isValid() || ! second.isValid())
        return 0;

    int result = 0;

    if (property.isEmpty())
    {
        result = first.getType().toString().compareNatural (second.getType().toString());
    }
    else
    {
        // Only the first tree's property count is checked, so a first row without properties
        // compares equal to every row.
        if (first.getNumProperties() == 0)
            return 0;

        const juce::Identifier key (property);
        result = first[key].toString().compareNatural (second[key].toString());
    }

    return ascending ? result : -result;
}
