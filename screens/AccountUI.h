#pragma once

#include "core/MySharedData.h"
#include "screens/LoginLayout.h"
#include "screens/SectionSelector.h"
#include "ui/ColorShiftingComponent.h"

class InternalPlugin;

/** The account page, a fixed 640 x 422 panel titled "Welcome to Varnwell!".

    Nobody signed in: the login and sign-up form. Signed in: the section selector on the left and
    the chosen section's page in a scrolling view on the right. Which face shows is decided afresh
    at every layout, and the page lays itself out again on every change message of the selector,
    the login form and the profile page, so a login or a logout switches the face without
    reopening the page.

    The section pages are all made with the page (their requests start when it opens) and live as
    long as it; the view only shows one of them. A page that goes first (the profile page is
    deleted at shutdown on its own, possibly before this one) is let go, never deleted twice. The editor shows the page on a Screen overlay,
    which owns it; the close button deletes the page, and the overlay goes with it.

    Message thread only; the change messages it follows are the framework's asynchronous ones.
*/
class AccountUI : public ColorShiftingComponent,
                  public juce::Button::Listener,
                  public juce::ChangeListener,
                  public juce::DeletedAtShutdown
{
public:
    using SectionSelector = ::SectionSelector;

    /** processor: the editor's, for the search page; not owned, outlives the page. */
    explicit AccountUI (InternalPlugin* processor);
    ~AccountUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The page of a section, null for a section without one. */
    juce::Component* getPage (int section) const noexcept { return pages[section]; }

    /** The page the view shows now, null while it shows none. */
    juce::Component* getShownPage() const noexcept { return view.getViewedComponent(); }

    SectionSelector& getSelector() noexcept { return selector; }
    LoginLayout& getLoginForm() noexcept { return loginForm; }
    juce::Viewport& getView() noexcept { return view; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    InternalPlugin* getProcessor() const noexcept { return processor; }

    static constexpr const char* title = "Welcome to Varnwell!";
    static constexpr int pageWidth = 640, pageHeight = 422;

private:
    void showSelectedPage();
    void letGo (juce::Component& page);

    // The component base watches the page itself; this watches its section pages.
    struct PageWatcher final : public juce::ComponentListener
    {
        explicit PageWatcher (AccountUI& o) : owner (o) {}
        void componentBeingDeleted (juce::Component& page) override { owner.letGo (page); }
        AccountUI& owner;
    };

    juce::OwnedArray<juce::Component> pages;
    PageWatcher pageWatcher { *this };
    juce::TextButton closeButton { "X" };
    juce::Viewport view;
    SectionSelector selector;
    LoginLayout loginForm;
    juce::SharedResourcePointer<MySharedData> sharedData;
    InternalPlugin* processor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountUI)
};
