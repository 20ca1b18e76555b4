#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The system's shared paint functions. Stateless; called from paint() on the message thread.
// Colours come from the custom colour ids of StyleSheet through the painting component's
// findColour, so a colour set on the component wins over its look-and-feel's.

/** True when colour 10000 of the default look-and-feel is brighter than 0.5. */
bool isLightTheme();

/** A two-layer frame around the whole component; brighter under the mouse and with focus. */
void drawPanelBackground (juce::Graphics&, juce::Component&);

/** A faint highlight band along the top-left corner. */
void drawFrameOutline (juce::Graphics&, juce::Component&);

/** A rounded panel in the given colour with a lit rim. */
void drawTintedPanel (juce::Graphics&, juce::Rectangle<float> area, juce::Colour);

/** A rounded box with a horizontal gradient of colours 10001 and 10002. */
void drawGradientBox (juce::Graphics&, juce::Component&);

/** The background of a toggle or push button. */
void drawToggleBackground (juce::Graphics&, juce::Component&, bool highlighted, bool on);

/** The same background in a colour the button chose for itself, shaded under the mouse and
    more while pressed. */
void drawColouredButtonBackground (juce::Graphics&, juce::Component&, juce::Colour, bool highlighted, bool down);

/** Two triangles in the square at the right end of the component. */
void drawUpDownArrows (juce::Graphics&, juce::Component&);

/** Four shaded edges lit from the middle of the display; transparent black means colour 10020. */
void drawBevelEdges (juce::Graphics&, juce::Component&, juce::Colour colour = juce::Colour());

/** A wave curve on the graph's background, mapped inside a 4-pixel margin. */
void drawWaveCurve (juce::Graphics&, juce::Component& graph, juce::Path curve);

/** A panel that brightens under the mouse and when it is a window of its own. */
void drawHoverPanel (juce::Graphics&, juce::Component&);

/** A path through the points, closed back to the first one when asked. */
juce::Path makePolyline (std::initializer_list<juce::Point<float>> points, bool closed);

/** The text with its first character in upper case. */
juce::String capitalizeFirstLetter (juce::String text);
