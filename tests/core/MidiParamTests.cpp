/*
 * Unit tests pin down how MidiParam maps host, MIDI and editor writes onto its value object, and
 * how ObjectWithParamArray grows and lists its parameters. Most tests build a parameter, drive it
 * through setValue, setNormalisedValue, setFromMidi or processMidi, and then read back the value
 * object or what a HostListener recorded. Tests whose effect passes through the message thread
 * wait with pumpMessagesUntil or pumpMessagesFor before they check. Two tests race an audio thread
 * against editor-side reads and value-object swaps, and check that no write is lost and that the
 * last write lands.
 */
#include "core/ObjectWithParamArray.h"
#include "core/ParameterAutomator.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"
#include "ui/VW_Button.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    using juce::MidiMessage;

    // Records every value and gesture notification the parameter sends to the host, in order of
    // arrival, so a test can compare whole sequences such as a gesture begin followed by an end.
    struct HostListener : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
        void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

        std::vector<float> values;
        std::vector<bool> gestures;
    };

    // Puts the messages at sample positions 0, 1, 2 and so on, so processMidi sees them in the
    // order given; three messages land at 0, 1 and 2.
    juce::MidiBuffer block (std::initializer_list<MidiMessage> messages)
    {
        juce::MidiBuffer buffer;
        int position = 0;
        for (auto& m : messages)
            buffer.addEvent (m, position++);
        return buffer;
    }
}

TEST (MidiParam, HostWritesOutsideZeroToOneArePlainValues)
{
    struct Case
    {
        double minimum, maximum;
        float write;
        double plain;
    };

    for (auto c : { Case { 0, 100, 1.5f, 1.5 }, Case { 0, 100, 0.5f, 50.0 }, Case { -24, 24, -0.25f, -0.25 } })
    {
        MidiParam param ("level");
        param.setRange (c.minimum, c.maximum);
        param.setValue (c.write);
        // The streamed write value names the case that failed.
        EXPECT_NEAR ((double) param.getValueObject()->getValue(), c.plain, 1e-5) << c.write;
    }
}

// The identifier drops the space and the punctuation while getName returns the name as given; a
// name with nothing left after dropping them gets the identifier none.
TEST (MidiParam, NamesAndIdentifiers)
{
    MidiParam spaced ("Cut off!");
    EXPECT_EQ (spaced.getParamId(), "Cutoff");
    EXPECT_EQ (spaced.getName (10), "Cut off!");

    MidiParam symbols ("!!!");
    EXPECT_EQ (symbols.getParamId(), "none");
}

// Two mappings on different channels press the same pad; the value goes back to 0 only when the
// last holder releases, so one controller's note-off cannot cut off the other's hold.
TEST (MidiParam, MomentaryParameterHeldByTwoControllersWaitsForBoth)
{
    MidiParam pad ("pad");
    pad.addMapping (MidiMapping (MidiMessage::noteOn (1, 36, (juce::uint8) 127)));
    pad.addMapping (MidiMapping (MidiMessage::noteOn (2, 36, (juce::uint8) 127)));

    juce::MidiBuffer out;
    // Both note-ons arrive in one block, at positions 0 and 1.
    pad.processMidi (block ({ MidiMessage::noteOn (1, 36, (juce::uint8) 127), MidiMessage::noteOn (2, 36, (juce::uint8) 127) }), out, {});
    EXPECT_DOUBLE_EQ (pad.getValueObject()->getNormalisedValue(), 1.0);

    pad.processMidi (block ({ MidiMessage::noteOff (1, 36) }), out, {});
    EXPECT_DOUBLE_EQ (pad.getValueObject()->getNormalisedValue(), 1.0) << "the other controller still holds it";

    pad.processMidi (block ({ MidiMessage::noteOff (2, 36) }), out, {});
    EXPECT_DOUBLE_EQ (pad.getValueObject()->getNormalisedValue(), 0.0);
}

