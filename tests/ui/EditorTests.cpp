#include "ui/support/EditorTesting.h"
#include "core/PadmiraUI.h"
#include "support/Snapshots.h"
#include "ui/support/PixelTesting.h"
#include "ui/PaintFunctions.h"
#include "ui/CPU_Monitor.h"
#include "ui/NotificationScreen.h"
#include "screens/PresetsComboBox.h"

#include <atomic>
#include <thread>

namespace
{
    juce::ValueTree storedSizes (MySharedData& shared)
    {
        return shared.getUserData().getOrCreateChildWithName (sizeChild, nullptr);
    }
}

//==============================================================================
TEST_F (EditorTest, PanelOf600By400GivesLimitsAspectAndTheStoredWidthsSize)
{
    storedSizes (shared()).setProperty ("width", 860, nullptr);
    storedSizes (shared()).setProperty ("height", 123, nullptr);

    auto editor = makeEditor();
    auto* limits = editor->getConstrainer();

    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 400);
    EXPECT_EQ (limits->getMinimumHeight(), 266);
    EXPECT_EQ (limits->getMaximumWidth(), 1200);
    EXPECT_EQ (limits->getMaximumHeight(), 800);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), (double) (600.0f / 430.0f));
    EXPECT_TRUE (editor->isResizable());

    // 860 / (600 / 430) = 616.33: truncated; the stored height is not used.
    EXPECT_EQ (editor->getWidth(), 860);
    EXPECT_EQ (editor->getHeight(), 616);
}

TEST_F (EditorTest, WithoutStoredWidthTheEditorTakesThePanelsSize)
{
    {
        auto editor = makeEditor();
        EXPECT_EQ (editor->getWidth(), 600);
        EXPECT_EQ (editor->getHeight(), 400);
    }

    // That editor stored its width: the next one follows the aspect ratio from it.
    EXPECT_EQ (makeEditor()->getHeight(), 430);
    shared().getUserData().removeAllChildren (nullptr);

    // A processor without a panel yet: an empty one without size.
    AP_Editor bare (nullptr, processor.get());
    EXPECT_EQ (bare.getWidth(), 100);
    EXPECT_EQ (bare.getHeight(), 100);
}

TEST_F (EditorTest, MainPanelKeepsItsSizeAndIsScaledBelowTheTopBar)
{
    auto editor = makeEditor();

    for (auto size : { juce::Point<int> (600, 430), juce::Point<int> (860, 616), juce::Point<int> (400, 286) })
    {
        editor->setSize (size.x, size.y);
        auto& panel = editor->getMainPanel();

        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (4, 26, 600, 400));

        // The panel's corners land 4 px inside the editor's sides and bottom, 26 px from its top.
        const auto topLeft = panel.getBoundsInParent().getTopLeft();
        const auto bottomRight = panel.getBoundsInParent().getBottomRight();
        EXPECT_EQ (topLeft, juce::Point<int> (4, 26)) << size.toString();
        EXPECT_NEAR (bottomRight.x, size.x - 4, 1) << size.toString();
        EXPECT_NEAR (bottomRight.y, size.y - 4, 1) << size.toString();
    }
}

TEST_F (EditorTest, DesktopScaleFollowsTheNarrowestDisplayEachTimeAnEditorIsMade)
{
    struct Case
    {
        std::initializer_list<int> widths;
        float scale;
    };

    const Case cases[] {
        { { 1024 }, 0.8f },
        { { 1920, 1024 }, 0.8f },
        { { 1280 }, 1.0f },
        { { 2560, 1920 }, 1.0f },
        { { 0, 1920 }, 1.0f }, // an area without size is skipped
        { { 640, 1920 }, 0.5f },
    };

    for (const auto& c : cases)
    {
        useDisplayWidths (c.widths);
        makeEditor();
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale) << c.widths.begin()[0];
    }

    // The seam's default is the desktop itself: Xvfb's one 1280 px screen.
    AP_Editor::setDisplayAreaSource (nullptr);
    makeEditor();
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}

