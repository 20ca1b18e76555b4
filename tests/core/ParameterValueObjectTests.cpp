/*
 * Exercises ParameterValueObject across several behaviours. A write may be clamped, quantised,
 * snapped or dropped, and writes from other threads reach the message thread's juce::Value. Units
 * and quantise modes rescale range, skew and value, and writeState and readState carry the value
 * plus an automator's resting position. Notifications, colour and icon arrive asynchronously, so
 * several tests pump the message loop before checking.
 */
#include "core/ParameterAutomator.h"
#include "core/ParameterUnits.h"
#include "core/ParameterValueObject.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    // The object is held by its reference-counted Ptr at once, so it is freed when the last Ptr
    // goes; the colour test relies on that.
    ParameterValueObject::Ptr makeObject (double minimum, double maximum, const juce::String& units = {})
    {
        ParameterValueObject::Ptr object (new ParameterValueObject());
        object->setRange (minimum, maximum);
        object->setUnits (units);
        return object;
    }

    struct CountingListener : public juce::Value::Listener
    {
        // Counts each notification delivered on the message thread. Tests reset it after pumping
        // so earlier writes are not counted.
        void valueChanged (juce::Value&) override { ++changes; }
        int changes = 0;
    };

    /** Holds an object's value lock on another thread until released. */
    struct LockHolder : public juce::Thread
    {
        explicit LockHolder (ParameterValueObject& o) : juce::Thread ("lock holder"),
                                                        object (o) {}

        // Takes valueLock on its own thread and signals locked so the test knows the lock is held.
        // It keeps the lock until release, or for at most ten seconds, so a failing test cannot
        // hang for ever.
        void run() override
        {
            const juce::ScopedLock sl (object.valueLock);
            locked.signal();
            release.wait (10000);
        }

        ParameterValueObject& object;
        juce::WaitableEvent locked, release;
    };
}

TEST (ParameterValueObject, PlainWritesClampAndZeroTinyValues)
{
    auto object = makeObject (-10.0, 10.0);

    struct Case
    {
        double in, stored;
    };

    // Magnitudes as small as 5e-9 are stored as exactly 0, and out-of-range writes clamp to the
    // range's ends.
    for (auto c : { Case { 5e-9, 0.0 }, Case { -5e-9, 0.0 }, Case { 20.0, 10.0 }, Case { -20.0, -10.0 }, Case { 2.5, 2.5 } })
    {
        object->setValue (c.in);
        EXPECT_DOUBLE_EQ ((double) object->getValue(), c.stored) << c.in;
    }

    // Normalised writes clamp as well: 1.2 and -3.0 land on the range's ends instead of mapping
    // outside it.
    object->setNormalisedValue (1.2);
    EXPECT_DOUBLE_EQ ((double) object->getValue(), 10.0);
    object->setNormalisedValue (-3.0);
    EXPECT_DOUBLE_EQ ((double) object->getValue(), -10.0);

    // The NaN write leaves the -10 stored by the line before in place.
    object->setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ ((double) object->getValue(), -10.0) << "a NaN write is dropped";
}

TEST (ParameterValueObject, WriteIsDroppedWhileAnotherThreadHoldsTheLock)
{
    auto object = makeObject (0.0, 1.0);
    object->setValue (0.25);

    CountingListener listener;
    object->value.addListener (&listener);
    // Flushes the notification of the 0.25 write, so only what follows is counted.
    pumpMessagesFor (30);
    listener.changes = 0;

    LockHolder holder (*object);
    holder.startThread();
    ASSERT_TRUE (holder.locked.wait (5000));

    // While another thread holds the lock, the test expects both calls to return with their values
    // lost. The value stays 0.25 and no listener is told.
    object->setValue (0.75);
    object->setNormalisedValue (0.5);

    holder.release.signal();
    holder.stopThread (5000);

    pumpMessagesFor (50);
    EXPECT_DOUBLE_EQ ((double) object->getValue(), 0.25);
    EXPECT_EQ (listener.changes, 0);
    object->value.removeListener (&listener);
}

