/*
 * Tests the colour page that the editor's "Change Colors" menu item opens: where it sits, the
 * values its toggle and three sliders start from, how each control reapplies the style sheet's
 * scheme at once, when the page closes itself, and how the scheme passes through the product
 * settings from one editor to the next. Each test builds an editor with showEditor and then calls
 * openFromMenu, which needs that editor, in that order. SetUp clears the stored settings and
 * resets the scheme to the default dark one, so no scheme stored by an earlier editor leaks into
 * the next test. The last test writes the page over the editor as PNG snapshots in both modes.
 */
#include "ui/support/EditorTesting.h"
#include "support/RealPointer.h"
#include "support/Snapshots.h"
#include "ui/ColorShifter.h"
#include "ui/PaintFunctions.h"

#include <limits>

/** The editor on the desktop, with the processor prepared so that it reads the stored scheme,
    and the scheme the product starts with.
*/
class ColourPageTest : public EditorTest
{
protected:
    // Runs before each test so every test starts from the default base colour, dark mode and zero
    // contrast with no stored keys; without the clearing, a scheme stored when an earlier test's
    // editor closed would be read back by the next editor made here.
    void SetUp() override
    {
        EditorTest::SetUp();
        prepare();
        shared().getProductSettings().removeAllProperties (nullptr);
        styleSheet().setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);
    }

    // The editor goes before the base teardown, so whatever it does as it is destroyed, such as
    // storing the scheme into the product settings, happens while the base fixture is still set
    // up.
    void TearDown() override
    {
        editor = nullptr;
        EditorTest::TearDown();
    }

    // If an editor already exists, makeEditor builds the new one before the assignment destroys
    // the old one; the tests that show a second editor set the pointer to null first, so the old
    // one stores its scheme before the new one reads it.
    void showEditor()
    {
        editor = makeEditor();
        showWithFocus (*editor);
    }

    /** Opens the page as the menu's "Change Colors" does, and waits until it has the focus. */
    ColorShifter& openFromMenu()
    {
        // Calls the same static handler the menu calls, with the editor as its target, so the page
        // is created exactly as a user's choice creates it.
        AP_Editor::menuItemChosen (AP_Editor::colourPageItem, editor.get());
        auto* page = colourPageOf (*editor);
        EXPECT_NE (page, nullptr);
        // Waits up to 3000 ms for the page, or any of its children, to hold the focus.
        EXPECT_TRUE (pumpMessagesUntil ([page] { return page->hasKeyboardFocus (true); }, 3000));

        // The sliders announce their first values asynchronously.
        auto ran = std::make_shared<bool> (false);
        // A callback posted now runs after the messages queued before it, so once it has run, the
        // sliders' queued first notifications have been delivered and the values the test reads
        // are settled.
        juce::MessageManager::callAsync ([ran] { *ran = true; });
        EXPECT_TRUE (pumpMessagesUntil ([ran] { return *ran; }));
        return *page;
    }

    // Owns the editor under test; setting it to null destroys the editor, which the storing tests
    // rely on.
    std::unique_ptr<AP_Editor> editor;
};