TEST_F (EditorTest, DesktopScaleComesFromThePhysicalWidthsAndStaysWhenEditorsOpenAgain)
{
    // The desktop reports its areas divided by the scale in force: Xvfb's 1280 px screen reads
    // 1024 wide under 1.25 and 1600 wide under 0.8. The factor must not follow that.
    AP_Editor::setDisplayAreaSource (nullptr);

    for (auto before : { 1.25f, 0.8f, 2.0f })
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (before);

        for (int open = 1; open <= 3; ++open)
        {
            makeEditor();
            EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f) << "scale before " << before << ", open " << open;
        }
    }

    // A narrow display keeps its factor however often an editor opens.
    useDisplayWidths ({ 1024 });

    for (int open = 1; open <= 4; ++open)
    {
        makeEditor();
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.8f) << "open " << open;
    }
}

TEST_F (EditorTest, TopBarAndVersionBoxSitAtTheirEdges)
{
    const auto bar = AP_Editor::layOutTopBar (860);

    EXPECT_EQ (bar.menu, juce::Rectangle<int> (838, 4, 18, 18));
    EXPECT_EQ (bar.cpuMeter, juce::Rectangle<int> (784, 4, 50, 18));
    EXPECT_EQ (bar.metronome, juce::Rectangle<int> (650, 4, 130, 18));
    EXPECT_EQ (bar.previous, juce::Rectangle<int> (4, 4, 18, 18));
    EXPECT_EQ (bar.presets, juce::Rectangle<int> (22, 4, 100, 18));
    EXPECT_EQ (bar.next, juce::Rectangle<int> (122, 4, 18, 18));
    EXPECT_EQ (bar.save, juce::Rectangle<int> (144, 4, 18, 18));
    EXPECT_EQ (bar.browse, juce::Rectangle<int> (162, 4, 18, 18));

    auto editor = makeEditor();
    editor->setSize (860, 616);
    EXPECT_EQ (editor->getMenuButton().getBounds(), bar.menu);
    EXPECT_TRUE (editor->getMenuButton().isVisible());
    EXPECT_EQ (editor->getMenuButton().getName(), "menu");
    EXPECT_EQ (editor->getCpuMonitor().getBounds(), bar.cpuMeter);
    EXPECT_TRUE (editor->getCpuMonitor().isVisible());

    // The tempo strip is placed once the standalone window shows it; the busy overlay waits hidden.
    EXPECT_FALSE (editor->getMetronome().isVisible());
    EXPECT_EQ (editor->getMetronome().getParentComponent(), editor.get());
    editor->getMetronome().setVisible (true);
    editor->resized();
    EXPECT_EQ (editor->getMetronome().getBounds(), bar.metronome);
    EXPECT_FALSE (editor->getBusyOverlay().isVisible());
    EXPECT_EQ (editor->getBusyOverlay().getParentComponent(), editor.get());
    editor->getMetronome().setVisible (false);

    // 12 px from the right edge and 8 px from the bottom, drawn over the scaled red panel.
    const auto box = AP_Editor::getVersionBoxArea (860, 616);
    EXPECT_EQ (box, juce::Rectangle<int> (808, 596, 40, 12));
    EXPECT_EQ (AP_Editor::getVersionText(), "6.85");

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto red = juce::Colours::red;
    EXPECT_TRUE (coloursClose (image.getPixelAt (400, 300), red));
    EXPECT_FALSE (coloursClose (image.getPixelAt (box.getX() + 1, box.getY() + 1), red, 20));
    EXPECT_TRUE (coloursClose (image.getPixelAt (box.getX() - 2, box.getY() + 1), red));
}

