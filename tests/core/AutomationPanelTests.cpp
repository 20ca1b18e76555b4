/*
 * Tests for the automation list and the automation panel, run against a small processor whose
 * parameters are all MIDI parameters. Each test points an AutomationList at the processor with
 * setTarget. It then drives the list through add-menu choices, key presses or the processor's
 * change messages, and reads back rows, selection, automator state and rendered pixels. Change
 * broadcasts, menus and control binding arrive on the message loop, so the tests pump messages
 * until a condition holds. TearDown closes any menu a test left open, so the next test's menu
 * count starts from zero. The AutomationControl tests check that the panel's graph, chooser and
 * sliders rebind to whichever automator is selected. They also check that stored state holding
 * NaN, infinities or out-of-range values still shows finite, in-range values.
 */
#include "core/AutomationControl.h"
#include "support/MessagePump.h"
#include "ui/support/PixelTesting.h"
#include "ui/support/WatchedProcessor.h"

namespace
{
    // Builds one MidiParam per given name, in the given order, so parameter index i matches the
    // i-th name. automatorOf gives tests direct access to the automator the list should select.
    class AutomatedProcessor : public WatchedProcessor
    {
    public:
        explicit AutomatedProcessor (std::initializer_list<const char*> names)
        {
            for (auto* name : names)
                params.add (new MidiParam (name));

            // Registered as the product's processors are: the host-parameter tree owns them.
            finishCreation();
        }

        // Goes through getOrCreateAutomator, so the address it returns can be compared with the
        // list's selected automator.
        ParameterAutomator& automatorOf (int index) { return getParamValueObject (index)->getOrCreateAutomator(); }
    };

    // Counts change callbacks, letting a test tell whether a broadcaster spoke at all once the
    // message loop has run.
    struct ChangeCounter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    // Treats every modal component as an open menu, so other modal windows would also be counted
    // here.
    int openMenus()
    {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents();
    }

    // Whether any pixel of the area differs from the colour at its top-left corner.
    bool hasMarksIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // The top-left pixel is taken as the background; any pixel differing from it by more than
        // the tolerance counts as a mark.
        const auto ground = image.getPixelAt (area.getX(), area.getY());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursClose (image.getPixelAt (x, y), ground, 24))
                    return true;

        // A uniform area returns false, and so does an empty one, because neither loop runs.
        return false;
    }
}

class AutomationPanel : public StyleSheetTest
{
protected:
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // Waits up to 5000 ms, so a menu from this test cannot be counted by the next test's
        // openMenus.
        pumpMessagesUntil ([] { return openMenus() == 0; }, 5000);
    }

    // Three parameters give menu item IDs 1 to 3, each being the parameter index plus one.
    AutomatedProcessor processor { "Cutoff", "Resonance", "Drive" };
};

// Setting a target should create an automator for every parameter but enable none, so the list
// starts with zero rows and reports "none".
TEST_F (AutomationPanel, FollowingAProcessorGivesEveryParameterADisabledAutomatorAndNoRows)
{
    AutomationList list;
    list.setTarget (&processor);

    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_EQ (list.getSelectedName(), "none");

    for (int i = 0; i < processor.getNumParams(); ++i)
    {
        ASSERT_NE (processor.getParamValueObject (i)->getAutomator(), nullptr);
        EXPECT_FALSE (processor.getParamValueObject (i)->isAutomatorEnabled());
    }
}