TEST (MidiParam, SingleMomentaryPadIsReleasedByItsNoteOffAfterFeedback)
{
    MidiParam pad ("pad");
    pad.addMapping (MidiMapping (MidiMessage::noteOn (1, 36, (juce::uint8) 127)));

    juce::MidiBuffer out;
    pad.processMidi (block ({ MidiMessage::noteOn (1, 36, (juce::uint8) 127) }), out, {});
    // Waits until the mapping's stored MIDI value reaches 1, the feedback of the press; only then
    // is the note-off sent, so the release follows the echo and must still bring the value to 0.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pad.getMappings()[0].midiValueNormalized == 1.0f; }));

    pad.processMidi (block ({ MidiMessage::noteOff (1, 36) }), out, {});
    EXPECT_DOUBLE_EQ (pad.getValueObject()->getNormalisedValue(), 0.0) << "the echo of the press must not hold the pad";
}

// The audio thread presses and releases the pad 20000 times while this thread paints the button,
// writes state and reads the value, label and text; each read right after a write must see that
// write, and the final release must reach the message thread.
TEST (MidiParam, PadWritesFromTheAudioThreadAreNeverLostWhileTheEditorReads)
{
    MidiParam pad ("pad");
    pad.addMapping (MidiMapping (MidiMessage::noteOn (1, 36, (juce::uint8) 127)));
    VW_Button button (&pad);
    button.setBounds (0, 0, 60, 40);
    juce::Image canvas (juce::Image::ARGB, 60, 40, true);

    constexpr int pairs = 20000;
    std::atomic<bool> reading { false }, done { false };
    std::atomic<int> lost { 0 };

    // The audio side waits until the editor loop has run once, so its writes overlap the reads
    // instead of finishing before them.
    std::thread audio ([&] {
        while (! reading)
            std::this_thread::yield();

        const auto press = block ({ MidiMessage::noteOn (1, 36, (juce::uint8) 127) });
        const auto release = block ({ MidiMessage::noteOff (1, 36) });
        juce::MidiBuffer out;

        for (int i = 0; i < pairs; ++i)
        {
            pad.processMidi (press, out, {});
            // Each read right after a press or release counts one lost write when the value is not
            // the one just written; 20000 pairs give 40000 checks.
            lost += pad.getValueObject()->getNormalisedValue() == 1.0 ? 0 : 1;
            pad.processMidi (release, out, {});
            lost += pad.getValueObject()->getNormalisedValue() == 0.0 ? 0 : 1;
            out.clear();
        }

        done = true;
    });

    // The editor's side: painting, the host's text and label, the value listener, and a host
    // saving its state.
    juce::ValueTree state ("state");

    // Runs until the audio thread is done; messages are pumped only every 16th round, so this side
    // spends most of its time in the reads that race the writes.
    for (int round = 0; ! done; ++round)
    {
        {
            juce::Graphics g (canvas);
            button.paintEntireComponent (g, false);
        }

        pad.writeState (state);

        for (int i = 0; i < 200; ++i)
            juce::ignoreUnused (button.isOn(), pad.getValue(), pad.getLabel(), pad.getCurrentValueAsText());

        // Set after the first round of reads, which lets the audio thread start.
        reading = true;

        if (round % 16 == 0)
            pumpMessagesFor (1);
    }

    audio.join();
    EXPECT_EQ (lost.load(), 0) << "of " << 2 * pairs << " writes";
    // After the race the message thread must show the final release both in the plain value and in
    // the button state.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (double) pad.getValueObject()->value.getValue() == 0.0 && ! button.isOn(); }))
        << "the last write, the release, reaches the message thread";
}

TEST (MidiParam, MidiValueStepsAndFeedback)
{
    MidiParam param ("step");
    // A controller mapping on channel 1, controller 1, so getMidiValue scales the normalised value
    // onto 0..127.
    param.addMapping (MidiMapping (MidiMessage::controllerEvent (1, 1, 0), {}));

    param.getValueObject()->setNormalisedValue (0.999);
    // 0.999 * 127 is about 126.87, and the expected 126 shows the MIDI value is truncated, not
    // rounded; only the full value gives 127.
    EXPECT_EQ (param.getMidiValue(), 126);
    param.getValueObject()->setNormalisedValue (1.0);
    EXPECT_EQ (param.getMidiValue(), 127);

    // Incrementing at the top leaves the value at 1.
    param.increment();
    EXPECT_DOUBLE_EQ (param.getValueObject()->getNormalisedValue(), 1.0);

    juce::MidiBuffer out;
    // The incoming note matches no mapping, so the one event in the output is the feedback the
    // increment queued although the value did not move.
    param.processMidi (block ({ MidiMessage::noteOn (9, 1, (juce::uint8) 1) }), out, {});
    EXPECT_EQ (out.getNumEvents(), 1) << "increment at the top still queues feedback";

    param.decrement();
    // One decrement steps down by one MIDI step: 1 - 1/127, about 0.99213.
    EXPECT_NEAR (param.getValueObject()->getNormalisedValue(), 1.0 - 1.0 / 127.0, 1e-6);
}

