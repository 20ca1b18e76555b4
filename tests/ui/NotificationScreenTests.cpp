/*
 * Checks an overlay that covers an editor-sized component while the processor loads or its web
 * client downloads. It shows a message with moving dots and a progress bar, and hides itself when
 * there is nothing to show. BusyOverlay points every service address at a local test service, adds
 * the overlay hidden and puts the editor on the desktop so timers and paints run. TearDown stops
 * the downloader and restores the default addresses.
 */
#include "core/SharedDataTesting.h"
#include "support/LocalTestService.h"
#include "ui/NotificationScreen.h"
#include "ui/support/PixelTesting.h"
#include "ui/support/WatchedProcessor.h"

namespace
{
    /** An editor-sized window with the overlay added hidden above its other children, as the
        editor adds it.
    */
    class BusyOverlay : public StyleSheetTest
    {
    protected:
        void SetUp() override
        {
            StyleSheetTest::SetUp();
            // All three addresses go to the local service, so downloads in these tests reach only
            // it.
            ServiceAddresses::setActive (ServiceAddresses (service.getAddress(), service.getAddress(), service.getAddress()));

            editor.setSize (400, 300);
            // addChildComponent leaves the overlay invisible; the overlay has to show itself.
            editor.addChildComponent (overlay);
            editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor.setVisible (true);
        }

        void TearDown() override
        {
            processor->getWebClient().downloader.stop();
            ServiceAddresses::setActive (ServiceAddresses());
        }

        Downloader& downloader() { return processor->getWebClient().downloader; }

        FakeSystemClock clock;
        LocalTestService service;
        // Members are built in declaration order, so the processor exists before the overlay that
        // takes a reference to it.
        std::unique_ptr<WatchedProcessor> processor = std::make_unique<WatchedProcessor>();
        juce::Component editor;
        NotificationScreen overlay { *processor };
    };
}

TEST_F (BusyOverlay, ShowsWhileTheProcessorLoadsAndHidesAfterwards)
{
    EXPECT_FALSE (overlay.isVisible());
    pumpMessagesFor (3 * NotificationScreen::refreshMilliseconds);
    EXPECT_FALSE (overlay.isVisible()) << "nothing to show";

    processor->loading = true;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return overlay.isVisible(); }, 5000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return overlay.getBounds() == editor.getLocalBounds(); }, 5000)) << "covers the editor";
    EXPECT_TRUE (overlay.isAlwaysOnTop());
    // The editor, not the overlay, is found at the centre, so the overlay lets clicks pass
    // through.
    EXPECT_EQ (overlay.getParentComponent()->getComponentAt (200, 150), &editor) << "clicks pass through";

    const auto step = overlay.getDotCount();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return overlay.getDotCount() != step; }, 5000)) << "the dots move";

    processor->loading = false;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! overlay.isVisible(); }, 5000));
}

TEST_F (BusyOverlay, ShowsWhileTheWebClientDownloadsEvenWhenNothingLoads)
{
    using Failure = LocalTestService::Failure;
    // The reply waits before it trickles in: a loaded machine's loop still comes by while the
    // download runs.
    service.script ("/files/pack.zip", { 200, 1500, Failure::trickle, 50, 0, std::string (24000, 'z'), "application/octet-stream", 2000 });

    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("pack.zip");
    downloader().setSource (juce::URL (service.getAddress() + "/files/pack.zip"), target);
    ASSERT_TRUE (downloader().startDownload());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return overlay.isVisible(); }, 5000));
    // Visible although nothing loads: the running download alone keeps it up.
    EXPECT_FALSE (processor->isLoading());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! downloader().isThreadRunning(); }, 10000));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! overlay.isVisible(); }, 5000)) << "hidden once the download ended";
}

TEST_F (BusyOverlay, MessageHasOneToFourDotsOnEachSide)
{
    struct Case
    {
        bool downloading;
        int step;
        const char* text;
    };

    // Each side gets step + 1 dots: step 0 gives one and step 3 gives four.
    const Case cases[] {
        { false, 0, ". Loading ." },
        { false, 2, "... Loading ..." },
        { false, 3, ".... Loading ...." },
        { true, 1, ".. Downloading .." },
        { true, 3, ".... Downloading ...." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NotificationScreen::messageFor (c.downloading, c.step), c.text);
}

TEST_F (BusyOverlay, ProgressBarGrowsFromEighteenToTheFullWidth)
{
    struct Case
    {
        double progress;
        float width;
    };

    // Width is 18 plus 98 times the progress clamped to 0..1, so 0.5 gives 18 + 49 = 67. The full
    // 116-wide bar starts at (400 − 116) / 2 = 142.
    const Case cases[] {
        { 0.0, 18.0f },
        { 0.5, 67.0f },
        { 1.0, 116.0f },
        { -1.0, 18.0f }, // no length sent: no progress known
        { 1.5, 116.0f },
    };

    for (const auto& c : cases)
    {
        const auto bar = NotificationScreen::progressBar (400, 300, c.progress);
        EXPECT_EQ (bar.getX(), 142.0f);
        EXPECT_EQ (bar.getY(), 156.0f);
        EXPECT_FLOAT_EQ (bar.getWidth(), c.width) << c.progress;
        EXPECT_EQ (bar.getHeight(), 8.0f);
    }
}

TEST_F (BusyOverlay, PaintDimsTheEditorAndDrawsTheMessageBox)
{
    processor->loading = true;
    overlay.setVisible (true);
    // The wrong size is set on purpose: painting has to restore bounds that cover the parent.
    overlay.setSize (10, 10);

    auto image = renderComponent (overlay);

    EXPECT_EQ (overlay.getBounds(), editor.getLocalBounds()) << "a paint covers the parent";
    // The dimming is the background colour at alpha 0x80.
    EXPECT_TRUE (coloursClose (image.getPixelAt (10, 10), overlay.findColour (StyleSheet::backgroundColourId).withAlpha ((juce::uint8) 0x80), 3));

    // The box (200 x 80 in the middle) is painted over the dimming.
    EXPECT_NE (image.getPixelAt (110, 120), image.getPixelAt (10, 10));
    // The 200-wide box centred in 400 spans x 100 to 300, so x 90 shows only dimming while x 110
    // shows the box.
    EXPECT_EQ (image.getPixelAt (90, 120), image.getPixelAt (10, 10));
    EXPECT_TRUE (overlay.isVisible());

    processor->loading = false;
    renderComponent (overlay);
    EXPECT_FALSE (overlay.isVisible()) << "a paint with nothing to show hides the overlay";
}
