/*
 * Helpers for pixel tests: a fixture that makes a StyleSheet the default look-and-feel and sets
 * its colour scheme, functions that paint into fresh transparent software ARGB images, and checks
 * that scan those images pixel by pixel. StyleSheetTest::SetUp applies the default base colour as
 * a dark scheme before each test. It creates the sheet on first use through styleSheet(), and
 * later useScheme calls change that same shared instance. The checks read pixels with getPixelAt
 * and compare colours channel by channel through coloursClose.
 */
#include "ui/support/PixelTesting.h"

void StyleSheetTest::SetUp()
{
    // Passing false for light picks the dark scheme, and contrast takes its default of zero.
    useScheme (juce::Colour (StyleSheet::defaultBaseColour), false);
}

StyleSheet& StyleSheetTest::styleSheet()
{
    // The default look-and-feel is weakly referenced: after a shut-down clean-up a new one is made.
    if (auto* existing = StyleSheet::getDefault())
        return *existing;

    // The new sheet is handed to JUCE as the default look-and-feel and no pointer is kept here, so
    // the next call finds it again through getDefault.
    auto* created = new StyleSheet();
    juce::LookAndFeel::setDefaultLookAndFeel (created);
    return *created;
}

void StyleSheetTest::useScheme (juce::Colour base, bool light, float contrast)
{
    styleSheet().setColourScheme (base, light, contrast);
}

juce::Image renderWith (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    // The true argument clears the image, so pixels left unpainted stay fully transparent, which
    // isBlank and mostOpaquePixel rely on.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

juce::Image renderComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Passing true paints the component's children as well as the component itself.
    component.paintEntireComponent (g, true);
    return image;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes are unequal at once, which also keeps the pixel loop from reading
    // outside b.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

testing::AssertionResult coloursClose (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The tolerance is per channel and inclusive: with 2, a red of 200 matches 202 but not 203.
    auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "colour " << actual.toDisplayString (true)
                                       << " is not within " << tolerance << " of " << expected.toDisplayString (true);
}

bool showsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Clipping keeps getPixelAt inside the image. An area lying wholly outside becomes empty, and
    // the function then returns false.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursClose (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

juce::Colour mostOpaquePixel (const juce::Image& image)
{
    // A default Colour is transparent black with alpha zero, so an all-transparent image returns
    // it. The strict greater-than keeps the first pixel found at the highest alpha.
    juce::Colour best;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                best = image.getPixelAt (x, y);

    return best;
}