TEST (MidiParam, InversionAndSkewOfNormalisedWrites)
{
    MidiParam param ("inv");
    HostListener host;
    param.addListener (&host);

    param.setInverted (true);
    // With inversion on, a normalised write of 0.2 is stored as 0.8, and the host is told the
    // stored, inverted value.
    param.setNormalisedValue (0.2, 0.0);
    EXPECT_NEAR (param.getValueObject()->getNormalisedValue(), 0.8, 1e-9);
    ASSERT_FALSE (host.values.empty());
    EXPECT_FLOAT_EQ (host.values.back(), 0.8f);

    param.getValueObject()->setSkew (0.3);
    // The MIDI write passes through the skew and then the inversion: 0.5 to the power 1/0.3 is
    // about 0.0992, so the stored value is about 0.9008.
    param.setFromMidi (0.5f, 0.0);
    EXPECT_NEAR (param.getValueObject()->getNormalisedValue(), 1.0 - std::pow (0.5, 1.0 / 0.3), 1e-5);

    param.removeListener (&host);
}

// An unchanged write opens a host gesture without any value notification and leaves it open; the
// next write, which changes the value, closes it and brings exactly one value notification.
TEST (MidiParam, UnchangedWriteNotifiesNobodyAndKeepsTheGestureOpen)
{
    TestProcessor processor;
    auto* param = new MidiParam ("gain");
    processor.addParameter (param);

    HostListener host;
    param->addListener (&host);

    param->setNormalisedValue (0.0, 0.0);
    EXPECT_TRUE (host.values.empty());
    EXPECT_EQ (host.gestures, std::vector<bool> { true });

    param->setNormalisedValue (0.5, 0.0);
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (host.values.size(), 1u);

    param->removeListener (&host);
}

/** Its controls draw a running glide; they hear of a new target, from whichever thread, by a
    change message, and of an unchanged one not at all. */
TEST (MidiParam, GlideTargetReachesTheControlsByAChangeMessage)
{
    // Counts change messages, which arrive through the message pump.
    struct Counter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };

    MidiParam param ("cutoff");
    Counter counter;
    param.addChangeListener (&counter);
    EXPECT_EQ (param.getGlideTarget(), MidiParam::noGlide) << "no glide runs at first";

    // The target is set from a separate thread; the change message must still reach the listener,
    // given up to 2000 ms of pumping.
    std::thread ([&] { param.setGlideTarget (0.75f); }).join();
    EXPECT_EQ (param.getGlideTarget(), 0.75f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.changes == 1; }, 2000));

    param.setGlideTarget (0.75f);
    pumpMessagesFor (50);
    EXPECT_EQ (counter.changes, 1) << "an unchanged target is no news";

    // Clearing the glide by setting noGlide is a change too, and brings a second message.
    param.setGlideTarget (MidiParam::noGlide);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return counter.changes == 2; }, 2000));
    param.removeChangeListener (&counter);
}

// An equal minimum and maximum reach the host's normalisable range but leave the value object at
// its earlier -2..2.
TEST (MidiParam, RangeAppliesOnlyWhenOrdered)
{
    MidiParam param ("range");
    param.setRange (-2.0, 2.0);
    EXPECT_DOUBLE_EQ (param.getValueObject()->getMinimum(), -2.0);

    param.setRange (5.0, 5.0);
    EXPECT_FLOAT_EQ (param.getNormalisableRange().start, 5.0f);
    EXPECT_FLOAT_EQ (param.getNormalisableRange().end, 5.0f);
    EXPECT_DOUBLE_EQ (param.getValueObject()->getMinimum(), -2.0);
    EXPECT_DOUBLE_EQ (param.getValueObject()->getMaximum(), 2.0);
}