//==============================================================================
TEST_F (ColourPageTest, ChangeColorsOpensThePageAtTheTopCentreWithTheFocus)
{
    showEditor();
    auto& page = openFromMenu();

    // The page is 150 by 150 and centred at the top: an editor 800 wide, for example, puts it at x
    // = 800 / 2 - 75 = 325.
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (editor->getWidth() / 2 - 75, 0, 150, 150));
    EXPECT_EQ (page.getModeButton().getButtonText(), "Dark") << "the product starts dark";
    EXPECT_FALSE (page.getModeButton().getToggleState());

    // Its controls, one above the other.
    EXPECT_EQ (page.getModeButton().getBounds(), juce::Rectangle<int> (4, 4, 142, 22));
    // Width 142 leaves a 4-pixel margin on each side of the 150-wide page; the button ends at y
    // 26, and the three 40-high sliders follow at 30, 70 and 110, so the last one ends exactly at
    // the page's bottom edge, 150.
    EXPECT_EQ (page.getHueSlider().getBounds(), juce::Rectangle<int> (4, 30, 142, 40));
    EXPECT_EQ (page.getSaturationSlider().getBounds(), juce::Rectangle<int> (4, 70, 142, 40));
    EXPECT_EQ (page.getContrastSlider().getBounds(), juce::Rectangle<int> (4, 110, 142, 40));

    // Starting values: the base colour's hue and saturation, and the contrast of the scheme.
    const auto base = juce::Colour (StyleSheet::defaultBaseColour);
    EXPECT_NEAR (page.getHueSlider().getValue(), base.getHue(), 1e-3);
    // The saturation slider covers 0.02 to 0.33, so it shows the base colour's saturation limited
    // to that range.
    EXPECT_NEAR (page.getSaturationSlider().getValue(), juce::jlimit (0.02f, 0.33f, base.getSaturation()), 1e-3);
    // Contrast 0 comes from the scheme SetUp sets.
    EXPECT_NEAR (page.getContrastSlider().getValue(), 0.0, 0.02);
}

TEST_F (ColourPageTest, StartingSaturationIsLimitedToTheSlidersRange)
{
    // Each case pairs a colour's saturation with the value the slider must show.
    struct Case
    {
        float saturation;
        double shown;
    };

    // 0.5 is above the slider's range and shows as its top, 0.33; 0.01 is below it and shows as
    // its bottom, 0.02; 0.2 lies inside and shows unchanged.
    for (const auto& c : { Case { 0.5f, 0.33 }, Case { 0.01f, 0.02 }, Case { 0.2f, 0.2 } })
    {
        // Built straight from a colour, without an editor or menu, and deleted by hand once the
        // values are read.
        auto* page = new ColorShifter (juce::Colour (0.3f, c.saturation, 0.5f, 1.0f));
        EXPECT_NEAR (page->getSaturationSlider().getValue(), c.shown, 0.01) << c.saturation;
        // The page gets no contrast here, so only a finite slider value is required.
        EXPECT_TRUE (std::isfinite (page->getContrastSlider().getValue()));
        delete page;
    }
}

TEST_F (ColourPageTest, EachControlReappliesTheSchemeAtOnce)
{
    showEditor();
    auto& page = openFromMenu();
    auto& sheet = styleSheet();

    // The toggle: one click turns it on, relabels it and makes the scheme light.
    page.getModeButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isLightTheme(); }));
    EXPECT_EQ (page.getModeButton().getButtonText(), "Light");
    EXPECT_TRUE (page.getModeButton().getToggleState());

    // Hue from end to end: the scheme follows every step.
    for (auto hue : { 0.02, 0.25, 0.5, 0.75, 0.95 })
    {
        // A synchronous notification runs the slider's listener before setValue returns, so the
        // scheme can be read on the next line with no pumping.
        page.getHueSlider().setValue (hue, juce::sendNotificationSync);
        // Within 0.01 of the slider value at each step, including values near both ends of the hue
        // range.
        EXPECT_NEAR (sheet.tableColour (StyleSheet::baseColourId).getHue(), hue, 0.01) << hue;
    }

    page.getSaturationSlider().setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (sheet.tableColour (StyleSheet::baseColourId).getSaturation(), 0.3, 0.02);

    // Contrast is passed through as set, so the tolerance is far tighter than for the hue or
    // saturation of the derived base colour.
    page.getContrastSlider().setValue (0.2, juce::sendNotificationSync);
    EXPECT_NEAR (sheet.getContrast(), 0.2, 1e-6);

    // A second click turns the toggle off again, relabels it and returns the scheme to dark.
    page.getModeButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! isLightTheme(); }));
    EXPECT_EQ (page.getModeButton().getButtonText(), "Dark");
}

