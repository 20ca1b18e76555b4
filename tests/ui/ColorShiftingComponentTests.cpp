/*
 * Checks when a ColorShiftingComponent copies its explicitly set colours into its child
 * components. A new child takes the parent's colours as it is added. A colour set later reaches
 * existing children only at the next change to the child list, and the copy goes one level down,
 * not to grandchildren. A child already holding the same value gets no colourChanged call. The
 * last test checks that moving a window repaints a ColorShiftingComponent inside it.
 */
#include "ui/support/PixelTesting.h"
#include "support/MessagePump.h"
#include "ui/ColorShiftingComponent.h"

namespace
{
    // Counts colourChanged calls, so a test can tell whether a copied colour actually changed the
    // child.
    struct CountingChild : public juce::Component
    {
        void colourChanged() override { ++colourChanges; }
        int colourChanges = 0;
    };

    // Counts its paint calls, so the move test can see a repaint reach the component inside the
    // window.
    struct PaintCounter : public ColorShiftingComponent
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::darkgrey);
        }

        std::atomic<int> paints { 0 };
    };

    struct OpaqueWindow : public juce::Component
    {
        OpaqueWindow() { setOpaque (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };
}

class ColorShifting : public StyleSheetTest
{
};

TEST_F (ColorShifting, NewChildTakesTheParentsExplicitColoursOnce)
{
    ColorShiftingComponent parent;
    parent.setColour (StyleSheet::controlColourId, juce::Colours::orange);

    CountingChild child;
    parent.addAndMakeVisible (child);

    EXPECT_EQ (child.findColour (StyleSheet::controlColourId), juce::Colours::orange);
    EXPECT_EQ (child.colourChanges, 1);

    CountingChild alreadyOrange;
    alreadyOrange.setColour (StyleSheet::controlColourId, juce::Colours::orange);
    // Setting the colour just now notified the child, so the count is reset to see only what
    // adding it does.
    alreadyOrange.colourChanges = 0;
    parent.addAndMakeVisible (alreadyOrange);

    EXPECT_EQ (alreadyOrange.colourChanges, 0) << "a child with the same value is not notified";
}

TEST_F (ColorShifting, ColourSetLaterReachesChildrenOnlyWhenTheChildListChanges)
{
    ColorShiftingComponent parent;
    CountingChild child;
    parent.addAndMakeVisible (child);

    parent.setColour (StyleSheet::textColourId, juce::Colours::red);
    // Nothing is copied when the colour is set; the next addAndMakeVisible is what spreads it to
    // every child.
    EXPECT_FALSE (child.isColourSpecified (StyleSheet::textColourId));

    CountingChild another;
    parent.addAndMakeVisible (another);
    EXPECT_EQ (child.findColour (StyleSheet::textColourId), juce::Colours::red);
    EXPECT_EQ (another.findColour (StyleSheet::textColourId), juce::Colours::red);
}

TEST_F (ColorShifting, ColoursGoOneLevelDownAtATime)
{
    ColorShiftingComponent top, middle;
    CountingChild leaf;
    middle.addAndMakeVisible (leaf);

    top.setColour (StyleSheet::outlineColourId, juce::Colours::blue);
    top.addAndMakeVisible (middle);

    EXPECT_EQ (middle.findColour (StyleSheet::outlineColourId), juce::Colours::blue);
    // Adding middle copies blue into middle only; leaf gets nothing because middle's own child
    // list did not change.
    EXPECT_FALSE (leaf.isColourSpecified (StyleSheet::outlineColourId));
}

TEST_F (ColorShifting, MovingTheWindowRepaintsComponentsInside)
{
    OpaqueWindow window;
    window.setBounds (100, 100, 200, 150);

    PaintCounter inner;
    inner.setBounds (20, 20, 50, 50);
    window.addAndMakeVisible (inner);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return inner.paints > 0; }));
    // Lets the first round of paints settle, so before counts only paints that came before the
    // move.
    pumpMessagesFor (300);

    const auto before = inner.paints.load();
    window.setTopLeftPosition (300, 200);

    // Allows up to 5 s for the move to reach a repaint of the inner component.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return inner.paints > before; }, 5000));
    window.removeFromDesktop();
}
