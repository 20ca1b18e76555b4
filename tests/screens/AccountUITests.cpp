/*
 * Tests the account page: its fixed size and layout, how a press on the section selector picks a
 * band and the view shows that band's page, and the switch between the signed-out face (login
 * form) and the signed-in face (selector and view) on login and logout. AccountPageTest scripts
 * the news reply before it builds the processor, so every page opened in a test asks for the news
 * and gets two entries. It opens the page by hand, sized as the overlay would size it.
 * AccountPageFromEditor adds an editor that opens the page on its overlay, and it renders each
 * face to snapshot files in the dark and the light scheme. Teardown runs in reverse: page, then
 * processor, then the base fixture.
 */
#include "core/Padmira_AP.h"
#include "screens/AccountUI.h"
#include "screens/NewsList.h"
#include "screens/ScreenTesting.h"
#include "screens/UserProfileLayout.h"
#include "support/FakeMidiDevices.h"
#include "support/Snapshots.h"
#include "ui/AP_Editor.h"
#include "ui/Screen.h"
#include "ui/StyleSheet.h"

namespace
{
    /** A press on the selector at that height, as the mouse gives it. */
    void pressSelectorAt (SectionSelector& selector, float y)
    {
        // An x of 50 lies inside the selector's 200-pixel width, so only y decides the band.
        const juce::Point<float> p (50.0f, y);
        const auto now = juce::Time::getCurrentTime();
        // The event has no modifiers, zero pressure and tilt, the selector as both event component
        // and originator, and one click that was not dragged; mouseDown is called directly rather
        // than through the desktop.
        selector.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                              &selector, &selector, now, p, now, 1, false));
    }

    // The second entry alone carries an action; tests wait for a news list of exactly two items.
    const std::string twoNewsEntries = "[{\"headline\": \"First\", \"body\": \"One\"}, {\"headline\": \"Second\", \"body\": \"Two\", \"action\": \"Get\"}]";

    class AccountPageTest : public ScreenTest
    {
    protected:
        void SetUp() override
        {
            ScreenTest::SetUp();
            // The reply is scripted before the processor or any page exists, so the request a page
            // makes as it opens is answered.
            service.script (NewsList::newsPath, jsonReply (twoNewsEntries));
            processor = std::make_unique<Padmira_AP>();
        }

        void TearDown() override
        {
            // The page holds a raw pointer to the processor, so it is destroyed first.
            page.reset();
            processor = nullptr;
            ScreenTest::TearDown();
        }

        /** A page as the overlay first sizes it. */
        void openPage()
        {
            // The page gets the processor's raw pointer; the fixture keeps ownership through its
            // unique_ptr.
            page = std::make_unique<AccountUI> (processor.get());
            // The first test shows the page ignores this size and keeps pageWidth by pageHeight.
            page->setSize (Screen::defaultPageWidth, Screen::defaultPageHeight);
        }

        /** Chooses a section through the selector and waits until the page has answered. */
        static void choose (AccountUI& account, float y)
        {
            // The counter is attached before the press so the selector's change message is counted
            // even if it arrives later; the assertion fails if the wait times out.
            ChangeCounter changes (account.getSelector());
            pressSelectorAt (account.getSelector(), y);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.count > 0; }));
        }

        void signInThroughForm (AccountUI& account)
        {
            auto& form = account.getLoginForm();

            // The form may open in sign-up mode; one toggle turns its action button into a login.
            if (form.isSignUpMode())
                click (form.getLoginToggle());

            // Synchronous notification lets the form's listeners see both texts before the button
            // is clicked.
            form.getUserField().setText ("ana@example.org", juce::sendNotificationSync);
            form.getPasswordField().setText ("Hunter2", juce::sendNotificationSync);
            click (form.getActionButton());
            EXPECT_EQ (noticesShown(), LoginLayout::successNotice);
            // The faces swap through the message loop, so the helper waits until the selector
            // shows.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return account.getSelector().isVisible(); })) << "no signed-in face after the login";
        }

        static void signOutThroughProfile (AccountUI& account)
        {
            // The profile page is the my-account section; with a user signed in, its signInButton
            // is what signs out here.
            auto* profile = dynamic_cast<UserProfileLayout*> (account.getPage (SectionSelector::myAccount));
            ASSERT_NE (profile, nullptr);
            profile->signInButton.triggerClick();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return account.getLoginForm().isVisible(); })) << "no signed-out face after the logout";
        }

        // Signed out, only the login form and the close button show.
        static void expectSignedOutFace (AccountUI& account)
        {
            EXPECT_TRUE (account.getLoginForm().isVisible());
            EXPECT_FALSE (account.getSelector().isVisible());
            EXPECT_FALSE (account.getView().isVisible());
            EXPECT_TRUE (account.getCloseButton().isVisible());
        }

        // The section is also the index passed to getPage, and its label is printed on failure.
        static void expectSignedInFace (AccountUI& account, int section)
        {
            EXPECT_FALSE (account.getLoginForm().isVisible());
            EXPECT_TRUE (account.getSelector().isVisible());
            EXPECT_TRUE (account.getView().isVisible());
            EXPECT_EQ (account.getShownPage(), account.getPage (section)) << SectionSelector::labelOf (section);
        }

        // The cast is dereferenced unchecked; the layout test checks that the news section is a
        // NewsList.
        static NewsList& newsOf (AccountUI& account) { return *dynamic_cast<NewsList*> (account.getPage (SectionSelector::news)); }

        void signInDirectly()
        {
            // Setting the user data directly makes the page open signed in without a login
            // request; the id matches what a form login yields in these tests.
            userData().setProperty ("email", "ana@example.org", nullptr);
            userData().setProperty ("id", 42, nullptr);
        }

        // Lives for the whole test, before and after the processor that is built in SetUp.
        FakeMidiDevices midiDevices;
        std::unique_ptr<Padmira_AP> processor;
        std::unique_ptr<AccountUI> page;
    };

    /** The same world with the instrument and its editor, which opens the page on its overlay. */
    class AccountPageFromEditor : public AccountPageTest
    {
    protected:
        void SetUp() override
        {
            AccountPageTest::SetUp();
            // The editor is given a new bare component and the processor's raw pointer.
            editor = std::make_unique<AP_Editor> (new juce::Component(), processor.get());
        }

        void TearDown() override
        {
            // A page still open takes its overlay with it.
            delete opened.getComponent();
            // The editor goes after the page and overlay it opened.
            editor = nullptr;
            AccountPageTest::TearDown();
        }

        AccountUI& openFromEditor()
        {
            // The SafePointer turns null once the page is deleted, for example by its close
            // button, and deleting that null in TearDown does nothing.
            opened = editor->showAccountPage();
            return *opened;
        }

        /** The page as it is drawn on its overlay, in the light or the dark scheme. */
        juce::Image snapshotOf (AccountUI& account, const juce::String& face, bool light)
        {
            // The scheme is set, then pushed to the page and its children through a look-and-feel
            // change before painting.
            useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
            account.sendLookAndFeelChange();

            // A cleared software ARGB image of the page's size; the Graphics scope closes before
            // the image is used so the drawing is complete.
            juce::Image image (juce::Image::ARGB, account.getWidth(), account.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                account.paintEntireComponent (g, true);
            }

            // For example face "news" in the dark scheme is written as
            // "account-page-news-dark.png"; the written image is returned.
            return writeSnapshot (image, "account-page-" + face + (light ? "-light.png" : "-dark.png"));
        }

        std::unique_ptr<AP_Editor> editor;
        juce::Component::SafePointer<AccountUI> opened;
    };
} // namespace

