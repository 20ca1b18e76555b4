/*
 * Checks Screen, a desktop overlay that fills the display's user area, dims it and centres one
 * page. It also checks SettingsWindow, a titled panel with a close button that frames a page. Page
 * reports its deletion through a bool it sets false when built and true when destroyed. Stack
 * nests the page in the panel in the overlay and watches all three through SafePointers. Every way
 * of closing must delete the whole stack, and TearDown pumps briefly and then requires no live
 * MySharedData objects.
 */
#include "core/SharedDataTesting.h"
#include "support/MessagePump.h"
#include "support/RealPointer.h"
#include "ui/Screen.h"
#include "ui/SettingsWindow.h"
#include "ui/support/PixelTesting.h"

namespace
{
    /** A page that reports its own deletion. */
    struct Page : public juce::Component
    {
        Page (bool& deletedFlag, int w, int h) : deleted (deletedFlag)
        {
            deleted = false;
            setSize (w, h);
        }

        ~Page() override { deleted = true; }

        // A reference into the test's own bool, which must outlive the page because the destructor
        // writes to it.
        bool& deleted;
    };

    juce::Rectangle<int> userArea()
    {
        auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // Returns an empty rectangle when there is no primary display; the first test asserts it
        // is not empty.
        return display != nullptr ? display->userArea : juce::Rectangle<int>();
    }

    /** A press and release at a point of the overlay, through the X server as a person clicks;
        the program must take in both, or it would swallow the next press.
    */
    void clickAt (Screen& screen, juce::Point<int> localPoint)
    {
        // A real click needs the overlay on the desktop with a peer.
        ASSERT_NE (screen.getPeer(), nullptr);
        EXPECT_TRUE (RealPointer::click (screen, localPoint)) << "the program missed the press or the release";
    }

    /** The usual stack: an overlay holding a titled panel holding a page. */
    struct Stack
    {
        Stack (int w, int h)
        {
            // Each component is handed to the next by raw pointer; the stack keeps only
            // SafePointers, which turn null once their component is deleted.
            page = new Page (pageDeleted, w, h);
            panel = new SettingsWindow ("Save Preset", page.getComponent());
            screen = new Screen (panel.getComponent());
        }

        ~Stack()
        {
            // Deletes the overlay if a test left it; when it is already gone the SafePointer gives
            // null and delete does nothing.
            delete screen.getComponent();
        }

        bool allGone() const { return pageDeleted && panel == nullptr && screen == nullptr; }

        bool pageDeleted = false;
        juce::Component::SafePointer<juce::Component> page;
        juce::Component::SafePointer<SettingsWindow> panel;
        juce::Component::SafePointer<Screen> screen;
    };

    class PageOverlays : public StyleSheetTest
    {
    protected:
        void TearDown() override
        {
            // Deletions can wait for the message loop, so they get 20 ms to happen before the
            // count is taken.
            pumpMessagesFor (20);
            EXPECT_EQ (MySharedData::countLiveObjects(), 0) << "a panel outlived its overlay";
        }

        FakeSystemClock clock;
    };
}

TEST_F (PageOverlays, OverlayCoversTheUserAreaAndCentresItsPage)
{
    bool deleted = false;
    auto* page = new Page (deleted, 200, 100);
    auto* screen = new Screen (page);

    ASSERT_FALSE (userArea().isEmpty());
    EXPECT_EQ (screen->getScreenBounds(), userArea());
    EXPECT_TRUE (screen->isOnDesktop());
    EXPECT_TRUE (screen->isAlwaysOnTop());
    EXPECT_TRUE (screen->isVisible());
    EXPECT_EQ (screen->isOpaque(), ! juce::Desktop::canUseSemiTransparentWindows()) << "see-through only where the desktop shows it";
    ASSERT_EQ (screen->getContent(), page);
    EXPECT_EQ (page->getParentComponent(), screen);
    EXPECT_TRUE (page->isVisible());
    EXPECT_EQ (page->getBounds(), screen->getLocalBounds().withSizeKeepingCentre (200, 100));
    EXPECT_EQ (screen->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary,
               juce::ComponentPeer::windowIsTemporary);

    // Deleting the overlay also deletes the page it holds.
    delete screen;
    EXPECT_TRUE (deleted);
}