// A plain value of 2.5 in range 0..10 reaches the host as the proportion 0.25, delivered through
// the value listener once messages are pumped.
TEST (MidiParam, ValueListenerTellsTheHostTheProportionInItsRange)
{
    MidiParam param ("pitch");
    param.setRange (0.0, 10.0);
    HostListener host;
    param.addListener (&host);

    param.getValueObject()->setValue (2.5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! host.values.empty(); }));
    EXPECT_FLOAT_EQ (host.values.back(), 0.25f);
    param.removeListener (&host);
}

// Linking makes the control use the processor parameter's value object and name, so writes through
// the control move the processor's value; linking to null gives the control a value object of its
// own again.
TEST (MidiParam, LinkingSharesOneValueObject)
{
    MidiParam processorParam ("cutoff"), controlParam ("control");
    processorParam.getValueObject()->setValue (0.7);

    controlParam.linkTo (&processorParam, true);
    EXPECT_EQ (controlParam.getValueObject(), processorParam.getValueObject());
    EXPECT_EQ (controlParam.getName (10), "cutoff");

    controlParam.setNormalisedValue (0.2, 0.0);
    EXPECT_NEAR (processorParam.getValueObject()->getNormalisedValue(), 0.2, 1e-9);

    controlParam.linkTo (nullptr, false);
    EXPECT_NE (controlParam.getValueObject(), processorParam.getValueObject());
}

// The audio thread keeps writing through setFromMidi, setNormalisedValue and setValue while this
// thread swaps the value object thousands of times; the test passes if the run completes and
// writes afterwards reach the object last installed.
TEST (MidiParam, ReplacingTheValueObjectDuringPlayFreesNothingTheAudioThreadUses)
{
    MidiParam pad ("pad");
    pad.addMapping (MidiMapping (MidiMessage::noteOn (1, 36, (juce::uint8) 127)));
    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        // Alternates press and release values, so each round really changes the value.
        for (auto on = true; playing; on = ! on)
        {
            pad.setFromMidi (on ? 1.0f : 0.0f, 0.0);
            pad.setNormalisedValue (pad.getValue() * 0.5f, 0.0);
            pad.setValue (0.25f);
            ++blocks;
        }
    });

    // The editor links its control and unlinks it again, each time with a fresh value object
    // that drops the last reference to the one the audio thread may be using.
    ParameterValueObject* last = nullptr;

    // At least 4000 swaps, and more until the audio thread has run 1000 rounds, so the swaps
    // overlap its writes.
    for (int i = 0; i < 4000 || blocks < 1000; ++i)
    {
        // Even rounds unlink and odd rounds install a new object; each replaces the object the
        // audio thread may be writing to.
        if (i % 2 == 0)
            pad.linkTo (nullptr, false);
        else
            pad.setValueObject (new ParameterValueObject());

        last = pad.getValueObject();
    }

    playing = false;
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    ASSERT_EQ (pad.getValueObject(), last);
    pad.setFromMidi (1.0f, 0.0);
    EXPECT_DOUBLE_EQ (last->getNormalisedValue(), 1.0) << "writes reach the current value object";
    pumpMessagesFor (50);
}

// writeState and saveSettings, read back by readState and loadSettings on a parameter of the same
// name and range, restore the plain value, the inversion and the mapping.
TEST (MidiParam, StateAndSettingsRoundTrip)
{
    MidiParam source ("drive");
    source.setRange (0.0, 10.0);
    source.getValueObject()->setValue (6.0);
    source.setInverted (true);

    juce::ValueTree state ("state"), settings ("settings");
    // The still empty settings tree is loaded first and inversion is set again after it, so the
    // settings saved below hold inversion whatever the load changed.
    source.loadSettings (settings);
    source.setInverted (true);
    source.addMapping (MidiMapping (MidiMessage::controllerEvent (1, 20, 0), {}));
    source.writeState (state);
    source.saveSettings (settings);

    MidiParam copy ("drive");
    copy.setRange (0.0, 10.0);
    copy.readState (state);
    copy.loadSettings (settings);
    EXPECT_DOUBLE_EQ ((double) copy.getValueObject()->getValue(), 6.0);
    EXPECT_TRUE (copy.isOrientationInverted());
    EXPECT_EQ (copy.getNumMappings(), 1);

    // A parameter of another name finds no child in the state: its value goes back to the default,
    // 0.5 of 0..10 giving 5, and it gets an automator that is not enabled.
    MidiParam missing ("other");
    missing.setRange (0.0, 10.0);
    missing.getValueObject()->defaultNormalised = 0.5;
    missing.getValueObject()->setValue (9.0);
    missing.readState (state);
    EXPECT_DOUBLE_EQ ((double) missing.getValueObject()->getValue(), 5.0) << "no child: back to the default";
    ASSERT_NE (missing.getValueObject()->getAutomator(), nullptr);
    EXPECT_FALSE (missing.getValueObject()->getAutomator()->isEnabled());
}