//==============================================================================
TEST_F (AccountPageTest, ThePageKeepsItsFixedSizeAndItsPartsTheirPlaces)
{
    openPage();

    // Larger, smaller, zero and odd sizes are all overridden to the fixed page size.
    for (const auto& size : { juce::Point<int> (300, 450), { 800, 600 }, { 10, 10 }, { 0, 0 }, { 640, 421 } })
    {
        page->setSize (size.x, size.y);
        EXPECT_EQ (page->getBounds().getWidth(), AccountUI::pageWidth) << size.toString();
        EXPECT_EQ (page->getBounds().getHeight(), AccountUI::pageHeight) << size.toString();
    }

    // Part bounds are relative to the page, which is 640 by 422.
    EXPECT_EQ (page->getCloseButton().getBounds(), juce::Rectangle<int> (615, 5, 20, 20));
    EXPECT_EQ (page->getCloseButton().getButtonText(), "X");
    EXPECT_EQ (page->getLoginForm().getBounds(), juce::Rectangle<int> (20, 140, 200, 322));
    EXPECT_EQ (page->getSelector().getBounds(), juce::Rectangle<int> (20, 50, 200, 352));
    EXPECT_EQ (page->getView().getBounds(), juce::Rectangle<int> (250, 40, 380, 372));

    // The view scrolls up and down only.
    EXPECT_TRUE (page->getView().isVerticalScrollBarShown());
    EXPECT_FALSE (page->getView().isHorizontalScrollBarShown());

    // The pages exist from the start, whichever face shows; the search page is not built yet.
    EXPECT_NE (dynamic_cast<NewsList*> (page->getPage (SectionSelector::news)), nullptr);
    EXPECT_NE (dynamic_cast<UserProfileLayout*> (page->getPage (SectionSelector::myAccount)), nullptr);
    // Exactly one request, even though nobody is signed in.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return service.requestsTo (NewsList::newsPath).size() == 1u; }))
        << "the news are asked for when the page opens, also for a user not signed in";

    // The page's own parts keep their places while it is moved.
    page->setTopLeftPosition (33, 44);
    // Moving changes only the page's position, never its size or its parts' places.
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (33, 44, 640, 422));
    EXPECT_EQ (page->getView().getBounds(), juce::Rectangle<int> (250, 40, 380, 372));
}

