#include "platform/DecimalNumber.h"

#include <charconv>
#include <cmath>

namespace
{
    // ASCII digits only: the framework's isDigit for a wide character asks the C library.
    int skipDigits (juce::String::CharPointerType& p)
    {
        int count = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            ++count;

        return count;
    }
} // namespace

int DecimalNumber::lengthAtStart (const juce::String& text, Form form)
{
    const auto start = text.getCharPointer();
    auto p = start;

    if (*p == '+' || *p == '-')
        ++p;

    auto digits = skipDigits (p);

    if (form != Form::whole && *p == '.')
    {
        auto fraction = p + 1;
        const auto fractionDigits = skipDigits (fraction);

        if (form == Form::readAtStart || (digits > 0 && fractionDigits > 0))
        {
            p = fraction;
            digits += fractionDigits;
        }
    }

    if (digits == 0)
        return 0;

    auto end = p;

    // An exponent counts only when digits follow it.
    if (form == Form::readAtStart && (*p == 'e' || *p == 'E'))
    {
        if (*++p == '+' || *p == '-')
            ++p;

        if (skipDigits (p) > 0)
            end = p;
    }

    // Only ASCII characters were passed, one byte each.
    return (int) (end.getAddress() - start.getAddress());
}

std::optional<double> DecimalNumber::read (const juce::var& value)
{
    auto number = std::numeric_limits<double>::quiet_NaN();

    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        number = (double) value;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isEmpty() || lengthAtStart (text, Form::decimal) != text.length())
            return std::nullopt;

        // The standard reader rounds exactly and says when a text lies beyond a double; the
        // framework's writes a wrong exponent for a thousand digits or more.
        const auto* first = text.toRawUTF8() + (text[0] == '+' ? 1 : 0);
        const auto* last = text.toRawUTF8() + text.getNumBytesAsUTF8();

        if (std::from_chars (first, last, number, std::chars_format::fixed).ec != std::errc())
            return std::nullopt;
    }

    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}