TEST (ParameterValueObject, WritesFromOtherThreadsReachTheMessageThreadCoalesced)
{
    auto object = makeObject (0.0, 100.0);
    CountingListener listener;
    object->value.addListener (&listener);

    std::thread audio ([&] {
        for (int i = 1; i <= 50; ++i)
            object->setValue ((double) i);

        EXPECT_DOUBLE_EQ ((double) object->getValue(), 50.0) << "other threads read the cached value at once";
    });
    audio.join();

    EXPECT_DOUBLE_EQ ((double) object->getValue(), 50.0) << "the message thread never reads a stale value";
    // Fifty writes from one thread must give at most two notifications, the last carrying 50, so
    // the writer does not post a message per write.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return listener.changes > 0 && (double) object->value.getValue() == 50.0; }));
    pumpMessagesFor (50);
    EXPECT_LE (listener.changes, 2) << "many writes, one or two notifications";
    object->value.removeListener (&listener);
}

TEST (ParameterValueObject, QuantiseAndScaleShapeTheWrite)
{
    auto object = makeObject (-24.0, 24.0, "semis");
    // With the scale mask set, 1.5 semitones snap up to 2. The snap of -1e300, and of minus
    // infinity, must finish and then clamp to -24.
    object->setScaleMask (2741);

    object->setValue (1.5);
    EXPECT_DOUBLE_EQ ((double) object->getValue(), 2.0);

    object->setValue (-1.0e300);
    EXPECT_DOUBLE_EQ ((double) object->getValue(), -24.0) << "snapping a huge value finishes and clamps";

    object->setValue (-std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ ((double) object->getValue(), -24.0);

    auto rhythm = makeObject (0.0, 4.0);
    // setQuantiseAndUnits takes a mode, units and the new minimum and maximum. Here a write of 0.3
    // measures is stored as 0.25.
    rhythm->setQuantiseAndUnits (3, "meas", 0.015625f, 2.0f);
    rhythm->setValue (0.3);
    EXPECT_DOUBLE_EQ ((double) rhythm->getValue(), 0.25);
}

TEST (ParameterValueObject, SkewConversions)
{
    auto object = makeObject (0.0, 1.0);
    // With the default skew of 1, applySkew leaves its input unchanged. After setSkew (s),
    // applySkew raises to the power s and removeSkew to 1/s, so 0.5 becomes about 0.812 and comes
    // back within 1e-5.
    EXPECT_DOUBLE_EQ (object->applySkew (0.3), 0.3);

    object->setSkew (0.3);
    EXPECT_NEAR (object->applySkew (0.5), std::pow (0.5, 0.3), 1e-6);
    EXPECT_NEAR (object->removeSkew (0.5), std::pow (0.5, 1.0 / 0.3), 1e-6);
    EXPECT_EQ (object->applySkew (0.0), 0.0);
    EXPECT_NEAR (object->removeSkew (object->applySkew (0.7)), 0.7, 1e-5);
}

TEST (ParameterValueObject, RhythmModeSwitchesFrequencyToMeasuresAndBack)
{
    auto object = makeObject (0.01, 5000.0, "Hz");
    object->setValue (0.25);
    EXPECT_EQ (object->getQuantiseMenus(), 1);

    // Switching from Hz to meas converts the value at the tempo the conversions test below uses,
    // where one measure is two seconds. 0.25 Hz lasts four seconds, which is 2 measures, quantised
    // to 1.5. The range becomes the given 1/64 to 2, with skew 0.3 and the prefix 1/.
    object->setQuantiseAndUnits (2, "meas", 1.0f / 64.0f, 2.0f);
    EXPECT_EQ (object->getUnits(), "meas");
    EXPECT_EQ (object->getLabelPrefix(), "1/");
    EXPECT_DOUBLE_EQ (object->getSkew(), 0.3);
    EXPECT_DOUBLE_EQ (object->getMinimum(), 1.0 / 64.0);
    EXPECT_DOUBLE_EQ (object->getMaximum(), 2.0);
    EXPECT_DOUBLE_EQ ((double) object->getValue(), 1.5) << "0.25 Hz is 2 measures, dotted gives 1.5";

    // Back in Hz, 1.5 measures take three seconds, so the value is 0.5 / 1.5 Hz, and the skew
    // returns to 1.
    object->setQuantiseAndUnits (0, "Hz", 1.0f / 64.0f, 2.0f);
    EXPECT_EQ (object->getUnits(), "Hz");
    EXPECT_EQ (object->getLabelPrefix(), "");
    EXPECT_DOUBLE_EQ (object->getSkew(), 1.0);
    EXPECT_NEAR ((double) object->getValue(), 0.5 / 1.5, 1e-6);
}

TEST (ParameterValueObject, UnitConversionsUseTheSharedTempo)
{
    struct Case
    {
        const char* from;
        double value;
        const char* to;
        double expected;
    };

    const std::vector<Case> cases {
        { "meas", 1.0, "ms", 2000.0 },
        { "meas", 1.0, "sec", 2.0 },
        { "ms", 500.0, "meas", 0.25 },
        { "sec", 2.0, "meas", 1.0 },
    };

    for (auto& c : cases)
    {
        // Each case builds a fresh object in the source units, then switches with a range wide
        // enough that no converted value is clamped.
        auto object = makeObject (0.0, 100000.0, c.from);
        object->setValue (c.value);
        object->setQuantiseAndUnits (0, c.to, 0.0f, 100000.0f);
        EXPECT_NEAR ((double) object->getValue(), c.expected, 1e-9) << c.from << " to " << c.to;
    }
}

TEST (ParameterValueObject, PercentClearsQuantisationAndScalePicksItsRange)
{
    auto object = makeObject (0.0, 1.0);
    object->setQuantiseAndUnits (3, "meas", 0.015625f, 1.0f);
    ASSERT_EQ (object->getQuantiseMode(), 3);

    // Switching to percent resets the quantise mode and the menu count to 0.
    object->setUnits ("%");
    EXPECT_EQ (object->getQuantiseMode(), 0);
    EXPECT_EQ (object->getQuantiseMenus(), 0);
    EXPECT_EQ (object->getUnits(), "%");

    auto slider = makeObject (0.0, 1.0, "ms");
    ASSERT_EQ (slider->getQuantiseMenus(), 1);
    slider->setQuantiseAndUnits (3, "ms", 0.0f, 1.0f);
    // Setting a scale mask on this ms slider gives three quantise menus, mode 0 and semitones over
    // -24 to 24. Mask 1 then gives Hz over 20 to 20000 with skew 0.3.
    slider->setScaleMask (2741);
    EXPECT_EQ (slider->getQuantiseMenus(), 3);
    EXPECT_EQ (slider->getQuantiseMode(), 0);
    EXPECT_EQ (slider->getUnits(), "semis");
    EXPECT_DOUBLE_EQ (slider->getMinimum(), -24.0);
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 24.0);

    slider->setScaleMask (1);
    EXPECT_EQ (slider->getUnits(), "Hz");
    EXPECT_DOUBLE_EQ (slider->getMinimum(), 20.0);
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 20000.0);
    EXPECT_DOUBLE_EQ (slider->getSkew(), 0.3);
}