TEST_F (AccountPageTest, APressChoosesTheBandUnderThePointerAndTheViewShowsItsPage)
{
    signInDirectly();
    openPage();
    expectSignedInFace (*page, SectionSelector::news);
    // The shown page is 10 pixels taller than the 372-pixel view, which gives the vertical scroll
    // bar something to scroll.
    EXPECT_EQ (page->getShownPage()->getBounds(), juce::Rectangle<int> (0, 0, 380, 382));

    // 352 pixels high: bands of 117, and one row (351) below the third band.
    struct Case
    {
        // y is the press height, selected the selector's expected index, shown the index of the
        // page the view should then show.
        float y;
        int selected;
        int shown;
    };

    // The row below the bands leaves the view showing what it showed.
    const std::vector<Case> cases {
        { 116.6f, 1, 1 },
        { 0.0f, 0, 0 },
        { 116.4f, 0, 0 },
        { 233.0f, 1, 1 },
        { 234.0f, 2, 2 },
        { 0.0f, 0, 0 },
        { 350.0f, 2, 2 },
        { 351.0f, 3, 2 },
        { 117.0f, 1, 1 },
        { 351.4f, 3, 1 },
    };

    for (const auto& c : cases)
    {
        choose (*page, c.y);
        EXPECT_EQ (page->getSelector().getSelected(), c.selected) << c.y;
        EXPECT_EQ (page->getShownPage(), page->getPage (c.shown)) << c.y;
        EXPECT_EQ (page->getShownPage()->getBounds(), juce::Rectangle<int> (0, 0, 380, 382)) << c.y;
    }
}

