/*
 * Pixel tests for how VW_Slider paints. SliderDrawing paints a fresh slider on its shared "Level"
 * parameter, at a given size and normalised value, into an image; tests then compare single pixels
 * using a summed RGB distance. SliderGallery lays out six sliders of different shapes and states
 * so that the snapshot test can write dark and light PNGs. Tests that put the shared parameter
 * into learning, automation or a glide undo that before they finish, and the static parallaxOffset
 * is checked on its own against a full-HD display rectangle.
 */
#include "core/ParameterAutomator.h"
#include "ui/PaintFunctions.h"
#include "ui/VW_Slider.h"
#include "ui/support/PixelTesting.h"

namespace
{
    struct SliderDrawing : public StyleSheetTest
    {
        /** The slider's own paint, without its caption or glow. */
        juce::Image paintAt (int w, int h, double normalised)
        {
            // The value is set before the slider is built, so the new slider starts from it.
            param.getValueObject()->setNormalisedValue (normalised);
            VW_Slider slider (&param);
            slider.setSize (w, h);
            // The slider is local, so it is painted inside renderWith while it still exists;
            // building a new one on every call keeps calls independent.
            return renderWith (w, h, [&] (juce::Graphics& g) { slider.paint (g); });
        }

        // Every paintAt call in a test shares this parameter, so any state a test gives it carries
        // into that test's later calls.
        MidiParam param { "Level" };
    };

    /** A bar, a small and a large knob and a vertical bar, plain, learning and disabled. */
    struct SliderGallery : public juce::Component
    {
        SliderGallery()
        {
            // All six sliders sit at 0.6, so the gallery differs only by shape and state.
            for (auto* p : { &barParam, &smallParam, &largeParam, &verticalParam, &learnParam, &offParam })
                p->getValueObject()->setNormalisedValue (0.6);

            place (bar, 10, 10, 140, 24);
            place (small, 160, 10, 40, 40);
            place (large, 210, 10, 90, 90);
            place (vertical, 310, 10, 26, 110);
            place (learning, 10, 60, 140, 24);
            place (disabled, 10, 100, 140, 24);
            learnParam.startLearning();
            disabled.setEnabled (false);
            setSize (350, 130);
        }

        // Clears the mappings of the parameter that the constructor put into learning.
        ~SliderGallery() override { learnParam.clearMappings(); }

        void place (VW_Slider& s, int x, int y, int w, int h)
        {
            addAndMakeVisible (s);
            s.setBounds (x, y, w, h);
            // Runs the caption's timer callback once by hand, so whatever that timer does has
            // happened before the snapshot.
            s.getNameLabel()->timerCallback();
        }

        void paint (juce::Graphics& g) override { g.fillAll (findColour (StyleSheet::backgroundColourId)); }

        MidiParam barParam { "Bar" }, smallParam { "Small" }, largeParam { "Large" }, verticalParam { "Vert" },
            learnParam { "Learn" }, offParam { "Off" };
        VW_Slider bar { &barParam }, small { &smallParam }, large { &largeParam }, vertical { &verticalParam },
            learning { &learnParam }, disabled { &offParam };
    };

    juce::File snapshotFolder()
    {
        // A non-empty PADMIRA_SNAPSHOT_FOLDER wins; otherwise the snapshots go to a snapshots
        // folder in the working directory.
        auto path = juce::SystemStats::getEnvironmentVariable ("PADMIRA_SNAPSHOT_FOLDER", {});
        return path.isNotEmpty() ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    }

    float distance (juce::Colour a, juce::Colour b)
    {
        // Summed absolute RGB difference with alpha ignored: 0 for equal colours and 765 for black
        // against white.
        return (float) (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                        + std::abs (a.getBlue() - b.getBlue()));
    }
}

TEST_F (SliderDrawing, TooSmallSlidersDrawNothing)
{
    // A 4 px wide bar and a 19 px knob are too small to draw; 20 by 20 is the smallest size that
    // draws.
    EXPECT_TRUE (isBlank (paintAt (4, 40, 0.5)));
    EXPECT_TRUE (isBlank (paintAt (19, 19, 0.5))) << "a knob lower than 20";
    EXPECT_FALSE (isBlank (paintAt (20, 20, 0.5)));
}