TEST_F (PageOverlays, PageWithoutWidthIsShownAtTheDefaultSize)
{
    bool deleted = false;
    auto* page = new Page (deleted, 0, 0);
    page->setTopLeftPosition (7, 9);
    std::unique_ptr<Screen> screen (new Screen (page));

    // A page of zero size gets 300 x 450, centred; its earlier position of 7, 9 is not kept.
    EXPECT_EQ (page->getBounds(), screen->getLocalBounds().withSizeKeepingCentre (300, 450));
}

TEST_F (PageOverlays, OverlayWithoutPageStaysHiddenAndOffTheDesktop)
{
    std::unique_ptr<Screen> screen (new Screen (nullptr));

    EXPECT_FALSE (screen->isVisible());
    EXPECT_FALSE (screen->isOnDesktop());
    EXPECT_TRUE (screen->getBounds().isEmpty());
    EXPECT_EQ (screen->getContent(), nullptr);
}

TEST_F (PageOverlays, OverlayDimsEverythingBehindThePage)
{
    bool deleted = false;
    std::unique_ptr<Screen> screen (new Screen (new Page (deleted, 20, 20)));
    auto image = renderWith (10, 10, [&] (juce::Graphics& g) { screen->paint (g); });

    // Without see-through windows it dims what lay behind it, here nothing but the black screen.
    const auto expected = juce::Desktop::canUseSemiTransparentWindows() ? juce::Colour (Screen::dimColour)
                                                                        : juce::Colours::black.overlaidWith (juce::Colour (Screen::dimColour));
    EXPECT_TRUE (coloursClose (image.getPixelAt (5, 5), expected, 1));
}

TEST_F (PageOverlays, EveryWayOfClosingDeletesOverlayPanelAndPage)
{
    struct Case
    {
        const char* how;
        std::function<void (Stack&)> close;
    };

    const Case cases[] {
        { "X clicked", [] (Stack& s) { s.panel->getCloseButton().triggerClick(); } },
        { "page hides itself", [] (Stack& s) { s.page->setVisible (false); } },
        { "dimmed area clicked", [] (Stack& s) { clickAt (*s.screen, { 2, 2 }); } },
        { "page deleted by its own action", [] (Stack& s) { delete s.page.getComponent(); } },
    };

    for (const auto& c : cases)
    {
        Stack stack (200, 120);
        ASSERT_NE (stack.screen, nullptr) << c.how;
        // One MySharedData object lives while a stack is open, and the count must drop back to
        // zero after closing.
        EXPECT_EQ (MySharedData::countLiveObjects(), 1) << c.how;

        c.close (stack);

        // Closing can finish later on the message loop, so the test pumps until page, panel and
        // overlay are all gone.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return stack.allGone(); }, 5000)) << c.how;
        EXPECT_EQ (MySharedData::countLiveObjects(), 0) << c.how;
    }
}

TEST_F (PageOverlays, PageDirectlyOnTheOverlayClosesItByHidingItself)
{
    bool deleted = false;
    auto* page = new Page (deleted, 200, 100);
    // Hiding the page deletes both page and overlay at once: both checks follow without pumping
    // messages.
    juce::Component::SafePointer<Screen> screen (new Screen (page));

    page->setVisible (false);

    EXPECT_TRUE (deleted);
    EXPECT_EQ (screen, nullptr);
}

TEST_F (PageOverlays, ClickInsideThePageKeepsTheOverlay)
{
    Stack stack (200, 120);
    // The page's centre in screen coordinates, made relative to the overlay for the click.
    const auto inside = stack.page->getScreenBounds().getCentre() - stack.screen->getScreenPosition();

    clickAt (*stack.screen, inside);
    pumpMessagesFor (20);

    EXPECT_NE (stack.screen, nullptr);
    EXPECT_NE (stack.panel, nullptr);
    EXPECT_FALSE (stack.pageDeleted);
}