TEST_F (AutomationPanel, AddMenuListsEveryParameterAndAChoiceAutomatesAndSelectsIt)
{
    AutomationList list;
    list.setTarget (&processor);
    ChangeCounter counter;
    list.addChangeListener (&counter);

    // Item IDs are offset by one from parameter indices, which frees 0 to mean a dismissed menu,
    // as checked below.
    const auto menu = list.createAddMenu();
    ASSERT_EQ (menu.getNumItems(), 3);
    juce::PopupMenu::MenuItemIterator it (menu);
    juce::StringArray texts;
    while (it.next())
        texts.add (it.getItem().text + "=" + juce::String (it.getItem().itemID));
    EXPECT_EQ (texts.joinIntoString (","), "Cutoff=1,Resonance=2,Drive=3");

    // ID 2 maps to index 1, Resonance. It becomes the only row and is selected as row 0.
    list.addMenuItemChosen (2);
    EXPECT_EQ (list.getNames().joinIntoString (","), "Resonance");
    EXPECT_TRUE (processor.automatorOf (1).isEnabled());
    EXPECT_EQ (list.getSelectedAutomator(), &processor.automatorOf (1));
    EXPECT_EQ (list.getSelectedRow(), 0);

    // Choosing Drive and then Resonance again adds no second Resonance row. The selection lands on
    // the last row, Drive, not on the parameter chosen last.
    list.addMenuItemChosen (3);
    list.addMenuItemChosen (2);
    EXPECT_EQ (list.getNames().joinIntoString (","), "Resonance,Drive") << "no second row for a parameter";
    EXPECT_EQ (list.getSelectedRow(), 1) << "the last row is selected, whichever it shows";
    EXPECT_EQ (list.getSelectedAutomator(), &processor.automatorOf (2));

    list.addMenuItemChosen (0);
    EXPECT_EQ (list.getNumRows(), 2) << "a dismissed menu changes nothing";

    // Change messages are delivered asynchronously, so the counter only sees them after the loop
    // runs.
    pumpMessagesUntil ([&] { return counter.count > 0; });
    EXPECT_GT (counter.count, 0);
    list.removeChangeListener (&counter);
}

TEST_F (AutomationPanel, AddButtonOpensTheMenuOnlyWhenTheProcessorHasParameters)
{
    AutomationList list;
    list.setSize (200, 150);
    list.addToDesktop (0);
    list.setVisible (true);

    // Without a focused window the framework closes a menu again soon after it opened, which
    // a slow build's loop can miss between two looks: a timer that is due before the menu's own
    // sees every menu that opens.
    struct MenuWatch : public juce::Timer
    {
        // Latches on the first tick that sees a menu, so a menu the framework closes again quickly
        // is still recorded.
        void timerCallback() override { seen = seen || openMenus() > 0; }
        bool seen = false;
    } watch;
    // A 1 ms interval makes the watch due before the menu's own timers.
    watch.startTimer (1);

    // A processor built with no names has no parameters, so the add button should open nothing.
    AutomatedProcessor empty {};
    list.setTarget (&empty);
    list.getAddButton().triggerClick();
    // Gives a menu 200 ms to appear before concluding that none opened.
    pumpMessagesFor (200);
    EXPECT_FALSE (watch.seen) << "no parameters, no menu";

    list.setTarget (&processor);
    list.getAddButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return watch.seen; }));
    watch.stopTimer();

    // Closing without a choice must leave the rows unchanged, which the final check confirms.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([] { return openMenus() == 0; }));
    EXPECT_EQ (list.getNumRows(), 0) << "closing the menu without a choice adds nothing";
}

