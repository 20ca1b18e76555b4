#pragma once

#include "ui/StyleSheet.h"

#include <gtest/gtest.h>
#include <functional>

/** Installs a StyleSheet with the default dark scheme as the default look-and-feel before each
    test. One instance serves the whole program, as in the product, where the framework deletes
    it at shut-down.
*/
class StyleSheetTest : public testing::Test
{
protected:
    void SetUp() override;

    StyleSheet& styleSheet();
    void useScheme (juce::Colour base, bool light, float contrast = 0.0f);
};

/** Renders a paint function into a transparent ARGB image. */
juce::Image renderWith (int width, int height, const std::function<void (juce::Graphics&)>& paint);

/** Renders a component (and its children) into a transparent ARGB image. */
juce::Image renderComponent (juce::Component&);

bool isBlank (const juce::Image&);
bool sameImages (const juce::Image&, const juce::Image&);

/** Colours equal within a tolerance per channel, for antialiased and gradient pixels. */
testing::AssertionResult coloursClose (juce::Colour actual, juce::Colour expected, int tolerance = 2);

/** The pixel with the highest alpha in the image (the first one found). */
juce::Colour mostOpaquePixel (const juce::Image&);

/** Whether any pixel inside the area of the image is the colour, within the tolerance. */
bool showsColour (const juce::Image&, juce::Rectangle<int> area, juce::Colour, int tolerance);