TEST_F (SliderDrawing, BarFillsUpToTheValue)
{
    for (auto light : { false, true })
    {
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        const auto image = paintAt (100, 20, 0.5);
        // At value 0.5 the fill ends at x 50, so x 30 is inside it and x 75 is past it.
        const auto filled = image.getPixelAt (30, 10), empty = image.getPixelAt (75, 10);
        EXPECT_GT (distance (filled, empty), 30.0f) << (light ? "light" : "dark");

        const auto sliver = paintAt (100, 20, 0.0);
        // At value 0 a sliver is still drawn at the left edge, so x 3 differs from the empty x 30.
        EXPECT_GT (distance (sliver.getPixelAt (3, 10), sliver.getPixelAt (30, 10)), 10.0f) << "a sliver at 0";
    }

    const auto vertical = paintAt (20, 100, 0.25);
    // A vertical bar fills from the bottom; at 0.25 the fill covers y 75 to 100, so y 90 is filled
    // and y 30 is not.
    EXPECT_GT (distance (vertical.getPixelAt (10, 90), vertical.getPixelAt (10, 30)), 30.0f) << "grows from the bottom";
}

TEST_F (SliderDrawing, OnlyTheLargeKnobShowsAValueArc)
{
    // Radius 13 (large) and 12 (small): the arc passes twelve o'clock only above half the range.
    const auto arcPixel = [] (const juce::Image& image, float h) {
        // For height 45, r = min(15, 30) − 2 = 13; for height 43, r = 14 − 2 = 12.
        const auto r = juce::jmin ((h - 15.0f) * 0.5f, 30.0f) - 2.0f;
        const auto top = h * 0.5f + 7.5f - r;
        // For height 45, top = 22.5 + 7.5 − 13 = 17, and the row read is int(17 + 26/35 + 1.5) =
        // 19, at the twelve o'clock point above x 30, the middle of the 60 px width.
        return image.getPixelAt (30, (int) (top + 2.0f * r / 35.0f + 1.5f));
    };

    // Only the 45 px knob changes at that pixel between 0.1 and 0.9; the 43 px knob's pixel stays
    // within 6.
    EXPECT_GT (distance (arcPixel (paintAt (60, 45, 0.9), 45.0f), arcPixel (paintAt (60, 45, 0.1), 45.0f)), 12.0f);
    EXPECT_LT (distance (arcPixel (paintAt (60, 43, 0.9), 43.0f), arcPixel (paintAt (60, 43, 0.1), 43.0f)), 6.0f);
}

TEST_F (SliderDrawing, LearningTintsGreenAndDisabledFadesToTheBackground)
{
    const auto plain = paintAt (100, 20, 0.5).getPixelAt (30, 10);

    param.startLearning();
    const auto learning = paintAt (100, 20, 0.5).getPixelAt (30, 10);
    param.clearMappings();
    // Learning raises green relative to blue at the same pixel.
    EXPECT_GT ((int) learning.getGreen() - (int) learning.getBlue(), (int) plain.getGreen() - (int) plain.getBlue());

    juce::Component parent;
    param.getValueObject()->setNormalisedValue (0.5);
    VW_Slider slider (&param);
    parent.addAndMakeVisible (slider);
    slider.setSize (100, 20);
    // Disabling the parent disables the slider too, because JUCE's isEnabled also checks parents.
    parent.setEnabled (false);
    const auto disabled = renderWith (100, 20, [&] (juce::Graphics& g) { slider.paint (g); }).getPixelAt (30, 10);
    const auto background = slider.findColour (StyleSheet::backgroundColourId);
    EXPECT_LT (distance (disabled, background), distance (plain, background));
}