TEST (ParameterValueObject, StateRoundTripDefaultsAndClamping)
{
    auto source = makeObject (-24.0, 24.0, "semis");
    source->setValue (7.0);

    juce::ValueTree child ("pitch");
    // With no automator, writeState adds no Automator child, only the units, value and min
    // properties checked below.
    source->writeState (child);
    EXPECT_EQ (child["units"].toString(), "semis");
    EXPECT_DOUBLE_EQ ((double) child["value"], 7.0);
    EXPECT_DOUBLE_EQ ((double) child["min"], -24.0);
    EXPECT_FALSE (child.getChildWithName ("Automator").isValid());

    auto copy = makeObject (-24.0, 24.0);
    // readState takes the units from the tree, replacing the reader's empty units.
    copy->readState (child);
    EXPECT_DOUBLE_EQ ((double) copy->getValue(), 7.0);
    EXPECT_EQ (copy->getUnits(), "semis");

    auto fresh = makeObject (0.0, 10.0);
    // A tree with no value falls back to defaultNormalised mapped into the range, so 0.3 on 0 to
    // 10 gives 3.0. A stored 99 is clamped to 10.
    fresh->defaultNormalised = 0.3;
    juce::ValueTree empty ("pitch");
    fresh->readState (empty);
    EXPECT_DOUBLE_EQ ((double) fresh->getValue(), 3.0);

    juce::ValueTree outside ("pitch");
    outside.setProperty ("value", 99.0, nullptr);
    fresh->readState (outside);
    EXPECT_DOUBLE_EQ ((double) fresh->getValue(), 10.0);
}

