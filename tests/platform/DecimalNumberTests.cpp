#include "platform/DecimalNumber.h"

#include <gtest/gtest.h>

TEST (DecimalNumber, OnlyAFiniteNumberOrATextWhollyOfSignDigitsAndFractionIsADecimal)
{
    struct Case
    {
        const char* what;
        juce::var value;
        std::optional<double> read;
    };

    const auto inf = std::numeric_limits<double>::infinity();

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
        { "leading zeros", "007.50", 7.5 },
        { "long fraction", "0." + juce::String::repeatedString ("3", 500), 1.0 / 3.0 },
        { "largest whole digits", juce::String::repeatedString ("9", 308), 1.0e308 },
        { "zeros before the digits of a double", juce::String::repeatedString ("0", 2000) + "7.5", 7.5 },
        { "digits beyond a double", juce::String::repeatedString ("9", 309), std::nullopt },
        { "thousands of digits", juce::String::repeatedString ("1", 5000), std::nullopt },
        { "infinity", inf, std::nullopt },
        { "minus infinity", -inf, std::nullopt },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), std::nullopt },
        { "junk after", "7.5 dollars", std::nullopt },
        { "junk before", "$7.5", std::nullopt },
        { "two points", "7.5.1", std::nullopt },
        { "comma", "7,5", std::nullopt },
        { "exponent", "1e3", std::nullopt },
        { "hexadecimal", "0x10", std::nullopt },
        { "point without a fraction", "7.", std::nullopt },
        { "point without whole digits", ".5", std::nullopt },
        { "sign alone", "-", std::nullopt },
        { "two signs", "--7", std::nullopt },
        { "blank inside", "7 .5", std::nullopt },
        { "empty", "", std::nullopt },
        { "blanks", "   ", std::nullopt },
        { "infinity in words", "inf", std::nullopt },
        { "NaN in words", "nan", std::nullopt },
        { "other digits", juce::String::charToString (0x0667), std::nullopt },
        { "full-width digits", juce::String::charToString (0xff17), std::nullopt },
        { "flag", true, std::nullopt },
        { "missing", juce::var(), std::nullopt },
        { "list", juce::Array<juce::var> { 1 }, std::nullopt },
        { "object", new juce::DynamicObject(), std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DecimalNumber::read (c.value), c.read) << c.what;
}
