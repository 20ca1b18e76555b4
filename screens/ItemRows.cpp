#include "screens/ItemRows.h"

#include <cmath>
#include <limits>

juce::ValueTree ItemRows::focusedRow (const juce::ValueTree& focusedItems)
{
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

int ItemRows::wholeNumber (const juce::var& value)
{
    // Out of the int range a double has no defined int conversion, and a long text of digits
    // overflows the text's own integer reading.
    if (value.isDouble() || value.isInt64() || value.isString())
    {
        const auto number = value.isString() ? value.toString().getDoubleValue() : (double) value;

        if (std::isnan (number))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), number);
    }

    return (int) value;
}
