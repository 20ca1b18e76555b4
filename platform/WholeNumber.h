#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

/** The one reader of a whole number that comes from outside: a file, a web reply, the settings,
    a host's state or play head. Such a value may be missing, of another type, a fraction, NaN or
    far beyond an int, and casting a huge or NaN double straight to int is undefined.

    NaN, a missing value (void), an object and a list are never a whole number. The caller says
    what else counts:

    - refuse: only a value that is wholly a whole number within lowest..highest: an int, an
      int64, a double without a fraction, or a text of digits with a sign at most (blanks around
      it). A flag, a fraction, any other text and a number beyond the range (an infinity too) are
      none.
    - clamp: read as juce::var converts, without its undefined cases: a fraction toward zero, a
      text by the number it begins with (digits, a fraction, an exponent), a flag as 0 or 1, and
      a number beyond the range as the range's nearer end. A text that begins with no number is
      none.

    Stateless; any thread.
*/
struct WholeNumber
{
    enum Beyond
    {
        refuse,
        clamp
    };

    static constexpr int lowestInt = std::numeric_limits<int>::min();
    static constexpr int highestInt = std::numeric_limits<int>::max();

    /** The whole number in value, or nothing. */
    static std::optional<int> read (const juce::var& value, Beyond beyond, int lowest = lowestInt, int highest = highestInt);
};
