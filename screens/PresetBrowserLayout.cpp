/*
 * Builds a page for finding and loading a preset, with the search screen on the left two thirds
 * and the details box and Load button in the right third. A 100 ms timer polls the table's focused
 * row, shows that row in the details box and enables Load. Load asks the processor to load the
 * row's load name inside a use of its lifetime.
 */
#include "screens/PresetBrowserLayout.h"

#include "core/InternalPlugin.h"
#include "screens/ItemRows.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"

PresetBrowserLayout::PresetBrowserLayout (InternalPlugin& processorToServe)
    : searchScreen (processorToServe),
      detailsBox (preset),
      processor (processorToServe),
      processorLifetime (processorToServe.getLifetime())
{
    addAndMakeVisible (loadButton);
    loadButton.addListener (this);
    loadButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    // Load stays disabled until timerCallback first takes a focused row; before that, preset is
    // the page's own empty tree.
    loadButton.setEnabled (false);

    addAndMakeVisible (searchScreen);
    addAndMakeVisible (detailsBox);

    setSize (pageWidth, pageHeight);
    startTimer (focusPollMs);
    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    toFront (true);
}

PresetBrowserLayout::~PresetBrowserLayout()
{
    stopTimer();
    loadButton.removeListener (this);
}

PresetBrowserLayout* PresetBrowserLayout::open (InternalPlugin& processorToServe)
{
    auto* page = new PresetBrowserLayout (processorToServe);

    // The overlay owns the window and the window the page; hiding the page closes both.
    new Screen (new SettingsWindow (processorToServe.getName() + titleSuffix, page));
    return page;
}

//==============================================================================
void PresetBrowserLayout::mouseDown (const juce::MouseEvent&)
{
    setAlwaysOnTop (true);
    toFront (true);
}

void PresetBrowserLayout::resized()
{
    ColorShiftingComponent::resized();

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto left = [] (float v) { return (int) v; };

    // With the default 700 x 450 page, the search screen is (4, 30, 458, 416), the details box is
    // (466, 30, 229, 386) and Load is (470, 420, 221, 26), which leaves Load 4 pixels below the
    // details box.
    searchScreen.setBounds (4, 30, left (2.0f * w / 3.0f - 8.0f), left (h - 34.0f));
    detailsBox.setBounds (left (2.0f * w / 3.0f), 30, left (w / 3.0f - 4.0f), left (h - 64.0f));
    loadButton.setBounds (detailsBox.getX() + 4, left (h - 30.0f), detailsBox.getWidth() - 8, 26);
    loadButton.toFront (false);
    loadButton.setAlwaysOnTop (true);
}

//==============================================================================
void PresetBrowserLayout::timerCallback()
{
    const auto focused = ItemRows::focusedRow (searchScreen.getItemTable().focusedItem);

    // The table puts a fresh copy in at every click, so a new object means a new focus.
    if (focused == preset)
        return;

    preset = focused;
    detailsBox.showItem (preset);
    loadButton.setEnabled (true);
}

void PresetBrowserLayout::buttonClicked (juce::Button* button)
{
    if (button != &loadButton)
        return;

    const auto name = ItemRows::loadName (preset);
    // The load runs while this use is held; a processor that has gone, or a row with no load name,
    // makes the click do nothing.
    const auto use = processorLifetime.use();

    if (name.isEmpty() || ! use)
        return;

    // Last: hiding deletes the window, the overlay and this page.
    if (processor.loadPresetByName (name, true))
        setVisible (false);
}