TEST_F (AutomationPanel, DeleteKeyStopsAutomatingTheRowAndKeepsTheSelectedAutomator)
{
    AutomationList list;
    list.setSize (200, 150);
    list.setTarget (&processor);
    // IDs 1 and 3 add Cutoff and Drive as rows 0 and 1. Selecting row 0 makes Cutoff's automator
    // the selected one.
    list.addMenuItemChosen (1);
    list.addMenuItemChosen (3);
    list.selectRow (0);
    ASSERT_EQ (list.getSelectedAutomator(), &processor.automatorOf (0));

    ChangeCounter panelSide, parameterSide;
    list.addChangeListener (&panelSide);
    // Listens on parameter 0 itself to show that the delete is announced by the parameter, not by
    // the list.
    processor.getParam (0)->addChangeListener (&parameterSide);

    // keyPressed returns true, so the delete key is consumed. Cutoff's automator is disabled and
    // its row removed, leaving only Drive.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));

    EXPECT_EQ (list.getNames().joinIntoString (","), "Drive");
    EXPECT_FALSE (processor.automatorOf (0).isEnabled());
    EXPECT_TRUE (processor.automatorOf (2).isEnabled());
    // No row is selected afterwards (-1), yet the selected automator pointer still refers to the
    // disabled Cutoff automator.
    EXPECT_EQ (list.getSelectedRowIndex(), -1);
    EXPECT_EQ (list.getSelectedAutomator(), &processor.automatorOf (0)) << "the disabled automator stays selected";

    EXPECT_TRUE (pumpMessagesUntil ([&] { return parameterSide.count > 0; })) << "the parameter announces the change";
    // The extra 50 ms lets any late panel broadcast arrive before asserting that there was none.
    pumpMessagesFor (50);
    EXPECT_EQ (panelSide.count, 0) << "the panel hears nothing";

    // With index -1, nothing is removed and the single Drive row stays.
    list.deleteKeyPressed (-1);
    EXPECT_EQ (list.getNumRows(), 1);

    processor.getParam (0)->removeChangeListener (&parameterSide);
    list.removeChangeListener (&panelSide);
}

TEST_F (AutomationPanel, RowsFollowTheProcessorsChangeMessagesUntilTheTargetIsCleared)
{
    AutomationList list;
    list.setTarget (&processor);

    // Enabling an automator directly and broadcasting from the processor is enough for the list to
    // rebuild and select the new row.
    processor.automatorOf (2).setEnabled (true);
    processor.sendChangeMessage();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getNumRows() == 1; }));
    EXPECT_EQ (list.getSelectedName(), "Drive");

    // A null target detaches the list, so later processor broadcasts leave the rows as they were.
    list.setTarget (nullptr);
    processor.automatorOf (0).setEnabled (true);
    processor.sendChangeMessage();
    pumpMessagesFor (100);
    EXPECT_EQ (list.getNames().joinIntoString (","), "Drive") << "rows stay as they were";
}

TEST_F (AutomationPanel, ParametersOfTheSameNameShareOneRowThatSelectsTheFirst)
{
    AutomatedProcessor twins { "Level", "Volume" };
    // Renaming parameter 1 gives both parameters the name "Level".
    twins.getParam (1)->setName ("Level");
    AutomationList list;
    list.setTarget (&twins);

    // Adding both parameters by ID yields one row, because rows are keyed by name.
    list.addMenuItemChosen (2);
    list.addMenuItemChosen (1);
    EXPECT_EQ (list.getNumRows(), 1);

    // Row 0 is already selected after the adds. Deselecting first makes the next selectRow a real
    // change, and it resolves to the first parameter's automator.
    list.selectRow (-1);
    list.selectRow (0);
    EXPECT_EQ (list.getSelectedAutomator(), &twins.automatorOf (0));
}

TEST_F (AutomationPanel, EmptyListShowsTheHintUnderACentredAddButton)
{
    AutomationList list;
    list.setSize (200, 150);
    list.setTarget (&processor);

    // With no rows the 15-pixel button is centred across the 200-pixel width: (200 - 15) / 2 =
    // 92.5, shown at x 93. The hint band sits just below it.
    EXPECT_EQ (list.getAddButton().getBounds(), juce::Rectangle<int> (93, 55, 15, 15));
    const auto hintBand = juce::Rectangle<int> (40, 70, 120, 12);
    // On failure, the message prints the hint text that should have been drawn.
    EXPECT_TRUE (hasMarksIn (renderComponent (list), hintBand)) << juce::String (AutomationList::emptyHint);

    list.addMenuItemChosen (1);
    // Once a row exists, the button moves to the top-right corner: 200 - 15 - 4 = 181, at y 4. The
    // hint band renders blank.
    EXPECT_EQ (list.getAddButton().getBounds(), juce::Rectangle<int> (181, 4, 15, 15));
    EXPECT_FALSE (hasMarksIn (renderComponent (list), hintBand));
}

