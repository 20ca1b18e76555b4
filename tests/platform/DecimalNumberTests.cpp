/*
 * Tests DecimalNumber::read, which takes a juce::var and returns an optional double. It gives the
 * number when the var is a finite number, or a text that is wholly one decimal number, and nothing
 * otherwise. The table covers numeric vars, texts with points, signs, exponents and surrounding
 * C-locale blanks, values that round to zero or overflow, and texts or var kinds that must be
 * refused. The whole table runs twice, the second time while a Utf8Locale is held, so the results
 * must not depend on the process's character classes.
 */
#include "platform/DecimalNumber.h"
#include "support/Utf8Locale.h"

#include <gtest/gtest.h>

namespace
{
    // Builds a one-character string from a code point, for cases that need a character outside
    // ASCII.
    juce::String character (juce::juce_wchar c) { return juce::String::charToString (c); }
} // namespace

// A text counts when it is wholly a finite number as number readers read it: digits on either
// side of a point, an optional exponent, a sign, and the C locale's white space around it.
TEST (DecimalNumber, OnlyAFiniteNumberOrATextThatIsWhollyOneIsADecimal)
{
    // what names the case in failure output, and read is the expected result, where nullopt means
    // the value is refused.
    struct Case
    {
        const char* what;
        juce::var value;
        std::optional<double> read;
    };

    // Infinity and NaN are passed as number vars, to show that a number var must also be finite to
    // count.
    const auto inf = std::numeric_limits<double>::infinity();
    const auto smallest = std::numeric_limits<double>::denorm_min();
    // repeated builds the long digit runs that test precision, overflow and underflow, such as 309
    // nines, one digit more than the 308 that still fit.
    const auto repeated = [] (const char* piece, int times) { return juce::String::repeatedString (piece, times); };

    // EXPECT_EQ compares each optional<double> exactly, so every expected double must be the one a
    // correctly rounding reader gives. For example, a point followed by 500 threes must equal 1.0
    // / 3.0, and 400 ones times e-399 must equal 10.0 / 9.0.
    const Case cases[] {
        { "whole", 12, 12.0 },
        { "int64", (juce::int64) 1 << 40, 1099511627776.0 },
        { "double", 7.5, 7.5 },
        { "negative", -2.25, -2.25 },
        { "text", "7.5", 7.5 },
        { "whole text", "12", 12.0 },
        { "signed text", "-2.25", -2.25 },
        { "text with a plus", "+12.34", 12.34 },
        { "text between blanks", " \t0.1\n", 0.1 },
        { "text between every blank of the C locale", " \t\n\v\f\r7.5 \t\n\v\f\r", 7.5 },
        { "leading zeros", "007.50", 7.5 },
        { "long fraction", "0." + repeated ("3", 500), 1.0 / 3.0 },
        { "largest whole digits", repeated ("9", 308), 1.0e308 },
        { "zeros before the digits of a double", repeated ("0", 2000) + "7.5", 7.5 },

        // Digits on one side of the point only.
        { "point without a fraction", "7.", 7.0 },
        { "point without whole digits", ".5", 0.5 },
        { "signed point without whole digits", "-.5", -0.5 },
        { "plus and point without whole digits", "+.25", 0.25 },
        { "point without a fraction between blanks", " 7. ", 7.0 },

        // Exponents, with and without a sign, in either letter case.
        { "exponent", "1e3", 1000.0 },
        { "exponent in capitals", "1E3", 1000.0 },
        { "exponent with a plus", "1e+3", 1000.0 },
        { "negative exponent", "25e-1", 2.5 },
        { "fraction and exponent", "-1.5E2", -150.0 },
        { "point without a fraction and exponent", "7.e1", 70.0 },
        { "point without whole digits and exponent", ".5e1", 5.0 },
        { "exponent of leading zeros", "2e0000000000000000000003", 2000.0 },
        { "zero with a huge exponent", "0e99999999999999999999", 0.0 },
        { "many digits scaled into a double", repeated ("1", 400) + "e-399", 10.0 / 9.0 },

        // The double nearest to a number too small for one, as any number reader rounds it.
        { "smallest double", "4.9406564584124654e-324", smallest },
        { "below half the smallest double", "1e-400", 0.0 },
        { "negative below half the smallest double", "-1e-400", 0.0 },
        { "huge negative exponent", "1e-99999999999999999999", 0.0 },
        { "thousands of zeros before a digit", "0." + repeated ("0", 5000) + "1", 0.0 },

        // Beyond a double is no finite number.
        { "digits beyond a double", repeated ("9", 309), std::nullopt },
        { "thousands of digits", repeated ("1", 5000), std::nullopt },
        { "exponent beyond a double", "1e400", std::nullopt },
        { "negative exponent beyond a double", "-1e400", std::nullopt },
        { "just beyond the largest double", "1.7976931348623159e308", std::nullopt },
        { "huge exponent", "1e99999999999999999999", std::nullopt },
        { "thousands of exponent digits", "1e" + repeated ("9", 5000), std::nullopt },
        { "infinity", inf, std::nullopt },
        { "minus infinity", -inf, std::nullopt },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt },

        // Anything else in the text.
        { "junk after", "7.5 dollars", std::nullopt },
        { "junk before", "$7.5", std::nullopt },
        { "two points", "7.5.1", std::nullopt },
        { "three parts", "1.2.3", std::nullopt },
        { "two points before digits", "..5", std::nullopt },
        { "point alone", ".", std::nullopt },
        { "signed point alone", "-.", std::nullopt },
        { "comma", "7,5", std::nullopt },
        { "exponent without digits", "1e", std::nullopt },
        { "exponent with a sign without digits", "1e+", std::nullopt },
        { "exponent alone", "e3", std::nullopt },
        { "exponent after a point alone", ".e3", std::nullopt },
        { "exponent with a fraction", "1e3.5", std::nullopt },
        { "blank inside an exponent", "1e 3", std::nullopt },
        { "two exponents", "1e3e3", std::nullopt },
        { "hexadecimal", "0x10", std::nullopt },
        { "hexadecimal with an exponent", "0x1p3", std::nullopt },
        { "sign alone", "-", std::nullopt },
        { "two signs", "--7", std::nullopt },
        { "sign after blanks inside", "- 7", std::nullopt },
        { "blank inside", "7 .5", std::nullopt },
        { "empty", "", std::nullopt },
        { "blanks", " \t\n\v\f\r", std::nullopt },
        { "infinity in words", "inf", std::nullopt },
        { "infinity in full words", "Infinity", std::nullopt },
        { "negative infinity in words", "-inf", std::nullopt },
        { "NaN in words", "nan", std::nullopt },
        { "NaN in capitals", "NaN", std::nullopt },
        { "NaN with a payload", "nan(1)", std::nullopt },
        { "other digits", character (0x0667), std::nullopt },
        { "full-width digits", character (0xff17), std::nullopt },
        { "a digit among full-width ones", character (0xff17) + "." + character (0xff15), std::nullopt },
        { "no-break spaces around", character (0xa0) + "7.5" + character (0xa0), std::nullopt },
        { "em spaces around", character (0x2003) + "7.5" + character (0x2003), std::nullopt },
        { "ideographic space after", "7.5" + character (0x3000), std::nullopt },
        { "next-line character after", "7.5" + character (0x85), std::nullopt },
        { "flag", true, std::nullopt },
        { "missing", juce::var(), std::nullopt },
        { "list", juce::Array<juce::var> { 1 }, std::nullopt },
        { "object", new juce::DynamicObject(), std::nullopt },
    };

    // The first pass runs before the test sets any locale.
    for (const auto& c : cases)
        EXPECT_EQ (DecimalNumber::read (c.value), c.read) << c.what;

    // The same under a locale whose character classes take wide spaces for blanks.
    const Utf8Locale utf8;
    // If no UTF-8 locale can be made, the test stops here, and the second pass does not run.
    ASSERT_TRUE (utf8.active) << "no UTF-8 locale here";

    // Under UTF-8 character classes, the no-break, em, ideographic and next-line spaces may count
    // as blanks to locale-aware checks, yet the same table still expects texts with them refused.
    for (const auto& c : cases)
        EXPECT_EQ (DecimalNumber::read (c.value), c.read) << c.what << " (UTF-8 character classes)";
}