TEST_F (SliderDrawing, WritesSnapshotsInBothColourModes)
{
    std::map<bool, juce::Image> images;

    for (auto light : { false, true })
    {
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        SliderGallery gallery;
        images[light] = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);

        const auto file = snapshotFolder().getChildFile (light ? "slider-light.png" : "slider-dark.png");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // deleteFile also succeeds when no file exists; it is needed because FileOutputStream
        // writes at the end of an existing file.
        ASSERT_TRUE (file.deleteFile());

        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (images[light], out));
        // The stream is flushed so the reload reads the whole PNG while the stream is still open.
        out.flush();
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid()) << file.getFullPathName();
    }

    // The light and dark snapshots must differ.
    EXPECT_FALSE (sameImages (images[false], images[true]));
}

TEST (SliderParallax, CapLeansAwayFromTheDisplayCentre)
{
    const juce::Rectangle<int> display (0, 0, 1920, 1080);

    const auto left = VW_Slider::parallaxOffset ({ 0, 500, 80, 80 }, display);
    const auto right = VW_Slider::parallaxOffset ({ 1840, 500, 80, 80 }, display);
    // Relative to the display centre (960, 540), the left cap's centre is 920 px to the left, the
    // right cap's is 920 px to the right, and the middle cap sits on it.
    const auto middle = VW_Slider::parallaxOffset ({ 920, 500, 80, 80 }, display);

    EXPECT_NEAR (left.x, -3.8f, 0.1f);
    EXPECT_NEAR (right.x, 3.8f, 0.1f);
    EXPECT_NEAR (middle.x, 0.0f, 0.01f);
    // A cap centred at y 40 sits 500 px above the display centre, so it leans upward.
    EXPECT_NEAR (VW_Slider::parallaxOffset ({ 920, 0, 80, 80 }, display).y, -2.78f, 0.01f);
    // An empty display area gives no offset.
    EXPECT_EQ (VW_Slider::parallaxOffset ({ 0, 0, 80, 80 }, {}), juce::Point<float>()) << "an empty display area";
}

TEST_F (SliderDrawing, EnabledAutomatorShowsWhereItTakesTheValue)
{
    const auto still = paintAt (100, 20, 0.2).getPixelAt (60, 10);

    auto& automator = param.getValueObject()->getOrCreateAutomator();
    automator.setEnabled (true);
    // With the value at 0.2 and the base value at 0.8, x 60 lies between them, where the band is
    // drawn.
    automator.setBaseValue (0.8);
    const auto automated = paintAt (100, 20, 0.2).getPixelAt (60, 10);
    param.getValueObject()->disableAutomator();

    EXPECT_GT ((int) automated.getBlue() - (int) automated.getRed(), (int) still.getBlue() - (int) still.getRed() + 10)
        << "a blue band between the value and the automator's";
}

/** A running glide shows as a green band (bars) or arc (large knob) from the value to its target. */
TEST_F (SliderDrawing, RunningGlideShowsWhereItTakesTheValue)
{
    struct Case
    {
        const char* shape;
        int w, h;
        juce::Point<int> between;
    };

    // Each point lies between the value 0.2 and the target 0.8, clear of the bar and the cap.
    const Case cases[] {
        { "horizontal bar", 100, 20, { 60, 10 } },
        { "vertical bar", 20, 100, { 10, 40 } },
        { "large knob", 90, 90, { 45, 22 } },
    };

    // Positive when green exceeds the average of red and blue.
    const auto greenness = [] (juce::Colour c) { return 2 * (int) c.getGreen() - (int) c.getRed() - (int) c.getBlue(); };

    for (const auto& c : cases)
    {
        // Each case must find the glide cleared by the case before it.
        ASSERT_EQ (param.getGlideTarget(), MidiParam::noGlide);
        const auto still = paintAt (c.w, c.h, 0.2).getPixelAt (c.between.x, c.between.y);

        param.setGlideTarget (0.8f);
        const auto gliding = paintAt (c.w, c.h, 0.2).getPixelAt (c.between.x, c.between.y);
        param.setGlideTarget (MidiParam::noGlide);

        EXPECT_GT (greenness (gliding), greenness (still) + 20) << c.shape << ": " << still.toDisplayString (true) << " then "
                                                                << gliding.toDisplayString (true);
    }
}
