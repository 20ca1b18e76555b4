/*
 * Pins down how WholeNumber::read turns a juce::var into an int within a range, in its two modes.
 * With refuse it returns a value only for a whole number inside the range, whether given as an
 * int, int64, double or blank-trimmed text. With clamp it also takes fractions (cut toward zero),
 * the leading number before garbage, and booleans, and it pulls anything outside the range to the
 * nearer bound. Missing values, NaN, words, lists and objects give nothing in either mode.
 */
#include "platform/WholeNumber.h"

#include <gtest/gtest.h>

namespace
{
    // The int bounds as WholeNumber names them. The first test passes them as the range, so only
    // the type's own limits decide.
    constexpr auto lowest = WholeNumber::lowestInt;
    constexpr auto highest = WholeNumber::highestInt;
    constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto largest64 = std::numeric_limits<juce::int64>::max();
    constexpr auto smallest64 = std::numeric_limits<juce::int64>::min();

    // refused and clamped hold the expected result of each mode; an empty optional means no number
    // comes back.
    struct Case
    {
        const char* what;
        juce::var value;
        std::optional<int> refused, clamped;
    };

    // Reads the same value once in each mode, with the same bounds, and tags a failure with its
    // mode.
    void check (const Case& c, int low, int high)
    {
        EXPECT_EQ (WholeNumber::read (c.value, WholeNumber::refuse, low, high), c.refused) << c.what << " (refused)";
        EXPECT_EQ (WholeNumber::read (c.value, WholeNumber::clamp, low, high), c.clamped) << c.what << " (clamped)";
    }

    // Containers, which neither mode reads as a number.
    juce::var list() { return juce::Array<juce::var> { 1, 2 }; }
    juce::var object() { return new juce::DynamicObject(); }
} // namespace

TEST (WholeNumber, HostileValuesAcrossTheWholeIntRange)
{
    // 2147483648 is one past highest, so refuse drops it and clamp gives highest, while
    // -2147483648 is lowest itself and passes both. "12abc" clamps to its leading 12, "1e300px" to
    // highest, and "0x10" to the 0 before the x.
    const Case cases[] {
        { "missing", juce::var(), {}, {} },
        { "whole", 12, 12, 12 },
        { "negative", -7, -7, -7 },
        { "zero", 0, 0, 0 },
        { "whole double", 3.0, 3, 3 },
        { "fraction", 3.9, {}, 3 },
        { "negative fraction", -3.9, {}, -3 },
        { "fraction below one", 0.5, {}, 0 },
        { "largest int", highest, highest, highest },
        { "smallest int", lowest, lowest, lowest },
        { "2^31 as a double", 2147483648.0, {}, highest },
        { "2^31 as an int64", (juce::int64) 1 << 31, {}, highest },
        { "2^31 as text", "2147483648", {}, highest },
        { "-2^31 - 1 as an int64", -((juce::int64) 1 << 31) - 1, {}, lowest },
        { "-2^31 as text", "-2147483648", lowest, lowest },
        { "2^63 as a double", 9223372036854775808.0, {}, highest },
        { "2^63 as text", "9223372036854775808", {}, highest },
        { "largest int64", largest64, {}, highest },
        { "smallest int64", smallest64, {}, lowest },
        { "huge", 1.0e300, {}, highest },
        { "huge negative", -1.0e300, {}, lowest },
        { "huge as text", "1e300", {}, highest },
        { "whole with an exponent", "1e3", {}, 1000 },
        { "long digits", "99999999999999999999999", {}, highest },
        { "infinity", inf, {}, highest },
        { "minus infinity", -inf, {}, lowest },
        { "NaN", notANumber, {}, {} },
        { "text", "42", 42, 42 },
        { "text with blanks", " \t42\n", 42, 42 },
        { "signed text", "+7", 7, 7 },
        { "negative text", "-7", -7, -7 },
        { "fraction as text", "12.75", {}, 12 },
        { "whole double as text", "12.0", {}, 12 },
        { "exponent", "1.5E2", {}, 150 },
        { "only a fraction", ".5", {}, 0 },
        { "a point at the end", "5.", {}, 5 },
        { "empty", "", {}, {} },
        { "blanks", "   ", {}, {} },
        { "word", "abc", {}, {} },
        { "number with garbage", "12abc", {}, 12 },
        { "hexadecimal", "0x10", {}, 0 },
        { "thousands", "1,000", {}, 1 },
        { "two numbers", "1 2", {}, 1 },
        { "sign alone", "-", {}, {} },
        { "exponent alone", "e5", {}, {} },
        { "exponent without digits", "1e", {}, 1 },
        { "quoted text", "7' OR '1'='1", {}, 7 },
        { "huge with garbage", "1e300px", {}, highest },
        { "NaN as text", "nan", {}, {} },
        { "infinity as text", "inf", {}, {} },
        { "true", true, {}, 1 },
        { "false", false, {}, 0 },
        { "list", list(), {}, {} },
        { "object", object(), {}, {} },
    };

    for (const auto& c : cases)
        check (c, lowest, highest);
}

TEST (WholeNumber, ANarrowRangeRefusesOrClampsWhatLiesBeyondIt)
{
    // 0.9 is cut toward zero to 0, then pulled up to the low bound 1. true reads as 1, which lies
    // inside the range, yet refuse still drops it.
    const Case cases[] {
        { "lowest", 1, 1, 1 },
        { "highest", 16, 16, 16 },
        { "below", 0, {}, 1 },
        { "above", 17, {}, 16 },
        { "negative", -5, {}, 1 },
        { "fraction inside", 16.9, {}, 16 },
        { "fraction toward zero below", 0.9, {}, 1 },
        { "above as text", "17", {}, 16 },
        { "above as an int64", (juce::int64) 1 << 40, {}, 16 },
        { "huge", 1.0e300, {}, 16 },
        { "minus infinity", -inf, {}, 1 },
        { "NaN", notANumber, {}, {} },
        { "above with garbage", "17abc", {}, 16 },
        { "flag", true, {}, 1 },
        { "word", "x", {}, {} },
    };

    // Every case is read against the range 1 to 16.
    for (const auto& c : cases)
        check (c, 1, 16);
}
