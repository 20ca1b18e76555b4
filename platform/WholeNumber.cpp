#include "platform/WholeNumber.h"
#include "platform/DecimalNumber.h"

#include <cmath>

namespace
{
    template <typename Number>
    std::optional<int> placed (Number n, WholeNumber::Beyond beyond, int lowest, int highest)
    {
        // Compared in the number's own type: both ends of an int are exact in an int64 and a double.
        if (n < (Number) lowest)
            return beyond == WholeNumber::clamp ? std::optional<int> (lowest) : std::nullopt;

        if (n > (Number) highest)
            return beyond == WholeNumber::clamp ? std::optional<int> (highest) : std::nullopt;

        return (int) n;
    }

    // Refusing, the whole text must be digits with a sign at most; clamping, it is read by the
    // number it begins with, as juce::String::getDoubleValue reads it.
    double numberInText (const juce::String& stored, WholeNumber::Beyond beyond)
    {
        const auto text = stored.trim();
        const auto refusing = beyond == WholeNumber::refuse;
        const auto length = DecimalNumber::lengthAtStart (text, refusing ? DecimalNumber::Form::whole : DecimalNumber::Form::decimal);

        if (length == 0 || (refusing && length != text.length()))
            return std::numeric_limits<double>::quiet_NaN();

        return text.substring (0, length).getDoubleValue();
    }
} // namespace

std::optional<int> WholeNumber::read (const juce::var& value, Beyond beyond, int lowest, int highest)
{
    jassert (lowest <= highest);

    if (value.isInt())
        return placed ((int) value, beyond, lowest, highest);

    // Not through a double, which holds an int64 only approximately.
    if (value.isInt64())
        return placed ((juce::int64) value, beyond, lowest, highest);

    if (value.isBool() && beyond == clamp)
        return placed ((bool) value ? 1 : 0, beyond, lowest, highest);

    auto number = std::numeric_limits<double>::quiet_NaN();

    if (value.isDouble())
        number = (double) value;
    else if (value.isString())
        number = numberInText (value.toString(), beyond);

    const auto whole = std::trunc (number);

    if (std::isnan (number) || (beyond == refuse && whole != number))
        return std::nullopt;

    return placed (whole, beyond, lowest, highest);
}
