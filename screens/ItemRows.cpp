/*
 * Picks a row's name by trying keys in order and taking the first non-empty text, so loadName also
 * accepts "presetName" where titleName does not.
 */
#include "screens/ItemRows.h"

juce::ValueTree ItemRows::focusedRow (const juce::ValueTree& focusedItems)
{
    // With no children, the focused tree itself is returned, and every key then reads empty.
    return focusedItems.getNumChildren() > 0 ? focusedItems.getChild (0) : focusedItems;
}

juce::String ItemRows::firstText (const juce::ValueTree& row, std::initializer_list<juce::Identifier> keys)
{
    for (const auto& key : keys)
        if (const auto text = row[key].toString(); text.isNotEmpty())
            return text;

    return {};
}

juce::String ItemRows::loadName (const juce::ValueTree& row)
{
    return firstText (row, { presetNameKey, olderPresetNameKey, nameKey });
}

juce::String ItemRows::titleName (const juce::ValueTree& row)
{
    return firstText (row, { presetNameKey, nameKey });
}