//==============================================================================
TEST_F (AutomationPanel, PanelBindsItsControlsAndGraphToTheSelectedAutomator)
{
    AutomationControl panel;
    // The panel's default size is 420 by 220. The graph has no generator until an automator is
    // selected.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 420, 220));
    EXPECT_EQ (panel.getGraph().generator, nullptr);
    EXPECT_EQ (panel.getWarpParam().getName (20), "Warp");

    panel.getList().setTarget (&processor);
    // The wave type is set before the row is added, so the graph must read the automator's
    // existing type when it binds.
    processor.automatorOf (1).generator.setWaveType (WaveGenerator::risingSaw);
    panel.getList().addMenuItemChosen (2);

    // Binding happens on the message loop after the list's change, so the test waits for the
    // generator pointer.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel.getGraph().generator != nullptr; }));
    auto& automator = processor.automatorOf (1);
    EXPECT_EQ (panel.getGraph().generator, &automator.generator);
    EXPECT_EQ (panel.getGraph().waveChooser.getSelectedItemIndex(), WaveGenerator::risingSaw);
    // The base slider is bound to the automated parameter's own value object. The range,
    // frequency, warp and phase sliders are bound to the automator's value objects.
    EXPECT_EQ (panel.getBaseParam().getValueObject(), processor.getParamValueObject (1));
    EXPECT_EQ (panel.getRangeParam().getValueObject(), &automator.getRange());
    EXPECT_EQ (panel.getFrequencyParam().getValueObject(), &automator.getFrequency());
    EXPECT_EQ (panel.getWarpParam().getValueObject(), &automator.getSkewControl());
    EXPECT_EQ (panel.getPhaseParam().getValueObject(), &automator.getPhase());
    EXPECT_EQ (panel.getBaseSlider().getName(), "Resonance") << "the base slider names the automated parameter";

    // The chooser's icons follow the automator's warp.
    panel.getGraph().waveChooser.setSize (60, 30);
    // The chooser is given a size so its icons have paths. Item 0's outline is recorded before the
    // warp changes.
    const auto plainSine = panel.getGraph().waveChooser.getItem (0)->getPath().toString();
    automator.getSkewControl().setValue (50.0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel.getGraph().waveChooser.getItem (0)->getPath().toString() != plainSine; }));

    // The link runs the other way too: choosing a shape in the chooser sets the generator's wave
    // type.
    panel.getGraph().waveChooser.setSelectedItemIndex (WaveGenerator::square);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return automator.generator.getWaveType() == WaveGenerator::square; }));

    // Deleting the row disables the automator but does not rebind the controls.
    panel.getList().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    pumpMessagesFor (50);
    EXPECT_EQ (panel.getWarpParam().getValueObject(), &automator.getSkewControl())
        << "deleting the row leaves the controls on the disabled automator";
}

TEST_F (AutomationPanel, PanelKeepsItsHeightWithinTwoThirdsOfItsWidth)
{
    AutomationControl panel;
    // The base slider's x, width and height are compared with y zeroed. Its vertical position is
    // checked only relative to the graph.
    EXPECT_EQ (panel.getBaseSlider().getBounds().withY (0), juce::Rectangle<int> (4, 0, 202, 35));
    EXPECT_GT (panel.getBaseSlider().getY(), panel.getGraph().getBottom() + 13) << "under the frequency slider";

    panel.setSize (420, 400);
    // A height of 400 exceeds two-thirds of the 420 width (280), so the panel pulls it back to 277
    // and the graph grows to 153 high.
    EXPECT_EQ (panel.getHeight(), 277);
    EXPECT_EQ (panel.getGraph().getBounds(), juce::Rectangle<int> (17, 14, 188, 153));

    AutomationControl narrow;
    narrow.setSize (60, 30);
    // A 60 by 30 request is too narrow, so the graph keeps its default 188 by 115 bounds.
    EXPECT_EQ (narrow.getGraph().getBounds(), juce::Rectangle<int> (17, 14, 188, 115)) << "too narrow: the old layout stays";
}

