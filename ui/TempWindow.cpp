/*
 * Shows a component it does not own inside a framed holder in a tool window. The window owns the
 * holder through setContentOwned. Closing the window deletes it, and with it the holder. The
 * holder's destructor then takes the shown component out without deleting it. The holder keeps the
 * component inset by the frame on every resize and paints the panel background behind it.
 */
#include "ui/TempWindow.h"

#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

namespace
{
    constexpr int frame = 4;
    constexpr int toolTitleBarHeight = 15;
}

TempWindow::TempWindow (juce::Component& contentToShow)
    : juce::DocumentWindow (windowTitle, juce::Colours::black, juce::DocumentWindow::allButtons, true)
{
    setDraggable (true);
    setResizable (true, true);
    setAlwaysOnTop (true);
    toFront (true);
    setOpaque (true);
    setVisible (true);
    setTitleBarHeight (toolTitleBarHeight);

    // The holder is 8 px wider and taller than the content, so 200x100 content gives a 208x108
    // holder. Passing true lets the window resize itself around that holder.
    auto* holder = new HolderComponent (contentToShow);
    setContentOwned (holder, true);
    // The window has taken the holder's size plus its frame and title bar.
    centreWithSize (getWidth(), getHeight());
}

void TempWindow::closeButtonPressed()
{
    // Nothing may touch this object after the delete. Destroying the window also destroys the
    // owned holder, which releases the shown component.
    delete this;
}

//==============================================================================
TempWindow::HolderComponent::HolderComponent (juce::Component& contentToShow)
    : content (&contentToShow)
{
    addAndMakeVisible (contentToShow);
    setSize (contentToShow.getWidth() + 2 * frame, contentToShow.getHeight() + 2 * frame);
}

TempWindow::HolderComponent::~HolderComponent()
{
    // The shown component belongs to its owner: it only leaves the window.
    if (content != nullptr)
        removeChildComponent (content.getComponent());
}

void TempWindow::HolderComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::backgroundColourId));
    drawPanelBackground (g, *this);
}

void TempWindow::HolderComponent::resized()
{
    // The SafePointer is null once the shown component has been deleted elsewhere, so no bounds
    // are set then.
    if (content != nullptr)
        content->setBounds (frame, frame, getWidth() - 2 * frame, getHeight() - 2 * frame);
}
