/*
 * Shows a wave generator's recent output as a curve and lets the pointer set two parameters by
 * position. A 50 ms timer repaints, and each paint first drains the generator's waiting display
 * values into a 512-entry ring, then draws the ring oldest to newest. The handle is drawn at the
 * skewed display positions of the x and y parameters. Presses and drags write those parameters by
 * undoing that skew. The chooser fades in on entry and out on exit, and hides while the graph is
 * pressed.
 */
#include "ui/WaveGeneratorGraph.h"

#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

namespace
{
    // The open hand: '#' outline, '.' fill, anything else transparent.
    constexpr const char* handPicture[] = {
        "      ##        ",
        "   ## #..###    ",
        "  #..##..#..#   ",
        "  #..##..#..# # ",
        "   #..#..#..##.#",
        "   #..#..#..#..#",
        " ## #........#.#",
        "#..##.........# ",
        "#...#........#  ",
        " #...........#  ",
        "  #..........#  ",
        "  #.........#   ",
        "   #........#   ",
        "    #......#    ",
        "    #......#    ",
        "                ",
    };

    juce::Image makeHandImage()
    {
        juce::Image image (juce::Image::ARGB, 16, 16, true);

        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const auto c = handPicture[y][x];

                if (c == '#')
                    image.setPixelAt (x, y, juce::Colours::black);
                else if (c == '.')
                    image.setPixelAt (x, y, juce::Colours::white);
            }

        return image;
    }

    // Made once and shared by every graph that lives.
    struct OpenHandCursor
    {
        juce::MouseCursor cursor { makeHandImage(), 8, 7 };
    };

    constexpr int chooserFadeInMs = 250;
    constexpr int chooserExitFadeMs = 1000;
    constexpr int chooserPressFadeMs = 500;
}

WaveGeneratorGraph::WaveGeneratorGraph()
    : animator()
{
    addChildComponent (waveChooser);
    waveChooser.addChangeListener (this);
    setMouseCursor (juce::SharedResourcePointer<OpenHandCursor>()->cursor);
    setOpaque (true);
    startTimer (repaintIntervalMs);
}

WaveGeneratorGraph::~WaveGeneratorGraph()
{
    stopTimer();
    waveChooser.removeChangeListener (this);
}

void WaveGeneratorGraph::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The chooser's selected index is written as the wave type, so the chooser's item order must
    // match the generator's wave types.
    if (generator != nullptr)
        generator->setWaveType (waveChooser.getSelectedItemIndex());
}

void WaveGeneratorGraph::resized()
{
    ColorShiftingComponent::resized();
    // A 40 by 20 box, 2 pixels in from the top and right edges.
    waveChooser.setBounds (getWidth() - 42, 2, 40, 20);
}

//==============================================================================
void WaveGeneratorGraph::fadeChooserIn (int milliseconds)
{
    animator.fadeIn (&waveChooser, milliseconds);
}

void WaveGeneratorGraph::fadeChooserOut (int milliseconds)
{
    animator.fadeOut (&waveChooser, milliseconds);
}

void WaveGeneratorGraph::mouseEnter (const juce::MouseEvent&)
{
    // Raises the chooser above the graph without taking keyboard focus.
    waveChooser.toFront (false);
    fadeChooserIn (chooserFadeInMs);
}

void WaveGeneratorGraph::mouseExit (const juce::MouseEvent&)
{
    // Moving from the graph onto the chooser keeps it.
    if (! isMouseOver (true))
        fadeChooserOut (chooserExitFadeMs);
}

void WaveGeneratorGraph::setParametersFrom (juce::Point<float> position)
{
    if (xParam == nullptr || yParam == nullptr)
        return;

    // Maps the point to 0..1 with y flipped so the top is 1: on a 200 by 100 graph, (50, 0) gives
    // a = 0.25, b = 1. Clamping keeps drags outside the graph at the edges.
    const auto a = juce::jlimit (0.0f, 1.0f, position.x / (float) getWidth());
    const auto b = juce::jlimit (0.0f, 1.0f, 1.0f - position.y / (float) getHeight());

    auto unskewed = [] (MidiParam& param, float value) {
        auto* object = param.getValueObject();
        // Without a value object, the display position is written unchanged.
        return object != nullptr ? object->removeSkew (value) : (double) value;
    };

    const auto x = unskewed (*xParam, a);
    const auto y = unskewed (*yParam, b);
    xParam->setNormalisedValue (x, 0.0);
    yParam->setNormalisedValue (y, 0.0);
}