// At the smallest size the resizer allows, the tempo strip's "BPM" stood over the save and browse
// buttons. The strip stands between the browse button and the load meter at every width, and
// its parts inside it.
TEST_F (EditorTest, TheTempoStripStandsClearOfThePresetButtonsDownToTheSmallestSize)
{
    auto editor = makeEditor (PadmiraUI::defaultWidth, PadmiraUI::defaultHeight);
    const auto smallest = editor->getConstrainer()->getMinimumWidth();
    auto& strip = editor->getMetronome();
    strip.setVisible (true);

    for (const auto width : { smallest, smallest + 1, 400, 500, 860, editor->getConstrainer()->getMaximumWidth() })
    {
        SCOPED_TRACE (width);
        const auto bar = AP_Editor::layOutTopBar (width);

        for (const auto& other : { bar.previous, bar.presets, bar.next, bar.save, bar.browse, bar.cpuMeter, bar.menu })
            EXPECT_FALSE (bar.metronome.intersects (other)) << bar.metronome.toString() << " and " << other.toString();

        EXPECT_GT (bar.metronome.getWidth(), 0);
        EXPECT_LE (bar.metronome.getWidth(), 130);

        editor->setSize (width, editor->getHeight());
        editor->resized();
        EXPECT_EQ (strip.getBounds(), bar.metronome);

        // "BPM" is painted at the strip's left edge, 25 pixels wide.
        const auto caption = juce::Rectangle<int> (3, 0, 25, strip.getHeight()) + strip.getPosition();
        EXPECT_FALSE (caption.intersects (editor->getSaveButton().getBounds()));
        EXPECT_FALSE (caption.intersects (editor->getBrowseButton().getBounds()));

        for (auto* part : strip.getChildren())
            EXPECT_TRUE (strip.getLocalBounds().contains (part->getBounds())) << part->getBounds().toString();
    }
}

TEST_F (EditorTest, NextEditorReadsTheSizeAndSchemeThePreviousOneStored)
{
    prepare();
    const auto chosen = juce::Colour (0xff40a060);

    {
        auto editor = makeEditor();
        editor->setSize (700, 501);
        styleSheet().setColourScheme (chosen, true, 0.125f);
    }

    auto settings = shared().getProductSettings();
    EXPECT_EQ (settings["UIcolor"].toString(), styleSheet().tableColour (StyleSheet::baseColourId).toString());
    EXPECT_TRUE ((bool) settings["lightColorMode"]);
    EXPECT_DOUBLE_EQ ((double) settings["contrast"], 0.125);
    EXPECT_EQ ((int) settings["schemeIndex"], 0);
    EXPECT_EQ ((int) storedSizes (shared())["width"], 700);

    // Another scheme in between; the next editor brings back the stored one.
    const auto storedBase = styleSheet().tableColour (StyleSheet::baseColourId);
    styleSheet().setColourScheme (juce::Colours::orange, false, 0.0f);
    settings.setProperty ("schemeIndex", 3, nullptr);

    {
        auto editor = makeEditor();
        EXPECT_EQ (editor->getWidth(), 700);
        EXPECT_EQ (editor->getHeight(), (int) (700.0f / (600.0f / 430.0f)));
        EXPECT_EQ (styleSheet().tableColour (StyleSheet::baseColourId), storedBase);
        EXPECT_TRUE (isLightTheme());
        EXPECT_FLOAT_EQ (styleSheet().getContrast(), 0.125f);
    }

    EXPECT_EQ ((int) settings["schemeIndex"], 3);
    EXPECT_TRUE (noticesShown().isEmpty());
}

