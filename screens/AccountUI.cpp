/*
 * Lays out an account panel with a close button, a login form shown while signed out, and, once
 * signed in, a section selector beside a viewport holding the chosen section's page. The
 * constructor makes the pages in section order (a search page only when a processor is given), so
 * the selector's index picks a page from pages. Changes from the selector, the login form and the
 * profile page all just rerun resized, which chooses what is visible and shows the selected page.
 * letGo takes a page out so the panel neither shows it nor keeps its slot.
 */
#include "screens/AccountUI.h"

#include "screens/NewsList.h"
#include "screens/SearchLayout.h"
#include "screens/UserProfileLayout.h"
#include "ui/SettingsWindow.h"
#include "ui/StyleSheet.h"

AccountUI::AccountUI (InternalPlugin* processorToUse) : processor (processorToUse)
{
    closeButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    addAndMakeVisible (selector);
    addAndMakeVisible (loginForm);

    // In section order. The news list asks for the news as it is made.
    pages.add (new NewsList());

    auto* profile = new UserProfileLayout();
    pages.add (profile);
    // Only the profile page among the pages is listened to; its changes rerun the layout as the
    // selector's do.
    profile->addChangeListener (this);

    // Without a processor there is no search page, so that section finds no page and
    // showSelectedPage leaves the view unchanged.
    if (processor != nullptr)
        pages.add (new SearchLayout (*processor));

    for (auto* page : pages)
        page->addComponentListener (&pageWatcher);

    view.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (view);

    selector.addChangeListener (this);
    loginForm.addChangeListener (this);
}

AccountUI::~AccountUI()
{
    loginForm.removeChangeListener (this);
    selector.removeChangeListener (this);

    // The profile is found at the myAccount slot only because of the order the constructor adds
    // pages; after letGo that slot is null and the cast yields nothing.
    if (auto* profile = dynamic_cast<UserProfileLayout*> (pages[SectionSelector::myAccount]))
        profile->removeChangeListener (this);

    for (auto* page : pages)
        if (page != nullptr)
            page->removeComponentListener (&pageWatcher);

    // Let go of the shown page before the pages go.
    view.setViewedComponent (nullptr, false);
    closeButton.removeListener (this);
}

void AccountUI::letGo (juce::Component& page)
{
    if (view.getViewedComponent() == &page)
        view.setViewedComponent (nullptr, false);

    const auto index = pages.indexOf (&page);

    // Clearing the slot means later lookups by section find null, and the destructor skips that
    // page.
    if (index >= 0)
        pages.set (index, nullptr, false);
}

void AccountUI::buttonClicked (juce::Button* button)
{
    // The panel destroys itself here, so nothing of it may be touched once this returns.
    if (button == &closeButton)
        delete this;
}

void AccountUI::changeListenerCallback (juce::ChangeBroadcaster*)
{
    resized();
}

void AccountUI::resized()
{
    // Fixed size: whoever sizes the page (the overlay first gives it 300 x 450) gets it back.
    if (getWidth() != pageWidth || getHeight() != pageHeight)
    {
        // setSize calls resized again at the right size, which does the layout; returning here
        // avoids laying out twice.
        setSize (pageWidth, pageHeight);
        return;
    }

    const auto w = getWidth(), h = getHeight();
    closeButton.setBounds (w - 25, 5, 20, 20);

    // A user id of -1 means signed out: the login form shows, and the selector and view hide.
    const auto signedIn = sharedData->getUserId() != -1;
    loginForm.setVisible (! signedIn);
    selector.setVisible (signedIn);

    loginForm.setBounds (20, 140, 200, h - 100);
    selector.setBounds (20, 50, 200, h - 70);

    if (signedIn)
        showSelectedPage();

    view.setBounds (250, 40, w - 260, h - 50);
    view.setVisible (signedIn);

    ColorShiftingComponent::resized();
}

void AccountUI::showSelectedPage()
{
    // A section without a page (below the last band) leaves the view as it was.
    auto* page = pages[selector.getSelected()];

    if (page == nullptr)
        return;

    // The page takes the view's width (w - 260) and a height 10 pixels above the view's (h - 40
    // against h - 50), which the vertical scroll bar covers.
    page->setBounds (0, 0, getWidth() - 260, getHeight() - 40);

    if (view.getViewedComponent() != page)
        view.setViewedComponent (page, false);
}

void AccountUI::paint (juce::Graphics& g)
{
    SettingsWindow::paintPanel (*this, g, title);

    const auto h = getHeight();

    // The one-pixel divider at x 240 runs from y 50 to h - 20, between the selector and the view,
    // so it is drawn only when the height exceeds 70.
    if (h - 20 > 50)
    {
        g.setColour (findColour (StyleSheet::backgroundColourId));
        g.fillRect (240, 50, 1, h - 20 - 50);
    }
}