void WaveGeneratorGraph::mouseDown (const juce::MouseEvent& e)
{
    setParametersFrom (e.position);

    // Hidden while pressed so the chooser does not cover the handle; mouseUp fades it back.
    if (hideChooserWhilePressed)
        fadeChooserOut (chooserPressFadeMs);
}

void WaveGeneratorGraph::mouseDrag (const juce::MouseEvent& e)
{
    setParametersFrom (e.position);
}

void WaveGeneratorGraph::mouseUp (const juce::MouseEvent&)
{
    if (hideChooserWhilePressed)
        fadeChooserIn (chooserPressFadeMs);
}

//==============================================================================
int WaveGeneratorGraph::readWaitingValues()
{
    // Only called from paint after the generator was checked.
    auto n = generator->getNumReady();

    // Only the newest values fit; the oldest surplus is skipped.
    if (n > historySize)
    {
        // With 700 waiting, the 188 oldest are dropped and 512 are read.
        generator->dropDisplayValues (n - historySize);
        n = historySize;
    }

    if (n <= 0)
        return 0;

    // Reads in two parts where the ring wraps: with writePosition 400 and n 200, 112 go to
    // 400..511 and 88 to 0..87, and writePosition becomes 88.
    const auto first = juce::jmin (n, historySize - writePosition);
    generator->readDisplayValues (history.data() + writePosition, first);

    if (n > first)
        generator->readDisplayValues (history.data(), n - first);

    writePosition = (writePosition + n) % historySize;
    return n;
}

juce::Path WaveGeneratorGraph::makeCurve() const
{
    juce::Path curve;
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto* depth = yParam != nullptr ? yParam->getValueObject() : nullptr;
    const auto scale = depth != nullptr ? (float) depth->getNormalisedValue() : 1.0f;

    for (int i = 0; i < historySize; ++i)
    {
        // writePosition is the next slot to overwrite, so starting there reads oldest first.
        const auto v = history[(size_t) ((i + writePosition) % historySize)] * scale;
        const auto x = (float) (int) (w * (float) i / (float) historySize);
        // Scaled v of 1 lands at the top (y = 0), -1 at the bottom (y = h). The y parameter's
        // normalised value shrinks the curve toward the middle.
        const auto y = (1.0f - (v + 1.0f) * 0.5f) * h;

        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    return curve;
}

void WaveGeneratorGraph::paintHandle (juce::Graphics& g)
{
    auto* xObject = xParam != nullptr ? xParam->getValueObject() : nullptr;
    auto* yObject = yParam != nullptr ? yParam->getValueObject() : nullptr;
    const auto w = getWidth(), h = getHeight();

    // Needs both value objects and more than 9 pixels each way, so the 10-pixel circle fits.
    if (xObject == nullptr || yObject == nullptr || w <= 9 || h <= 9)
        return;

    // applySkew undoes the removeSkew in setParametersFrom, so the handle sits where the pointer
    // put it.
    const auto a = (float) xObject->applySkew (xObject->getNormalisedValue());
    const auto b = (float) yObject->applySkew (yObject->getNormalisedValue());
    const auto circle = juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ (float) w * a, (float) h - (float) h * b });
    const auto colour = findColour (StyleSheet::accentColourId);

    juce::Graphics::ScopedSaveState state (g);
    // Keeps the circle inside the 1-pixel border that the bevel edges draw.
    g.reduceClipRegion (1, 1, w - 2, h - 2);
    g.setColour (colour.withAlpha ((juce::uint8) 153));
    g.fillEllipse (circle);
    g.setColour (colour);
    g.drawEllipse (circle, 1.3f);
}

void WaveGeneratorGraph::paint (juce::Graphics& g)
{
    if (generator != nullptr)
        drawWaveCurve (g, *this, readWaitingValues() > 0 ? makeCurve() : juce::Path());
    else
        g.fillAll (findColour (StyleSheet::deepestBackgroundColourId));

    paintHandle (g);
    drawBevelEdges (g, *this);
}
