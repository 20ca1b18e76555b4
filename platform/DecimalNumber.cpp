#include "platform/DecimalNumber.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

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

    // Without the C locale's white space, byte by byte: the framework's trim asks the process
    // locale, which takes wide spaces for blanks in a UTF-8 one.
    juce::String withoutBlanks (const juce::String& text)
    {
        auto* first = text.toRawUTF8();
        auto* last = first + text.getNumBytesAsUTF8();

        while (first < last && juce::CharacterFunctions::isWhitespace (*first))
            ++first;

        while (last > first && juce::CharacterFunctions::isWhitespace (last[-1]))
            --last;

        return juce::String::fromUTF8 (first, (int) (last - first));
    }

    // The standard reader in the C locale rounds exactly, to the nearest double below a double's
    // range too, and gives an infinity beyond it; the framework's writes a wrong exponent for a
    // thousand digits or more, and the process locale may want a comma.
    double readInCLocale (const char* number)
    {
        static const auto cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
        return cLocale != (locale_t) nullptr ? strtod_l (number, nullptr, cLocale) : std::numeric_limits<double>::quiet_NaN();
    }
} // namespace

int DecimalNumber::lengthAtStart (const juce::String& text, Form form)
{
    const auto start = text.getCharPointer();
    auto p = start;

    if (*p == '+' || *p == '-')
        ++p;

    auto digits = skipDigits (p);

    if (form == Form::decimal && *p == '.')
        digits += skipDigits (++p);

    if (digits == 0)
        return 0;

    auto end = p;

    // An exponent counts only when digits follow it.
    if (form == Form::decimal && (*p == 'e' || *p == 'E'))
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
        const auto text = withoutBlanks (value.toString());

        if (text.isEmpty() || (size_t) lengthAtStart (text, Form::decimal) != text.getNumBytesAsUTF8())
            return std::nullopt;

        number = readInCLocale (text.toRawUTF8());
    }

    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}
