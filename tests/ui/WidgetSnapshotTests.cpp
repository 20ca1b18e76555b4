/*
 * Renders a gallery of the application's widgets, its shared paint functions and look-and-feel
 * drawings into one 660 by 420 image, once in a dark and once in a light scheme, and writes each
 * image as a PNG snapshot. PaintPanel calls each drawing inside its own cell, with the graphics
 * origin moved there and a throwaway component giving the cell's size. Gallery places stock and
 * custom widgets at fixed positions. The test builds a new Gallery after each scheme change, so
 * the widgets draw in that scheme's colours, and then checks the file read back and that the two
 * images differ.
 */
#include "ui/support/PixelTesting.h"
#include "support/Snapshots.h"
#include "ui/CPU_Monitor.h"
#include "ui/DisplayWindow.h"
#include "ui/MetronomeWidget.h"
#include "ui/PaintFunctions.h"
#include "ui/SettingsWindow.h"
#include "ui/VW_ComboBox.h"

namespace
{
    /** The shared paint functions and the look-and-feel's free-standing drawings side by side. */
    struct PaintPanel : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            // The free-standing look-and-feel calls need the default style sheet itself, not a
            // component.
            auto& lf = *StyleSheet::getDefault();
            g.fillAll (findColour (StyleSheet::backgroundColourId));

            // The area component is never a child of the panel, so findColour on it falls back to
            // its look-and-feel rather than to the panel's colours.
            auto cell = [&g] (int x, int y, int w, int h, const std::function<void (juce::Graphics&, juce::Component&)>& draw) {
                juce::Component area;
                area.setBounds (x, y, w, h);
                // The saved state undoes setOrigin when the cell ends, so each cell's x and y stay
                // absolute panel coordinates.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (x, y);
                draw (g, area);
            };

            cell (10, 10, 120, 70, [] (juce::Graphics& gr, juce::Component& c) { drawPanelBackground (gr, c); });
            cell (140, 10, 120, 70, [] (juce::Graphics& gr, juce::Component& c) { drawGradientBox (gr, c); drawFrameOutline (gr, c); });
            cell (270, 10, 120, 70, [] (juce::Graphics& gr, juce::Component& c) { drawHoverPanel (gr, c); });
            cell (400, 10, 120, 70, [] (juce::Graphics& gr, juce::Component& c) { drawBevelEdges (gr, c); });
            // Unlike the others, this call takes explicit float bounds and a tint colour, here the
            // accent colour darkened by half.
            cell (530, 10, 120, 70, [] (juce::Graphics& gr, juce::Component& c) { drawTintedPanel (gr, c.getLocalBounds().toFloat(), c.findColour (StyleSheet::accentColourId).darker (0.5f)); });

            cell (10, 90, 120, 30, [] (juce::Graphics& gr, juce::Component& c) { drawToggleBackground (gr, c, false, false); });
            cell (140, 90, 120, 30, [] (juce::Graphics& gr, juce::Component& c) { drawToggleBackground (gr, c, true, true); });
            cell (270, 90, 120, 30, [] (juce::Graphics& gr, juce::Component& c) { drawUpDownArrows (gr, c); });

            cell (400, 90, 250, 80, [] (juce::Graphics& gr, juce::Component& c) {
                juce::Path sine;
                sine.startNewSubPath (0.0f, 40.0f);
                // A 250-point sine centred at y = 40 of the 80-pixel cell, 30 pixels high,
                // advancing 0.05 radians per pixel.
                for (int x = 1; x <= 250; ++x)
                    sine.lineTo ((float) x, 40.0f - 30.0f * std::sin ((float) x * 0.05f));
                drawWaveCurve (gr, c, sine);
            });

            cell (10, 130, 180, 120, [&lf] (juce::Graphics& gr, juce::Component& c) {
                lf.drawPopupMenuBackground (gr, c.getWidth(), c.getHeight());
                // The header sits in a 22-pixel strip 4 pixels below the top of the menu
                // background.
                lf.drawPopupMenuSectionHeader (gr, { 0, 4, c.getWidth(), 22 }, "Mapped:");
            });