TEST_F (EditorTest, EditorOfAnUnpreparedProcessorKeepsTheSchemeAndStillStoresIt)
{
    auto settings = shared().getProductSettings();
    settings.setProperty ("UIcolor", "ffff0000", nullptr);
    settings.setProperty ("lightColorMode", true, nullptr);
    settings.setProperty ("schemeIndex", 5, nullptr);

    styleSheet().setColourScheme (juce::Colours::teal, false, 0.0f);
    const auto before = styleSheet().tableColour (StyleSheet::backgroundColourId);

    makeEditor();

    EXPECT_EQ (styleSheet().tableColour (StyleSheet::backgroundColourId), before);
    EXPECT_FALSE ((bool) settings["lightColorMode"]);
    EXPECT_EQ (settings["UIcolor"].toString(), styleSheet().tableColour (StyleSheet::baseColourId).toString());
    EXPECT_EQ ((int) settings["schemeIndex"], 0);
    EXPECT_TRUE (settings.hasProperty ("contrast"));
}

TEST_F (EditorTest, ProcessorChangeFromAnotherThreadRetargetsTheAutomationPanel)
{
    std::atomic<int> refreshes { 0 };
    auto editor = std::make_unique<CountingEditor> (processor.get(), refreshes);
    EXPECT_EQ (editor->getAutomationTarget(), processor.get());

    std::thread host ([this] { processor->updateHostDisplay(); });
    host.join();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return refreshes.load() == 1; }));
}

TEST_F (EditorTest, ProcessorChangePostedBeforeTheEditorIsDeletedDoesNothing)
{
    std::atomic<int> refreshes { 0 };

    for (int round = 0; round < 20; ++round)
    {
        auto editor = std::make_unique<CountingEditor> (processor.get(), refreshes);
        const auto counted = refreshes.load();

        std::thread host ([this] { processor->updateHostDisplay(); });
        host.join();
        editor = nullptr;

        pumpMessagesFor (20);
        EXPECT_EQ (refreshes.load(), counted) << round;
    }
}

TEST_F (EditorTest, ProcessorsOwnCreateEditorBuildsTheEditorAroundItsPanelInTheDarkScheme)
{
    prepare();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* ours = dynamic_cast<AP_Editor*> (editor.get());

    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (processor->getActiveEditor(), editor.get());
    EXPECT_FALSE (isLightTheme());

    // Nothing stored: the instrument panel's design size.
    const auto panelSize = ours->getMainPanel().getBounds().withZeroOrigin();
    EXPECT_EQ (ours->getBounds().withZeroOrigin(), panelSize);
    EXPECT_EQ (ours->getMainPanel().getPosition(), juce::Point<int> (4, 26));

    // The pads' colours reach them on the message thread.
    pumpMessagesFor (300);
    const auto image = ours->createComponentSnapshot (ours->getLocalBounds(), true, 1.0f);
    const auto readBack = writeSnapshot (image, "editor-dark.png");
    ASSERT_TRUE (readBack.isValid());
    EXPECT_EQ (readBack.getBounds(), ours->getLocalBounds());
    EXPECT_LT (readBack.getPixelAt (2, 2).getBrightness(), 0.5f);

    editor = nullptr;
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}

namespace
{
    int countPartsReachingProcessor (juce::Component& parent)
    {
        int count = 0;

        for (auto* child : parent.getChildren())
        {
            if (dynamic_cast<NotificationScreen*> (child) != nullptr || dynamic_cast<CPU_Monitor*> (child) != nullptr
                || dynamic_cast<PresetsComboBox*> (child) != nullptr)
                ++count;

            count += countPartsReachingProcessor (*child);
        }

        return count;
    }
}