TEST_F (AutomationPanel, PanelShowsSaneValuesForABrokenStoredAutomatorState)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        juce::var waveType, masterPitch, toneOffset, phaseTarget, rangeValue, frequencyValue;
    };

    const Case cases[] = {
        { "wave type past the last", 17, 1.0, 0.0, 0.0, 50.0, 1.0 },
        { "negative wave type", -3, 1.0, 0.0, 0.0, 50.0, 1.0 },
        { "wave type as text", "square", 1.0, 0.0, 0.0, 50.0, 1.0 },
        { "zero master pitch", 0, 0.0, 0.0, 0.0, 50.0, 1.0 },
        { "negative master pitch", 0, -2.0, 0.0, 0.0, 50.0, 1.0 },
        { "not-a-number everywhere", 0, nan, nan, nan, nan, nan },
        { "infinities", 0, inf, inf, -inf, inf, -inf },
        { "huge tone offset", 0, 1.0, 1.0e30, 1.0e30, -1.0e30, 1.0e30 },
    };

    for (const auto& c : cases)
    {
        // A fresh processor and panel per case keep one broken state from carrying over into the
        // next.
        AutomatedProcessor stored { "Cutoff" };
        AutomationControl panel;
        panel.getList().setTarget (&stored);

        // The tree nests state, then a child named after the parameter, then an Automator holding
        // properties and RangeParam and FreqParam children. readState is given this whole tree.
        juce::ValueTree state ("state");
        juce::ValueTree parameter ("Cutoff");
        juce::ValueTree automator ("Automator");
        automator.setProperty ("enabled", true, nullptr);
        automator.setProperty ("waveType", c.waveType, nullptr);
        automator.setProperty ("masterPitchOffset", c.masterPitch, nullptr);
        automator.setProperty ("toneOffset", c.toneOffset, nullptr);
        automator.setProperty ("phaseAngleTarget", c.phaseTarget, nullptr);
        automator.appendChild (juce::ValueTree ("RangeParam").setProperty ("value", c.rangeValue, nullptr), nullptr);
        automator.appendChild (juce::ValueTree ("FreqParam").setProperty ("value", c.frequencyValue, nullptr), nullptr);
        parameter.appendChild (automator, nullptr);
        state.appendChild (parameter, nullptr);

        stored.getParam (0)->readState (state);
        // readState alone leaves the list unaware, so the broadcast makes it rebuild and bind the
        // panel to the enabled automator.
        stored.sendChangeMessage();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return panel.getGraph().generator != nullptr; })) << c.what;

        auto& generator = *panel.getGraph().generator;
        // The chooser index must fall within 0 to 5 and must match the generator's wave type.
        EXPECT_TRUE (juce::isPositiveAndBelow (panel.getGraph().waveChooser.getSelectedItemIndex(), 6))
            << c.what << ": the chooser shows a shape";
        EXPECT_EQ (panel.getGraph().waveChooser.getSelectedItemIndex(), generator.getWaveType()) << c.what;

        for (auto* param : { &panel.getBaseParam(), &panel.getRangeParam(), &panel.getFrequencyParam(),
                             &panel.getWarpParam(), &panel.getPhaseParam() })
        {
            // Each slider's normalised value must be finite and lie within 0 to 1, whatever was
            // stored.
            const auto v = param->getValueObject()->getNormalisedValue();
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0 && v <= 1.0) << c.what << ": " << param->getName (20) << " " << v;
        }

        // What the graph draws next: the automator running a few blocks at some sample rate.
        generator.setBaseIncrement (0.01);
        // Running 1000 steps at an increment of 0.01 exercises the generator before the graph is
        // rendered and its history checked.
        generator.advance (20 * 50);
        renderComponent (panel.getGraph());

        const auto& history = panel.getGraph().getHistory();
        EXPECT_TRUE (std::all_of (history.begin(), history.end(), [] (float v) { return std::isfinite (v) && std::abs (v) <= 1.0f; }))
            << c.what << ": the graph's values stay within -1..1";
    }
}
