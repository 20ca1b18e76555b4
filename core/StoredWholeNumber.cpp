#include "core/StoredWholeNumber.h"

std::optional<int> readStoredWholeNumber (const juce::var& stored, int lowest, int highest)
{
    double x = 0.0;

    if (stored.isInt() || stored.isInt64() || stored.isDouble())
    {
        x = (double) stored;
    }
    else if (stored.isString())
    {
        const auto text = stored.toString().trim();
        const auto digits = text.trimCharactersAtStart ("+-");

        // A sign at most, then at most nine digits: the conversion cannot overflow.
        if (digits.isEmpty() || digits.length() > 9 || text.length() - digits.length() > 1
            || ! digits.containsOnly ("0123456789"))
            return {};

        x = (text.startsWithChar ('-') ? -1.0 : 1.0) * digits.getIntValue();
    }
    else
    {
        return {};
    }

    // Compared as a double first, so that no huge or fractional value is turned into an int.
    if (! (x >= lowest && x <= highest) || x != std::floor (x))
        return {};

    return (int) x;
}