TEST_F (PageOverlays, PanelFollowsItsPageSizeAndStaysCentred)
{
    Stack stack (200, 120);
    // The panel adds 20 to the width and 40 to the height: 200 x 120 gives 220 x 160, and 320 x
    // 240 then gives 340 x 280.
    ASSERT_EQ (stack.panel->getBounds(), stack.screen->getLocalBounds().withSizeKeepingCentre (220, 160));

    stack.page->setSize (320, 240);

    EXPECT_EQ (stack.panel->getBounds(), stack.screen->getLocalBounds().withSizeKeepingCentre (340, 280));
    // The page sits 10 from the sides and 30 from the top, below the title bar, leaving 10
    // beneath: 30 + 240 + 10 = 280.
    EXPECT_EQ (stack.page->getBounds(), juce::Rectangle<int> (10, 30, 320, 240));
}

TEST_F (PageOverlays, PanelLayoutAroundItsPage)
{
    bool deleted = false;
    auto* page = new Page (deleted, 150, 60);
    // The panel moves the page to (10, 30), whatever its position was before.
    page->setTopLeftPosition (40, 50);

    {
        SettingsWindow panel ("A very long title that cannot fit into a narrow panel", page);

        // The long title does not widen the panel: it is 150 + 20 = 170 wide and 60 + 40 = 100
        // tall.
        EXPECT_EQ (panel.getBounds().getWidth(), 170);
        EXPECT_EQ (panel.getBounds().getHeight(), 100);
        EXPECT_FALSE (panel.isOpaque());
        EXPECT_EQ (panel.getContent(), page);
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (10, 30, 150, 60));

        auto& close = panel.getCloseButton();
        EXPECT_EQ (close.getButtonText(), "X");
        // The close button sits 25 from the right edge: 170 − 25 = 145, and 35 after resizing to
        // 60 wide, when the page shrinks to 60 − 20 = 40.
        EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (145, 5, 20, 20));
        EXPECT_EQ (close.getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

        panel.setSize (60, 100);
        EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (35, 5, 20, 20));
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (10, 30, 40, 60));
    }

    // The panel deletes its page when it goes out of scope.
    EXPECT_TRUE (deleted);
}

TEST_F (PageOverlays, TitledPanelPaintsItsBarBodyAndTitle)
{
    juce::Component c;
    c.setSize (200, 100);

    const auto panelColour = c.findColour (StyleSheet::panelColourId);
    const auto barColour = c.findColour (StyleSheet::controlColourId).withAlpha ((juce::uint8) 153);
    const auto titleColour = c.findColour (StyleSheet::accentColourId);

    auto image = renderWith (200, 100, [&] (juce::Graphics& g) { SettingsWindow::paintPanel (c, g, "Title"); });
    // An untitled render to compare with, so only the title's pixels differ.
    auto untitled = renderWith (200, 100, [&] (juce::Graphics& g) { SettingsWindow::paintPanel (c, g, {}); });

    EXPECT_TRUE (coloursClose (image.getPixelAt (20, 15), panelColour.overlaidWith (barColour), 3));
    EXPECT_TRUE (coloursClose (image.getPixelAt (100, 60), panelColour, 1));

    // The title is centred in the bar, in the accent colour.
    juce::Rectangle<int> changed;
    bool titleColourFound = false;

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y) != untitled.getPixelAt (x, y))
            {
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });
                titleColourFound = titleColourFound || coloursClose (image.getPixelAt (x, y), titleColour, 8);
            }

    ASSERT_FALSE (changed.isEmpty());
    // Every changed pixel lies in the top 30 rows, the title bar, centred near x 100 and y 15.
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 200, 30).contains (changed));
    EXPECT_NEAR (changed.getCentreX(), 100, 2);
    EXPECT_NEAR (changed.getCentreY(), 15, 3);
    EXPECT_TRUE (titleColourFound);
}