TEST_F (ColourPageTest, ThePageClosesWhenTheUserClicksOrFocusesBesideIt)
{
    showEditor();
    auto& page = openFromMenu();
    // A SafePointer turns null once the page is deleted, which is how every later check sees the
    // page close.
    juce::Component::SafePointer<ColorShifter> watched (&page);

    // Its own controls keep it open.
    page.getModeButton().grabKeyboardFocus();
    // Three of the page's close-check intervals give its periodic check time to run more than once
    // while its own button holds the focus.
    pumpMessagesFor (3 * ColorShifter::closeCheckMilliseconds);
    ASSERT_NE (watched.getComponent(), nullptr);

    // The window's own top component taking the focus, as the display server hands it there,
    // is not the user moving on.
    editor->grabKeyboardFocus();
    pumpMessagesFor (3 * ColorShifter::closeCheckMilliseconds);
    ASSERT_NE (watched.getComponent(), nullptr);

    // A control beside it taking the focus closes it.
    juce::TextEditor beside;
    // The text editor sits along the editor's bottom 30 pixels, well below the 150-high page at
    // the top, so focusing it is focus moving beside the page.
    beside.setBounds (0, editor->getHeight() - 30, 100, 30);
    editor->addAndMakeVisible (beside);
    beside.grabKeyboardFocus();
    // The check below is only meaningful if the text editor really took the focus.
    ASSERT_TRUE (beside.hasKeyboardFocus (false));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return watched == nullptr; }, 2000));
    // The editor no longer reports a colour page once it has closed.
    EXPECT_EQ (colourPageOf (*editor), nullptr);

    // So does a click on the editor beside it.
    watched = &openFromMenu();
    // A real pointer click 10 pixels in from the editor's bottom-left corner lands outside the
    // page.
    EXPECT_TRUE (RealPointer::click (*editor, juce::Point<int> (10, editor->getHeight() - 10)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return watched == nullptr; }, 2000));
}

TEST_F (ColourPageTest, TheSchemeIsStoredWhenTheEditorClosesAndReadBackByTheNext)
{
    showEditor();
    auto& page = openFromMenu();

    page.getModeButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([] { return isLightTheme(); }));
    page.getHueSlider().setValue (0.6, juce::sendNotificationSync);
    page.getSaturationSlider().setValue (0.25, juce::sendNotificationSync);
    page.getContrastSlider().setValue (0.1, juce::sendNotificationSync);
    // The base colour the sliders produced, captured before the editor goes, is what must be
    // stored and read back.
    const auto chosen = styleSheet().tableColour (StyleSheet::baseColourId);

    // Destroying the editor is what writes the scheme into the product settings.
    editor = nullptr;

    const auto settings = shared().getProductSettings();
    // The colour is stored as its string form, the light mode as a bool and the contrast as a
    // number.
    EXPECT_EQ (settings["UIcolor"].toString(), chosen.toString());
    EXPECT_TRUE ((bool) settings["lightColorMode"]);
    EXPECT_NEAR ((double) settings["contrast"], 0.1, 1e-6);

    // Another scheme meanwhile; the next editor brings the stored one back.
    styleSheet().setColourScheme (juce::Colours::orange, false, 0.0f);
    showEditor();
    EXPECT_EQ (styleSheet().tableColour (StyleSheet::baseColourId), chosen);
    EXPECT_TRUE (isLightTheme());
    EXPECT_NEAR (styleSheet().getContrast(), 0.1f, 1e-6f);
    // Reading a valid stored scheme raises no notice.
    EXPECT_TRUE (noticesShown().isEmpty());
}