            cell (200, 130, 60, 60, [&lf] (juce::Graphics& gr, juce::Component& c) {
                // The two boxes are drawn side by side in 30-pixel squares with the opposite pair
                // of state flags.
                lf.drawTreeviewPlusMinusBox (gr, { 0.0f, 0.0f, 30.0f, 30.0f }, c.findColour (StyleSheet::panelColourId), false, false);
                lf.drawTreeviewPlusMinusBox (gr, { 30.0f, 0.0f, 30.0f, 30.0f }, c.findColour (StyleSheet::panelColourId), true, true);
                lf.drawCornerResizer (gr, 30, 30, false, false);
            });
        }
    };

    juce::Component* makePage()
    {
        auto* page = new juce::Label ("page", "A page");
        page->setSize (90, 80);
        return page;
    }

    struct Gallery : public juce::Component
    {
        Gallery()
        {
            offButton.setBounds (10, 10, 90, 26);
            onButton.setToggleState (true, juce::dontSendNotification);
            onButton.setBounds (110, 10, 90, 26);
            disabledButton.setEnabled (false);
            disabledButton.setBounds (210, 10, 90, 26);
            toggleOn.setToggleState (true, juce::dontSendNotification);
            toggleOn.setBounds (310, 10, 60, 22);
            toggleOff.setBounds (380, 10, 60, 22);

            editor.setText ("Text editor");
            editor.setBounds (10, 46, 150, 24);
            label.setBounds (170, 46, 120, 24);
            passwordLabel.setBounds (300, 46, 120, 24);
            combo.addItem ("C major", 1);
            combo.setSelectedId (1, juce::dontSendNotification);
            combo.setBounds (430, 46, 120, 24);

            scrollBar.setRangeLimits (0.0, 100.0);
            scrollBar.setCurrentRange (20.0, 30.0);
            scrollBar.setBounds (640, 10, 10, 150);

            header.addColumn ("name", 1, 140);
            header.addColumn ("User_Name", 2, 120);
            header.addColumn ("price", 3, 100);
            header.setSortColumnId (1, true);
            header.setBounds (10, 80, 360, 24);

            int x = 10;
            // Each listed icon slot gets a 34-pixel button on one row at y = 114, 38 pixels apart
            // from x = 10, so the 16 buttons end at x = 614, left of the scroll bar.
            for (auto slot : { 5, 6, 8, 25, 26, 27, 28, 29, 35, 41, 45, 46, 47, 48, 50, 55 })
            {
                auto* button = icons.add (new juce::DrawableButton ("icon", juce::DrawableButton::ImageFitted));
                button->setImages (StyleSheet::getDefault()->getIcon (slot));
                button->setBounds (x, 114, 34, 34);
                addAndMakeVisible (button);
                x += 38;
            }

            paintPanel.setBounds (0, 160, 660, 260);
            popup.stopTimer();
            popup.setBounds (380, 300, 275, 60);

            tempoStrip.setBounds (380, 82, 130, 18);
            cpuMeter.setBounds (520, 82, 50, 18);
            titledPanel.setTopLeftPosition (265, 290);

            // The casts give the initializer list a single element type, juce::Component*.
            for (juce::Component* c : { (juce::Component*) &offButton, (juce::Component*) &onButton, (juce::Component*) &disabledButton,
                                        (juce::Component*) &toggleOn, (juce::Component*) &toggleOff, (juce::Component*) &editor,
                                        (juce::Component*) &label, (juce::Component*) &passwordLabel, (juce::Component*) &combo,
                                        (juce::Component*) &scrollBar, (juce::Component*) &header, (juce::Component*) &paintPanel,
                                        (juce::Component*) &popup, (juce::Component*) &tempoStrip, (juce::Component*) &cpuMeter,
                                        (juce::Component*) &titledPanel })
                addAndMakeVisible (c);

            // This is the size the test checks on the snapshot it reads back.
            setSize (660, 420);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (findColour (StyleSheet::backgroundColourId));
        }

        juce::TextButton offButton { "Off" }, onButton { "On" }, disabledButton { "Disabled" };
        juce::ToggleButton toggleOn { "Light" }, toggleOff { "Dark" };
        juce::TextEditor editor;
        juce::Label label { "plain", "A label" }, passwordLabel { "password", "secret" };
        VW_ComboBox combo { "mode" };
        // true makes the scroll bar vertical, matching its 10 by 150 bounds.
        juce::ScrollBar scrollBar { true };
        juce::TableHeaderComponent header;
        juce::OwnedArray<juce::DrawableButton> icons;
        PaintPanel paintPanel;
        DisplayWindow popup { "Scan Complete" };
        MetronomeWidget tempoStrip;
        CPU_Monitor cpuMeter { nullptr };
        SettingsWindow titledPanel { "Save Preset", makePage() };
    };
}

class WidgetSnapshots : public StyleSheetTest
{
};

TEST_F (WidgetSnapshots, WritesTheWidgetSetInADarkAndALightScheme)
{
    // Keyed by the light flag so the two schemes can be compared after the loop.
    std::map<bool, juce::Image> images;

    // The tempo strip and the titled panel hold the shared data, whose first holder installs a
    // style sheet: made first, so that the scheme set below is the one drawn.
    juce::SharedResourcePointer<MySharedData> sharedData;

    for (auto light : { false, true })
    {
        // The scheme is set before the Gallery is built, so every widget is constructed under it.
        useScheme (juce::Colour (StyleSheet::defaultBaseColour), light);
        // A new Gallery on each pass, so no widget keeps colours from the previous scheme.
        Gallery gallery;
        // Clipped to the gallery's bounds at scale 1, so the image is 660 by 420 pixels.
        images[light] = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);

        // The returned image is the PNG read back from disk, so the checks below cover the written
        // file.
        const auto readBack = writeSnapshot (images[light], light ? "widgets-light.png" : "widgets-dark.png");
        ASSERT_TRUE (readBack.isValid());
        EXPECT_EQ (readBack.getBounds(), juce::Rectangle<int> (0, 0, 660, 420));
    }

    EXPECT_FALSE (sameImages (images[false], images[true]));
    // Only when isLightTheme() reports a light theme must the light image's pixel at (5, 5),
    // background left of the first button, have a brightness of at least 0.5.
    EXPECT_FALSE (isLightTheme() && images[true].getPixelAt (5, 5).getBrightness() < 0.5f);
}