TEST (ParameterValueObject, EnabledAutomatorStoresItsRestingPosition)
{
    auto object = makeObject (0.0, 10.0);
    object->setValue (4.0);

    auto& automator = object->getOrCreateAutomator();
    // Enabling records the current value as the automator's base, in normalised form: 4 on 0 to 10
    // gives 0.4.
    automator.setEnabled (true);
    EXPECT_DOUBLE_EQ (automator.getBaseValue(), 0.4);

    // The 9 written while automated is what getValue reports, yet the saved state keeps the
    // resting 4.
    object->setValue (9.0);
    juce::ValueTree child ("depth");
    object->writeState (child);
    EXPECT_NEAR ((double) child["value"], 4.0, 1e-5) << "the resting position, not the automated value";

    const auto stored = child.getChildWithName ("Automator");
    ASSERT_TRUE (stored.isValid());
    EXPECT_TRUE ((bool) stored["enabled"]);
    EXPECT_TRUE (stored.getChildWithName ("RangeParam").isValid());
    EXPECT_TRUE (stored.getChildWithName ("FreqParam").isValid());

    automator.setEnabled (false);
    EXPECT_DOUBLE_EQ ((double) object->getValue(), 4.0) << "disabling puts the value back at rest";
    object->writeState (child);
    EXPECT_FALSE (child.getChildWithName ("Automator").isValid());

    auto reader = makeObject (0.0, 10.0);
    // readState creates no automator from a tree without the Automator child.
    reader->readState (child);
    EXPECT_EQ (reader->getAutomator(), nullptr) << "a state without automator creates none here";
}

/** A parameter automated at rest comes back at that rest after its state is saved and read,
    whatever its skew, and a second save stores what the first did. */
TEST (ParameterValueObject, AutomatedValueComesBackAtItsRestWhateverTheSkew)
{
    struct Case
    {
        double minimum, maximum, skew, rest;
    };

    const Case cases[] {
        { 0.0, 10.0, 1.0, 3.0 },
        { 0.0, 10.0, 0.5, 3.0 },
        { 0.0, 10.0, 0.5, 0.0 },
        { 0.0, 10.0, 0.5, 10.0 },
        { 0.0, 10.0, 0.3, 7.5 },
        { 0.0, 10.0, 2.0, 3.0 },
        { 0.0, 10.0, 3.0, 0.25 },
        { -24.0, 24.0, 0.3, -12.0 },
        { 20.0, 20000.0, 0.3, 440.0 },
    };

    // Whether the reading value object already runs an enabled automator changes nothing.
    for (const auto readerAutomated : { false, true })
    {
        for (const auto& c : cases)
        {
            const auto label = juce::String (c.rest) + " on " + juce::String (c.minimum) + ".." + juce::String (c.maximum)
                               + ", skew " + juce::String (c.skew) + (readerAutomated ? ", reader automated" : "");
            // The tolerance scales with the span: 1e-4 for 0 to 10, about 0.2 for 20 to 20000.
            const auto tolerance = (c.maximum - c.minimum) * 1e-5;

            auto source = makeObject (c.minimum, c.maximum);
            source->setSkew (c.skew);
            source->setValue (c.rest);
            auto& sourceAutomator = source->getOrCreateAutomator();
            sourceAutomator.setEnabled (true);

            juce::ValueTree saved ("depth");
            source->writeState (saved);

            auto reader = makeObject (c.minimum, c.maximum);
            reader->setSkew (c.skew);
            // The reader starts at its maximum, so a readState that left the value alone would
            // pass only the case resting at 10.
            reader->setValue (c.maximum);

            // In the second pass the reader already runs an enabled automator, whose own base the
            // stored one must replace.
            if (readerAutomated)
                reader->getOrCreateAutomator().setEnabled (true);

            reader->readState (saved);
            ASSERT_TRUE (reader->isAutomatorEnabled()) << label;
            EXPECT_NEAR ((double) reader->getValue(), c.rest, tolerance) << label << ": the value read is the rest";
            EXPECT_NEAR (reader->getAutomator()->getBaseValue(), sourceAutomator.getBaseValue(), 1e-5) << label;

            juce::ValueTree savedAgain ("depth");
            reader->writeState (savedAgain);
            // A second save must store the same resting value, so each read and write round adds
            // no drift.
            EXPECT_NEAR ((double) savedAgain["value"], (double) saved["value"], tolerance) << label << ": a second save drifts";

            reader->disableAutomator();
            EXPECT_NEAR ((double) reader->getValue(), c.rest, tolerance) << label << ": switched off, it rests where it did";
        }
    }
}