TEST_F (AccountPageTest, OnlyTheChosenBandIsHighlighted)
{
    signInDirectly();
    openPage();
    auto& selector = page->getSelector();
    // Integer division: 352 / 3 gives 117.
    const auto band = selector.getHeight() / 3;

    // Right of the labels, the band's fill is the only paint.
    const auto highlighted = [&] (const juce::Image& image, int k) { return image.getPixelAt (selector.getWidth() - 5, k * band + band / 2).getAlpha() > 0; };

    // A press at 351 selects index 3, so none of the three bands may be highlighted.
    for (const auto y : { 10.0f, 130.0f, 250.0f, 351.0f })
    {
        choose (*page, y);
        const auto image = renderComponent (selector);

        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (highlighted (image, k), k == selector.getSelected()) << "pressed at " << y << ", band " << k;
    }
}

TEST_F (AccountPageTest, ALoginAndALogoutSwitchTheFacesWithoutReopening)
{
    // No user data is set, so the page opens signed out.
    openPage();
    expectSignedOutFace (*page);

    signInThroughForm (*page);
    // The id comes from the scripted login reply.
    EXPECT_EQ (shared().getUserId(), 42);
    expectSignedInFace (*page, SectionSelector::news);

    // The news arrived while the login form showed, and stay when the sections change.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return newsOf (*page).getNumItems() == 2; }));
    // 130 falls in band 1 (117 to 233), the my-account section; 10 falls in band 0, the news.
    choose (*page, 130.0f);
    expectSignedInFace (*page, SectionSelector::myAccount);
    choose (*page, 10.0f);
    expectSignedInFace (*page, SectionSelector::news);
    EXPECT_EQ (newsOf (*page).getNumItems(), 2);
    // One reply taken means the news were not fetched again on login or on a section change.
    EXPECT_EQ (newsOf (*page).getNumRepliesTaken(), 1);

    choose (*page, 130.0f);
    signOutThroughProfile (*page);
    EXPECT_EQ (shared().getUserId(), -1);
    expectSignedOutFace (*page);
    // A logout does not resize the page.
    EXPECT_EQ (page->getBounds().getWidth(), AccountUI::pageWidth);

    // A second login comes back to the section that was chosen last.
    signInThroughForm (*page);
    expectSignedInFace (*page, SectionSelector::myAccount);
}

TEST_F (AccountPageTest, ARefusedOrUnansweredLoginKeepsTheSignedOutFace)
{
    openPage();

    // One round gets an error reply, the other a dropped connection.
    for (const auto& script : { jsonReply ("{\"error_message\": \"No such user\"}"), failingWith (LocalTestService::Failure::dropConnection) })
    {
        // Overrides the login reply for this round only.
        service.script (API_Adaptor::loginPath, script);
        auto& form = page->getLoginForm();

        if (form.isSignUpMode())
            click (form.getLoginToggle());

        form.getUserField().setText ("ana@example.org", juce::sendNotificationSync);
        form.getPasswordField().setText ("wrong", juce::sendNotificationSync);
        click (form.getActionButton());
        // The notices this attempt raised are taken here and not checked.
        takeNotices();

        // Whatever the form announced is answered before a message posted now.
        auto posted = std::make_shared<bool> (false);
        // The flag is shared so the posted callback writes into storage that outlives this loop
        // pass.
        juce::MessageManager::callAsync ([posted] { *posted = true; });
        ASSERT_TRUE (pumpMessagesUntil ([&] { return *posted; }));
        EXPECT_EQ (shared().getUserId(), -1);
        expectSignedOutFace (*page);
    }
}

