/*
 * Builds a titled panel around one owned page and keeps their sizes tied: the panel is the page
 * plus a margin at each side and below, and a title bar above. The constructor sizes the panel
 * from the page, resized places the page back inside it, and childBoundsChanged resizes the panel
 * (recentred in any parent) when the page changes size. The page's listener turns the page being
 * hidden or deleted into the panel deleting itself, while "X" only hides the panel.
 */
#include "ui/SettingsWindow.h"
#include "ui/PaintFunctions.h"
#include "ui/StyleSheet.h"

SettingsWindow::SettingsWindow (const juce::String& titleText, juce::Component* page)
    : title (titleText),
      content (page)
{
    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->addComponentListener (this);
    }

    addAndMakeVisible (closeButton);
    closeButton.setButtonText ("X");
    closeButton.addListener (this);
    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    const auto pageBounds = content != nullptr ? content->getBounds() : juce::Rectangle<int>();
    // A 280 x 400 page gives a 300 x 440 panel; with no page the panel is 20 x 10.
    setSize (pageBounds.getWidth() + 2 * margin, pageBounds.getHeight() + titleHeight + margin);
    setOpaque (false);
}

SettingsWindow::~SettingsWindow()
{
    // Unhooked first, so that deleting the page afterwards, as the member is destroyed, cannot
    // call componentBeingDeleted and delete the panel a second time.
    if (content != nullptr)
        content->removeComponentListener (this);

    closeButton.removeListener (this);
}

void SettingsWindow::paint (juce::Graphics& g)
{
    paintPanel (*this, g, title);
}

void SettingsWindow::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (content != nullptr)
        content->setBounds (margin, titleHeight, w - 2 * margin, h - titleHeight - margin);

    closeButton.setBounds (w - 25, 5, 20, 20);
}

void SettingsWindow::childBoundsChanged (juce::Component* child)
{
    if (child == nullptr || child != content.get())
        return;

    // These sums invert resized, so the page's new size survives the panel's next layout and no
    // further bounds change follows.
    const auto w = content->getWidth() + 2 * margin;
    const auto h = content->getHeight() + titleHeight + margin;

    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds().withSizeKeepingCentre (w, h));
    else
        setSize (w, h);
}

void SettingsWindow::buttonClicked (juce::Button*)
{
    setVisible (false);
}

void SettingsWindow::componentVisibilityChanged (juce::Component& component)
{
    if (&component == content.get() && ! component.isVisible())
        delete this;
}

void SettingsWindow::componentBeingDeleted (juce::Component& component)
{
    if (&component != content.get())
        return;

    component.removeComponentListener (this);
    // The page is already being deleted elsewhere; letting go of it keeps the panel's destruction
    // from deleting it again.
    content.release();
    delete this;
}

void SettingsWindow::paintPanel (juce::Component& c, juce::Graphics& g, const juce::String& titleText)
{
    const auto w = c.getWidth();

    drawTintedPanel (g, c.getLocalBounds().toFloat(), c.findColour (StyleSheet::panelColourId));

    g.setColour (c.findColour (StyleSheet::controlColourId).withAlpha ((juce::uint8) 153));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) titleHeight, 4.0f);

    g.setColour (c.findColour (StyleSheet::accentColourId));
    g.setFont (juce::Font (20.0f));
    g.drawText (titleText, 0, 0, w, titleHeight, juce::Justification::centred, true);
}