TEST (MidiParam, HostTextOfTheValue)
{
    MidiParam param ("text");
    param.setRange (-10.0, 10.0);
    param.getValueObject()->setValue (-3.14159);
    // The host text shows two decimals: -3.14159 becomes -3.14.
    EXPECT_EQ (param.getCurrentValueAsText(), "-3.14");
    // Text is read as its leading number after spaces, ignoring a trailing unit; text with no
    // number gives 0.
    EXPECT_FLOAT_EQ (param.getValueForText (" 12.5 Hz"), 12.5f);
    EXPECT_FLOAT_EQ (param.getValueForText ("Hz"), 0.0f);

    param.getValueObject()->setUnits ("dB");
    EXPECT_EQ (param.getLabel(), "dB");
}

TEST (ObjectWithParamArray, CreatesNumberedParametersOnDemand)
{
    // Asking for index 2 creates the missing indexes 0 and 1 as well, each named Parameter
    // followed by its index; indexes below 0 or past the end give null.
    ObjectWithParamArray list;
    auto* third = list.getOrCreateParam (2);

    ASSERT_EQ (list.getNumParams(), 3);
    EXPECT_EQ (list.getParam (0)->getName (10), "Parameter0");
    EXPECT_EQ (third->getName (10), "Parameter2");
    EXPECT_EQ (list.getParam (-1), nullptr);
    EXPECT_EQ (list.getParam (3), nullptr);
    EXPECT_EQ (list.getName(), "gah");

    list.getParam (1)->setRange (0.0, 100.0);
    // With range 0..100, setParamValue and getParamValue work in plain values: 25 goes in and
    // comes back as 25.
    list.setParamValue (1, 25.0f);
    EXPECT_FLOAT_EQ (list.getParamValue (1), 25.0f);
}

// Only an object that is also a processor gets menu items; a plain list or a null object leaves
// the menu empty.
TEST (ObjectWithParamArray, ParameterMenuOnlyForProcessorsTicksTheLinkedOne)
{
    ObjectWithParamArray plain;
    plain.getOrCreateParam (1);
    juce::PopupMenu empty;
    EXPECT_EQ (ObjectWithParamArray::getParameterMenu (&plain, empty, nullptr).getNumItems(), 0);
    EXPECT_EQ (ObjectWithParamArray::getParameterMenu (nullptr, empty, nullptr).getNumItems(), 0);

    // Owner is both a processor with three host parameters and a list with three parameters of its
    // own; the menu text comes from the host parameters.
    struct Owner : public TestProcessor, public ObjectWithParamArray
    {
        Owner()
        {
            for (int i = 0; i < 3; ++i)
            {
                auto* p = getOrCreateParam (i);
                addParameter (new MidiParam ("host" + juce::String (i)));
                juce::ignoreUnused (p);
            }
        }

        // The list's parameters are deleted here, while both bases still exist.
        ~Owner() override { params.clear (true); }
    } owner;

    MidiParam control ("control");
    // The control is linked to the list's parameter 1, so the item at index 1 is the one ticked.
    control.linkTo (owner.getParam (1), false);

    juce::PopupMenu menu;
    ObjectWithParamArray::getParameterMenu (&owner, menu, &control);
    juce::PopupMenu::MenuItemIterator it (menu);
    std::vector<std::tuple<int, juce::String, bool>> items;

    while (it.next())
        items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked });

    ASSERT_EQ (items.size(), 3u);
    // Item IDs rise by one with the parameter index.
    EXPECT_EQ (items[0], std::make_tuple (40000, juce::String ("host0"), false));
    EXPECT_EQ (items[1], std::make_tuple (40001, juce::String ("host1"), true));
    EXPECT_EQ (std::get<0> (items[2]), 40002);
}
