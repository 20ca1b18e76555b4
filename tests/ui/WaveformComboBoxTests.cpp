/*
 * Tests the icon combo boxes: VW_IconComboBox's height rule and menu behaviour, and
 * WaveformComboBox, which builds six icons at its first resize, draws each shape as one path point
 * per pixel column and rebuilds its icons when the skew changes. columnsOf reads those points back
 * so that shape, phase offset and warp can be checked as numbers. Selections are counted by a
 * change listener after pending messages are flushed. Open menus are counted through the modal
 * component manager while the message loop is pumped.
 */
#include "support/MessagePump.h"
#include "ui/support/PixelTesting.h"
#include "ui/WaveformComboBox.h"

namespace
{
    // Counts change messages; the tests attach it after any setup selection so that only later
    // messages count.
    struct SelectionCounter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    // The y of every column of an icon, in path order.
    std::vector<float> columnsOf (const juce::DrawablePath& icon)
    {
        std::vector<float> ys;

        // y1 is the end point of each moveTo or lineTo element, so each line point adds one value
        // in path order.
        for (juce::Path::Iterator it (icon.getPath()); it.next();)
            ys.push_back (it.y1);

        return ys;
    }
}

class WaveChooser : public StyleSheetTest
{
};

TEST_F (WaveChooser, KeepsItsHeightAtHalfItsWidth)
{
    struct Case
    {
        int width, height, expectedHeight;
    };

    // Height becomes the smaller of the requested height and width / 2: 60 x 40 gives 30, 60 x 12
    // keeps 12, and 19 x 40 gives 9 through integer halving.
    for (const auto& c : { Case { 60, 40, 30 }, Case { 60, 30, 30 }, Case { 60, 12, 12 }, Case { 19, 40, 9 } })
    {
        VW_IconComboBox box ("icons");
        box.setSize (c.width, c.height);
        EXPECT_EQ (box.getWidth(), c.width);
        EXPECT_EQ (box.getHeight(), c.expectedHeight) << c.width << " x " << c.height;
    }
}

TEST_F (WaveChooser, MakesItsIconsAtTheFirstResize)
{
    WaveformComboBox box ("wave");
    EXPECT_EQ (box.getNumItems(), 0);

    box.setSize (60, 30);
    // Index 5, the random shape, is taken from the style sheet's icon; the other indices are
    // computed shapes.
    ASSERT_EQ (box.getNumItems(), 6);

    const auto& random = *styleSheet().getIcon (StyleSheet::randomWaveIcon);
    EXPECT_EQ (box.getItem (5)->getPath().toString(), random.getPath().toString())
        << "the random shape is the look-and-feel's picture";

    EXPECT_EQ (box.getItem (0)->getStrokeType().getStrokeThickness(), 2.0f);
    EXPECT_EQ (box.getItem (0)->getStrokeFill().colour,
               box.findColour (StyleSheet::baseColourId).withBrightness (0.8f));
}

TEST_F (WaveChooser, FirstColumnOfEachShapeStartsAtItsWaveValue)
{
    WaveformComboBox box ("wave");
    box.setSize (60, 30);
    ASSERT_EQ (box.getNumItems(), 6);

    // Column 0 is three quarters into the period: sine, triangle and square at their lowest.
    const float h = 30.0f;
    // One expected y for column 0 per wave type, in item order; h is the box height in pixels.
    const std::array<float, WaveformComboBox::numWaveIcons> expected { h, -h / 2, h / 2, h, h };

    for (int type = 0; type < WaveformComboBox::numWaveIcons; ++type)
    {
        const auto ys = columnsOf (*box.getItem (type));
        ASSERT_EQ (ys.size(), 60u) << "one point per column, type " << type;
        EXPECT_NEAR (ys.front(), expected[(size_t) type], 1.0e-3f) << "type " << type;
    }
}

TEST_F (WaveChooser, PhaseOffsetShiftsEveryShapeLeftWhateverTheWarp)
{
    constexpr int width = 60, shift = 10;
    // The test counts each column as 3π / width of phase, so a shift of 10 columns out of 60 is π
    // / 2.
    const auto phase = shift * 3.0 * juce::MathConstants<double>::pi / width;

    // Skew 0 leaves the shapes unwarped and 0.4 warps them; the shift must hold in both cases.
    for (const auto skew : { 0.0, 0.4 })
    {
        WaveformComboBox plain ("wave"), shifted ("wave");
        plain.setSize (width, 30);
        shifted.setSize (width, 30);
        plain.setSkew (skew);
        shifted.setSkew (skew);
        shifted.setPhaseOffset (phase);

        for (auto type : { 0, 3 })
        {
            const auto a = columnsOf (*plain.getItem (type));
            const auto b = columnsOf (*shifted.getItem (type));

            // Column o of the shifted icon must match column o + 10 of the plain one; the last 10
            // columns have no partner and are skipped.
            for (int o = 0; o + shift < width; ++o)
                EXPECT_NEAR (b[(size_t) o], a[(size_t) (o + shift)], 0.05f)
                    << "skew " << skew << " type " << type << " column " << o;
        }
    }
}