TEST_F (ColourPageTest, AbsurdStoredSchemesGiveAnOpaqueSchemeThePageCanShow)
{
    // Each case stores raw values under the three keys and gives the contrast the scheme must end
    // up with.
    struct Case
    {
        const char* what;
        juce::var colour, light, contrast;
        float expectedContrast;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // The table shows contrast limited to 0 to 0.25: -5 gives 0, both 900000 and the text "3.5"
    // give 0.25, while NaN and infinity give 0 rather than 0.25; a 0.1 stored next to a
    // see-through colour or the text "0" is kept.
    const Case cases[] {
        { "see-through colour", "00ff0000", true, 0.1, 0.1f },
        { "colour zero", "0", false, 0.1, 0.1f },
        { "negative contrast", "ff40a060", false, -5.0, 0.0f },
        { "huge contrast", "ff40a060", true, 900000.0, 0.25f },
        { "contrast as text beyond the range", "ff40a060", false, "3.5", 0.25f },
        { "NaN contrast", "ff40a060", false, nan, 0.0f },
        { "infinite contrast", "ff40a060", true, inf, 0.0f },
        { "every key of the wrong type", juce::var (juce::Array<juce::var> { 1, 2 }), "dark", juce::var (juce::Array<juce::var>()), 0.0f },
        { "negative colour number", -1, false, 0.05, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the default scheme, so nothing a previous case produced is
        // mistaken for what this case read.
        styleSheet().setColourScheme (juce::Colour (StyleSheet::defaultBaseColour), false, 0.0f);

        // The settings are a juce::ValueTree, and copies of a ValueTree share one set of
        // properties, so this handle later sees what the editor writes when it is destroyed.
        auto settings = shared().getProductSettings();
        settings.removeAllProperties (nullptr);
        settings.setProperty ("UIcolor", c.colour, nullptr);
        settings.setProperty ("lightColorMode", c.light, nullptr);
        settings.setProperty ("contrast", c.contrast, nullptr);

        showEditor();
        auto& sheet = styleSheet();
        // Whatever was stored, the background and text the sheet hands out are fully opaque.
        EXPECT_TRUE (sheet.findColour (StyleSheet::backgroundColourId).isOpaque()) << c.what;
        EXPECT_TRUE (sheet.findColour (StyleSheet::textColourId).isOpaque()) << c.what;
        EXPECT_NEAR (sheet.getContrast(), c.expectedContrast, 1e-6f) << c.what;

        auto& page = openFromMenu();
        juce::Component::SafePointer<ColorShifter> watched (&page);

        // Every slider must start at a finite value inside its own range, so the page can show any
        // scheme the editor accepted.
        for (auto* slider : { &page.getHueSlider(), &page.getSaturationSlider(), &page.getContrastSlider() })
        {
            EXPECT_TRUE (std::isfinite (slider->getValue())) << c.what;
            EXPECT_GE (slider->getValue(), slider->getMinimum()) << c.what;
            EXPECT_LE (slider->getValue(), slider->getMaximum()) << c.what;
        }

        // A page that outlives its editor goes as soon as it notices.
        editor = nullptr;
        EXPECT_TRUE (pumpMessagesUntil ([&] { return watched == nullptr; }, 2000)) << c.what;
        // Notices the absurd values raised are closed so they do not carry into the next case.
        closeNotices();

        // What the editor stored is usable again.
        EXPECT_TRUE (AP_Editor::isColourText (settings["UIcolor"].toString())) << c.what;
        EXPECT_TRUE (juce::Colour::fromString (settings["UIcolor"].toString()).isOpaque()) << c.what;
        EXPECT_TRUE (std::isfinite ((double) settings["contrast"])) << c.what;
    }
}

TEST_F (ColourPageTest, OpeningAndClosingThePageChangesNothingInTheScheme)
{
    // Each case stores a scheme; the cases saturated beyond 0.33 have sliders that cannot show
    // their saturation, so opening the page must not write the slider's limited value back into
    // the scheme.
    struct Case
    {
        const char* what;
        juce::Colour base;
        bool light;
        double contrast;
    };

    const Case cases[] {
        { "light with contrast", juce::Colour (0.6f, 0.2f, 0.5f, 1.0f), true, 0.2 },
        { "light, saturated beyond the slider", juce::Colour (0.1f, 0.6f, 0.5f, 1.0f), true, 0.1 },
        { "dark with contrast", juce::Colour (0.3f, 0.25f, 0.5f, 1.0f), false, 0.2 },
        { "dark, saturated beyond the slider", juce::Colour (0.8f, 0.9f, 0.5f, 1.0f), false, 0.05 },
        { "dark, the product's own", juce::Colour (StyleSheet::defaultBaseColour), false, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto settings = shared().getProductSettings();
        settings.removeAllProperties (nullptr);
        settings.setProperty ("UIcolor", c.base.toString(), nullptr);
        settings.setProperty ("lightColorMode", c.light, nullptr);
        settings.setProperty ("contrast", c.contrast, nullptr);

        // On the desktop as a user opens it: nobody hands it the focus.
        editor = makeEditor();
        editor->setTopLeftPosition (50, 50);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);

        auto& sheet = styleSheet();
        const auto base = sheet.tableColour (StyleSheet::baseColourId);
        // The stored scheme must be in force before the page is first opened, so later comparisons
        // start from it.
        ASSERT_EQ (isLightTheme(), c.light) << c.what;
        ASSERT_NEAR (sheet.getContrast(), c.contrast, 1e-6) << c.what;

        // Three rounds, so a small change on each opening would still show up as a difference.
        for (int open = 1; open <= 3; ++open)
        {
            // Goes through the real main menu rather than the handler openFromMenu calls.
            ASSERT_NO_FATAL_FAILURE (chooseFromMainMenu (*editor, "Change Colors"));
            juce::Component::SafePointer<ColorShifter> page (colourPageOf (*editor));
            ASSERT_NE (page, nullptr) << c.what;

            // The sliders' first values have arrived.
            pumpMessagesFor (3 * ColorShifter::closeCheckMilliseconds);
            ASSERT_NE (page, nullptr) << c.what;
            // The contrast slider shows the stored contrast once its first values have arrived.
            EXPECT_NEAR (page->getContrastSlider().getValue(), c.contrast, 1e-3) << c.what << ", open " << open;

            // A real click beside the page closes it, as in the closing test.
            EXPECT_TRUE (RealPointer::click (*editor, juce::Point<int> (10, editor->getHeight() - 10)));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return page == nullptr; }, 3000)) << c.what;

            // The base colour must match exactly, not just nearly, after each opening and closing.
            EXPECT_EQ (sheet.tableColour (StyleSheet::baseColourId), base) << c.what << ", open " << open;
            EXPECT_NEAR (sheet.getContrast(), c.contrast, 1e-6) << c.what << ", open " << open;
            EXPECT_EQ (isLightTheme(), c.light) << c.what << ", open " << open;
        }

        // The editor's write on destruction stores the same base colour, mode and contrast it
        // started with.
        editor = nullptr;
        EXPECT_EQ (settings["UIcolor"].toString(), base.toString()) << c.what;
        EXPECT_EQ ((bool) settings["lightColorMode"], c.light) << c.what;
        EXPECT_NEAR ((double) settings["contrast"], c.contrast, 1e-6) << c.what;
        closeNotices();
    }
}

//==============================================================================
TEST_F (ColourPageTest, WritesThePageOverTheEditorInADarkAndALightScheme)
{
    // The dark snapshot is written first, then the light one; the editor is destroyed at the end
    // of each round.
    for (auto light : { false, true })
    {
        showEditor();
        auto& page = openFromMenu();

        // The toggle is clicked only if its state differs from the wanted mode, so the loop does
        // not depend on the mode the new editor starts in.
        if (page.getModeButton().getToggleState() != light)
        {
            page.getModeButton().triggerClick();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return isLightTheme() == light; }));
        }

        // Only the top 200 rows are captured, which covers the 150-high page at the top of the
        // editor.
        const auto image = editor->createComponentSnapshot ({ 0, 0, editor->getWidth(), 200 });
        const auto readBack = writeSnapshot (image, light ? "colour-page-light.png" : "colour-page-dark.png");
        // writeSnapshot returns the image it read back, so an invalid one means the PNG could not
        // be written or read.
        EXPECT_TRUE (readBack.isValid());

        // The page's panel colour, not the editor's, fills its middle.
        EXPECT_EQ (image.getPixelAt (page.getX() + 75, page.getY() + 28).getBrightness() > 0.5f, light) << light;

        editor = nullptr;
    }
}