// Hosts in a hurry delete the processor before its editor, on their message thread or on a
// thread of their own; the editor then stays on the desktop, its timers due, until the host
// deletes it too. Nothing of it, nor of the pages it opened for the processor, may reach the
// processor once that has gone. A host's message thread may even be waiting for the thread that
// deletes, longer than the processor waits for it: the editor then finds the processor gone
// when the message thread goes on.
TEST_F (EditorTest, AnEditorThatOutlivesItsProcessorNeverReachesIt)
{
    ASSERT_TRUE (RealPointer::isAvailable());

    enum class Deletion
    {
        onMessageThread,
        onHostThread,
        onHostThreadWhileMessageThreadIsStuck
    };

    struct Case
    {
        Deletion deletion;
        const char* pageButton; // clicked before the processor goes; null: no page
    };

    const Case cases[] { { Deletion::onMessageThread, nullptr },
                         { Deletion::onHostThread, nullptr },
                         { Deletion::onMessageThread, "browse" },
                         { Deletion::onHostThread, "browse" },
                         { Deletion::onHostThread, "save" },
                         { Deletion::onHostThreadWhileMessageThreadIsStuck, nullptr },
                         { Deletion::onHostThreadWhileMessageThreadIsStuck, "browse" },
                         { Deletion::onHostThreadWhileMessageThreadIsStuck, "save" } };

    for (const auto& c : cases)
    {
        const char* deletionNames[] { "deleted on the message thread", "deleted on a host thread",
                                      "deleted on a host thread while the message thread is stuck" };
        SCOPED_TRACE (juce::String (deletionNames[(int) c.deletion])
                      + (c.pageButton != nullptr ? juce::String (", the page of \"") + c.pageButton + "\" open" : juce::String()));

        if (processor == nullptr)
            processor = std::make_unique<Padmira_AP>();

        prepare();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        auto* ours = dynamic_cast<AP_Editor*> (editor.get());
        ASSERT_NE (ours, nullptr);
        showWithFocus (*ours);
        const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();

        if (c.pageButton != nullptr)
        {
            const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
            auto& button = juce::String (c.pageButton) == "browse" ? (juce::Button&) ours->getBrowseButton() : ours->getSaveButton();
            ASSERT_TRUE (RealPointer::click (button));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; })) << "no page opened";
        }

        // The busy overlay, the meters, the preset box and the pages poll the processor on timers.
        pumpMessagesFor (300);
        ASSERT_GT (countPartsReachingProcessor (*ours), 0);

        switch (c.deletion)
        {
            case Deletion::onMessageThread:
                processor = nullptr;
                break;
            case Deletion::onHostThread:
                finishesWithin (
                    60000, [this] { processor = nullptr; }, "deleting the processor on a host thread");
                break;
            case Deletion::onHostThreadWhileMessageThreadIsStuck:
                runWhileMessageThreadIsStuck ([this] { processor = nullptr; });
                break;
        }

        pumpMessagesFor (500);

        // What reached the processor has gone with it: the pages, the overlay, the meter, the
        // preset box and the automation target.
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore) << "a page stayed open";
        EXPECT_EQ (ours->getAutomationTarget(), nullptr);
        EXPECT_EQ (countPartsReachingProcessor (*ours), 0);

        // The window the host still shows keeps painting, and goes when the host deletes it.
        EXPECT_TRUE (editor->isOnDesktop());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getBounds(), editor->getLocalBounds());

        editor = nullptr;
        pumpMessagesFor (100);
    }
}

//==============================================================================
TEST (EditorRenderer, DriversThatDrawOnTheCpuAreTold)
{
    struct Case
    {
        const char* name;
        bool software;
    };

    for (const auto& c : { Case { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
                           Case { "softpipe", true },
                           Case { "Software Rasterizer", true },
                           Case { "Mesa DRI swrast", true },
                           Case { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
                           Case { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
                           Case { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false },
                           Case { "", false } })
        EXPECT_EQ (AP_Editor::isSoftwareRenderer (c.name), c.software) << c.name;
}

#if PADMIRA_OPENGL
TEST_F (EditorTest, OnADriverThatDrawsOnTheCpuTheEditorLeavesOpenGL)
{
    // Xvfb's GL is Mesa's software driver.
    auto editor = std::make_unique<AP_Editor> (new PlainPanel (600, 400), processor.get());
    editor->addToDesktop (0);
    editor->setVisible (true);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! editor->isRenderingThroughOpenGL(); }, 20000));

    editor->removeFromDesktop();
}
#endif