TEST_F (WaveChooser, WarpRebuildsTheIconsOnlyWhenItChanges)
{
    WaveformComboBox box ("wave");
    box.setSize (60, 30);
    // Keeps the pointer so that a rebuild shows up as a new item object.
    const auto* before = box.getItem (0);
    const auto plain = columnsOf (*before);

    // 0.0 matches the skew the box started with, so no new icons are made.
    box.setSkew (0.0);
    EXPECT_EQ (box.getItem (0), before) << "an unchanged warp keeps the icons";

    box.setSkew (0.5);
    EXPECT_NE (columnsOf (*box.getItem (0)), plain);
}

TEST_F (WaveChooser, SelectionSendsOneChangeMessageAndAMenuResultSelectsItsRow)
{
    WaveformComboBox box ("wave");
    box.setSize (60, 30);
    SelectionCounter counter;
    box.addChangeListener (&counter);

    // A menu result is row + 1, so 3 selects index 2 and 0 means the menu was dismissed.
    box.menuItemChosen (3);
    box.dispatchPendingMessages();
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    EXPECT_EQ (counter.count, 1);

    // Choosing the selected row again and then dismissing must leave both the row and the count as
    // they were.
    box.menuItemChosen (3);
    box.menuItemChosen (0);
    box.dispatchPendingMessages();
    EXPECT_EQ (box.getSelectedItemIndex(), 2) << "a dismissed menu changes nothing";
    EXPECT_EQ (counter.count, 1) << "the selected row again sends nothing";

    // Removed here because counter is destroyed before box at the end of the scope.
    box.removeChangeListener (&counter);
}

TEST_F (WaveChooser, DrawsOnlyItsBackgroundWithoutASelectionAndNothingWhenTooSmall)
{
    WaveformComboBox box ("wave");
    box.setSize (60, 30);
    const auto background = box.findColour (StyleSheet::deepestBackgroundColourId);

    auto image = renderComponent (box);
    // With no row selected, the centre pixel is plain background.
    EXPECT_TRUE (coloursClose (image.getPixelAt (30, 15), background));

    box.setSelectedItemIndex (0);
    image = renderComponent (box);
    bool iconDrawn = false;

    // Scans rows 6 to 23 of the middle column for any pixel more than 8 away from the background.
    for (int y = 6; y < 24 && ! iconDrawn; ++y)
        iconDrawn = ! coloursClose (image.getPixelAt (30, y), background, 8);

    EXPECT_TRUE (iconDrawn) << "the selected sine crosses the middle column";

    // A width of 18 halves the height to 9, and at that size nothing is drawn at all.
    box.setSize (18, 40);
    EXPECT_TRUE (isBlank (renderComponent (box)));
}

TEST_F (WaveChooser, APressOpensTheMenuOnlyWithIconsAndDismissingItChangesNothing)
{
    // Open popup menus are counted as modal components.
    auto openMenus = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    auto press = [] (juce::Component& c) {
        const juce::Point<float> p (5.0f, 5.0f);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, p, now, 1, false);
    };

    VW_IconComboBox empty ("icons");
    empty.setSize (60, 30);
    // Put on the desktop so that a menu would have a peer to attach to.
    empty.addToDesktop (0);
    empty.mouseDown (press (empty));
    // Gives any asynchronously launched menu 100 ms to appear before the count is checked.
    pumpMessagesFor (100);
    EXPECT_EQ (openMenus(), 0) << "no icons, no menu";

    WaveformComboBox box ("wave");
    box.setSize (60, 30);
    box.addToDesktop (0);
    box.setVisible (true);
    box.setSelectedItemIndex (1);
    SelectionCounter counter;
    // Flushes the setup selection's message before the counter is attached, so it is not counted.
    box.dispatchPendingMessages();
    box.addChangeListener (&counter);

    box.mouseDown (press (box));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return openMenus() > 0; }));

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return openMenus() == 0; }));
    // A further 50 ms lets any late selection message arrive before the checks.
    pumpMessagesFor (50);
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
    EXPECT_EQ (counter.count, 0);
    box.removeChangeListener (&counter);
}