/** At shutdown the profile page, deleted on its own, goes before the page that holds it. */
TEST_F (AccountPageTest, APageDeletedFirstIsLetGoNotDeletedAgain)
{
    openPage();
    signInThroughForm (*page);
    choose (*page, 130.0f);
    auto* profile = page->getPage (SectionSelector::myAccount);
    ASSERT_EQ (page->getShownPage(), profile);

    // The profile is deleted behind the page's back; the page must then report no page for that
    // section and no shown page.
    delete profile;
    EXPECT_EQ (page->getPage (SectionSelector::myAccount), nullptr);
    EXPECT_EQ (page->getShownPage(), nullptr);
    EXPECT_NE (page->getPage (SectionSelector::news), nullptr);

    // The other sections still work, and the page goes without deleting the profile again.
    choose (*page, 10.0f);
    expectSignedInFace (*page, SectionSelector::news);
    // Destroying the page must not delete the profile a second time.
    page.reset();
}

//==============================================================================
TEST_F (AccountPageFromEditor, TheEditorShowsThePageOnAnOverlayThatGoesWithIt)
{
    auto& account = openFromEditor();
    // The page's direct parent must be the overlay Screen.
    auto* overlay = dynamic_cast<Screen*> (account.getParentComponent());
    ASSERT_NE (overlay, nullptr) << "directly on the overlay, without a titled panel";
    EXPECT_EQ (overlay->getContent(), &account);
    EXPECT_EQ (account.getProcessor(), processor.get());
    EXPECT_EQ (account.getWidth(), AccountUI::pageWidth);
    EXPECT_EQ (account.getHeight(), AccountUI::pageHeight);
    // Centred: the page's centre equals the overlay's local centre.
    EXPECT_EQ (account.getBounds().getCentre(), overlay->getLocalBounds().getCentre()) << "centred on the overlay";
    expectSignedOutFace (account);

    // Watches the overlay, which the close button deletes together with the page.
    const juce::Component::SafePointer<Screen> safeOverlay (overlay);
    account.getCloseButton().triggerClick();
    // Both deletions happen through the message loop, so the test waits for both pointers to turn
    // null.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return opened == nullptr && safeOverlay == nullptr; })) << "the close button deletes the page and the overlay";
}

TEST_F (AccountPageFromEditor, FromSignedOutThroughTheSectionsAndBackWithSnapshotsOfEachFace)
{
    auto& account = openFromEditor();
    // Keys are the face name plus "-dark" or "-light".
    std::map<juce::String, juce::Image> images;

    // An ASSERT inside this lambda returns only from the lambda, not from the test.
    const auto snap = [&] (const juce::String& face) {
        for (const auto light : { false, true })
        {
            const auto image = snapshotOf (account, face, light);
            ASSERT_TRUE (image.isValid()) << face;
            images[face + (light ? "-light" : "-dark")] = image;
        }
    };

    expectSignedOutFace (account);
    snap ("signed-out");

    signInThroughForm (account);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return newsOf (account).getNumItems() == 2; }));
    expectSignedInFace (account, SectionSelector::news);
    snap ("news");

    choose (account, 130.0f);
    expectSignedInFace (account, SectionSelector::myAccount);
    snap ("my-account");

    // 250 falls in band 2, the latest-presets section, which is checked but not snapped.
    choose (account, 250.0f);
    EXPECT_EQ (account.getSelector().getSelected(), SectionSelector::latestPresets);

    choose (account, 130.0f);
    signOutThroughProfile (account);
    expectSignedOutFace (account);
    // The SafePointer still points at the same page, so the logout neither closed nor rebuilt it.
    EXPECT_EQ (opened.getComponent(), &account) << "the page stays open through the logout";

    // Each face must differ between the dark and the light scheme.
    for (const auto* face : { "signed-out", "news", "my-account" })
        EXPECT_FALSE (sameImages (images[juce::String (face) + "-dark"], images[juce::String (face) + "-light"])) << face;

    // Neighbouring faces must differ from one another in the dark scheme.
    EXPECT_FALSE (sameImages (images["signed-out-dark"], images["news-dark"]));
    EXPECT_FALSE (sameImages (images["news-dark"], images["my-account-dark"]));
}
