#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one reader of a decimal number that comes from outside (a web reply, a file), and the one
    grammar of a number in text, which WholeNumber reads whole numbers by too.

    A decimal is a finite double: an int, an int64, a finite double, or a text that is wholly a
    number as number readers read it: an optional sign, ASCII digits on either side of an
    optional point, and an optional exponent (e or E, a sign at most, digits), with the C
    locale's white space around it at most (never the process locale's, which a host sets). It
    reads as the nearest double, so a number too small for one is zero. Other digits, words for
    infinity or NaN, hexadecimal, a flag, an object, a list and a number beyond a double are
    none: a text is read only when the grammar took all of it, never by its start as
    juce::String::getDoubleValue reads any text.

    Stateless; any thread.
*/
struct DecimalNumber
{
    /** What a number in text holds beyond an optional sign and digits. */
    enum class Form
    {
        whole,  // nothing more
        decimal // a point with digits on either side, then an optional exponent
    };

    /** How many characters at the text's start spell a number of that form; 0 when it begins
        with none. Walks the text once. */
    static int lengthAtStart (const juce::String& text, Form form);

    /** The finite decimal number in value, or nothing. */
    static std::optional<double> read (const juce::var& value);
};