/** What earlier builds stored for 3 on 0..10 with skew 0.5 under an enabled automator: the
    resting position (the square root of 0.3) mapped into the range. */
TEST (ParameterValueObject, AutomatedStateOfEarlierBuildsStillReadsAsItsRest)
{
    // Per the comment above, the stored value is ten times the square root of 0.3. With skew 0.5
    // the reader maps it back to 3.0 and takes the square root of 0.3 as the automator's base.
    const auto stored = juce::parseXML ("<depth units=\"\" min=\"0.0\" max=\"10.0\" QIndex=\"0\" value=\"5.477225303649902\">"
                                        "<Automator enabled=\"1\"/></depth>");
    ASSERT_NE (stored, nullptr);
    auto child = juce::ValueTree::fromXml (*stored);

    auto reader = makeObject (0.0, 10.0);
    reader->setSkew (0.5);
    reader->readState (child);

    EXPECT_NEAR ((double) reader->getValue(), 3.0, 1e-4);
    EXPECT_NEAR (reader->getAutomator()->getBaseValue(), std::sqrt (0.3), 1e-5);
    reader->disableAutomator();
    EXPECT_NEAR ((double) reader->getValue(), 3.0, 1e-4);
}

TEST (ParameterValueObject, ColourAndIconArriveOnTheMessageThreadOnlyWhileTheObjectLives)
{
    auto object = makeObject (0.0, 1.0);
    object->setColour (juce::Colours::orange);
    // setColour does not apply at once: the colour reads as fully transparent until the message
    // loop runs.
    EXPECT_EQ (object->getColour(), juce::Colour (0x00000000));

    juce::Path triangle;
    triangle.addTriangle (0, 0, 10, 0, 5, 8);
    object->setIcon (triangle);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return object->getColour() == juce::Colours::orange; }));
    EXPECT_EQ (object->icon.getFill().colour, juce::Colours::orange);
    // Once the posted calls run, the icon holds the path, filled in the object's colour with a
    // stroke of 3.
    EXPECT_FLOAT_EQ (object->icon.getStrokeType().getStrokeThickness(), 3.0f);
    EXPECT_FALSE (object->icon.getPath().isEmpty());

    auto doomed = makeObject (0.0, 1.0);
    juce::WeakReference<ParameterValueObject> watch (doomed.get());
    doomed->setColour (juce::Colours::red);
    doomed->setIcon (triangle);
    // Dropping the only Ptr destroys the object while its colour and icon calls are still queued,
    // and the weak reference confirms it is gone.
    doomed = nullptr;
    ASSERT_EQ (watch.get(), nullptr);

    // Posted after the colour and icon calls, so it runs after them.
    std::atomic<bool> later { false };
    juce::MessageManager::callAsync ([&later] { later = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return later.load(); }));
    EXPECT_EQ (watch.get(), nullptr) << "the calls found the object gone and touched nothing";
    EXPECT_EQ (object->getColour(), juce::Colours::orange) << "a call for one object never reaches another";
}

TEST (ParameterValueObject, AStoredQuantiseModeThatIsNoWholeNumberReadsAsNone)
{
    struct Case
    {
        const char* what;
        juce::var mode;
        int expected;
    };

    // QIndex counts only as a whole number that fits an int, stored as an int or as numeric text.
    // 2^31, 1e300, NaN, other text and a boolean all read as noQuantise.
    const Case cases[] {
        { "straight", (int) ParameterUnits::straight, ParameterUnits::straight },
        { "as text", "4", ParameterUnits::triplets },
        { "2^31", (juce::int64) 1 << 31, ParameterUnits::noQuantise },
        { "huge", 1.0e300, ParameterUnits::noQuantise },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), ParameterUnits::noQuantise },
        { "text", "lots", ParameterUnits::noQuantise },
        { "flag", true, ParameterUnits::noQuantise },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree child ("rate");
        child.setProperty ("units", "meas", nullptr);
        child.setProperty ("QIndex", c.mode, nullptr);
        child.setProperty ("value", 1.0, nullptr);

        auto object = makeObject (0.0, 4.0);
        object->readState (child);
        EXPECT_EQ (object->getQuantiseMode(), c.expected) << c.what;
    }
}
