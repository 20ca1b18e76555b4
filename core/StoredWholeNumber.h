#pragma once

#include <juce_core/juce_core.h>
#include <optional>

/** A stored whole number, written as a number or as its decimal text (a sign at most, then at
    most nine digits); nothing when it is missing, is no whole number or lies outside
    lowest..highest. Stored files come from outside, so nothing here can overflow.
*/
std::optional<int> readStoredWholeNumber (const juce::var& stored, int lowest, int highest);
