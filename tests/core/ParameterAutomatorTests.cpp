/*
 * Tests for ParameterAutomator, which moves a ParameterValueObject's normalised value around a
 * base value with a wave generator scaled by its range control. Each test builds fresh SharedData
 * at 48 kHz with 120 bpm in 4/4, plus a target spanning 0..10 and set to 3, then drives the
 * automator block by block through advance() with a TestPlayHead whose tempo, position and
 * transport the test sets directly. The tests cover how far the wave moves the target, how
 * measures turn into increments from the tempo, phase locking to a playing transport, enabling and
 * disabling, saving and loading state, resistance to broken stored states, and automators created
 * on another thread.
 */
#include "core/ParameterAutomator.h"
#include "core/SharedDataTesting.h"
#include "support/MessagePump.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    // Used for the per-sample increments and for turning a ppq position into a phase.
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    // Every expected increment depends on this rate through incrementOf().
    constexpr double sampleRate = 48000.0;

    // A play head whose fields the tests write directly; getPosition() reports all of them on
    // every call.
    struct TestPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            // Only the numerator can be set; the denominator is always 4.
            info.setTimeSignature (TimeSignature { numerator, 4 });
            return info;
        }

        // The defaults match the tempo and metre that SetUp writes into the shared data.
        double bpm = 120.0, ppq = 0.0;
        int numerator = 4;
        bool playing = false;
    };

    // Counts change broadcasts; the tests call dispatchPendingMessages() first so that queued
    // broadcasts are counted before they read the count.
    struct ChangeCounter : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    };

    /** The increment per sample of a rate in Hz at the tests' sample rate. */
    double incrementOf (double hz) { return twoPi * hz / sampleRate; }
}

/** A target of 0..10 at 3, its automator, and the shared rate and tempo the automator reads. */
class AutomatorTest : public SharedDataTest
{
protected:
    // The target is set to 3 within 0..10, which is a normalised value of 0.3; the tests check
    // base values against that 0.3.
    void SetUp() override
    {
        SharedDataTest::SetUp();
        // Created after the base fixture is set up; TearDown releases things in the reverse order.
        shared = std::make_unique<SharedData>();
        (*shared)->audioSetup.setSampleRateAndBufferSize (sampleRate, 512);
        (*shared)->position.setBpm (120.0);
        (*shared)->position.setTimeSigNumerator (4);

        // The target is a reference-counted Ptr, so assigning a new object releases the previous
        // target along with its automator.
        target = new ParameterValueObject();
        target->setRange (0.0, 10.0);
        target->setValue (3.0);
    }

    void TearDown() override
    {
        // The target goes first, then the shared data, then the base fixture.
        target = nullptr;
        shared = nullptr;
        SharedDataTest::TearDown();
    }

    // The automator is made on the first call; the tests rely on later calls returning that same
    // automator.
    ParameterAutomator& automator() { return target->getOrCreateAutomator(); }

    /** The frequency in measures, with the increments recomputed at once. */
    void setMeasures (double measures)
    {
        // updatePhaseIncrement() is called straight away so the generator's increments match the
        // new frequency without waiting for advance() to recompute them.
        automator().getFrequency().setValue (measures);
        automator().updatePhaseIncrement();
    }

    std::unique_ptr<SharedData> shared;
    ParameterValueObject::Ptr target;
    TestPlayHead head;
};

//==============================================================================
TEST_F (AutomatorTest, StepMovesTheTargetAroundItsRestingPositionByTheDepth)
{
    // range is the automator's range control in percent; base and expected are normalised target
    // values.
    struct Case
    {
        const char* what;
        double range, base, targetSkew;
        int waveType;
        double phase, expected;
    };

    // The generator stands still at a sample rate of 0, so each case's wave value is known.
    const double initialPhase = 0.01;
    // The depth is range/200: 100 gives 0.5, so 0.3 + 0.5 = 0.8; the sine at pi/2 with range 50
    // gives 0.5 + 0.25 = 0.75; a square wave at phase 4 (past pi) gives -1, so 0.3 - 0.5 clamps to
    // 0; wave type 17 gives 0, which leaves 0.4.
    const std::vector<Case> cases {
        { "sample rate 0: the initial phase", 50.0, 0.3, 1.0, WaveGenerator::sine, initialPhase, 0.3 + 0.25 * std::sin (initialPhase) },
        { "range 0 keeps the resting position", 0.0, 0.3, 1.0, WaveGenerator::square, initialPhase, 0.3 },
        { "range 0 on a skewed target", 0.0, 0.3, 0.5, WaveGenerator::square, initialPhase, 0.3 },
        { "full range, wave 1", 100.0, 0.3, 1.0, WaveGenerator::square, initialPhase, 0.8 },
        { "full range clamps at the top", 100.0, 0.7, 1.0, WaveGenerator::square, initialPhase, 1.0 },
        { "full range, wave -1, clamps at the bottom", 100.0, 0.3, 1.0, WaveGenerator::square, 4.0, 0.0 },
        { "half range, sine at its peak", 50.0, 0.5, 1.0, WaveGenerator::sine, juce::MathConstants<double>::pi / 2, 0.75 },
        { "half range, triangle at its trough", 50.0, 0.5, 1.0, WaveGenerator::triangleWave, 3 * juce::MathConstants<double>::pi / 2, 0.25 },
        { "unknown wave type gives 0", 100.0, 0.4, 1.0, 17, 1.0, 0.4 },
    };

    (*shared)->audioSetup.setSampleRateAndBufferSize (0.0, 512);

    // Each case gets a new target and therefore a new automator, whose base is taken when it is
    // enabled.
    for (const auto& c : cases)
    {
        target = new ParameterValueObject();
        target->setRange (0.0, 10.0);
        target->setSkew (c.targetSkew);
        // Multiplying by 10 maps the case's normalised base onto the 0..10 range.
        target->setValue (10.0 * c.base);

        auto& a = automator();
        a.getRange().setValue (c.range);
        a.generator.setWaveType (c.waveType);
        // The phase is set before enabling, so the first block already reads the case's wave
        // value.
        a.generator.phase = c.phase;
        a.setEnabled (true);

        // Four blocks in a row must all give the same value, because at a rate of 0 the phase
        // never advances.
        for (int block = 0; block < 4; ++block)
        {
            a.advance (512, &head);
            EXPECT_NEAR (target->getNormalisedValue(), c.expected, 1e-6) << c.what << ", block " << block;
        }

        // Exact equality is expected: not even rounding may move the phase.
        EXPECT_EQ (a.generator.phase, c.phase) << c.what << ": the generator does not move";
    }
}

TEST_F (AutomatorTest, MeasuresFollowTheTempoAndRerunOnlyWhenThePlayHeadsTempoChanges)
{
    auto& a = automator();
    // New automators count their frequency in measures.
    ASSERT_EQ (a.getFrequency().getUnits(), "meas");
    a.setEnabled (true);
    setMeasures (1.0);

    // One measure at 120 in 4/4 is 0.5 Hz; a tempo of 0 and no beats count as 120 and 4.
    EXPECT_NEAR (a.generator.primaryIncrement, incrementOf (0.5), 1e-15);
    (*shared)->position.setBpm (0.0);
    (*shared)->position.setTimeSigNumerator (0);
    // A tempo of 0 and a numerator of 0 fall back to 120 and 4, giving 120/60/4 = 0.5 Hz again.
    a.updatePhaseIncrement();
    EXPECT_NEAR (a.generator.primaryIncrement, incrementOf (0.5), 1e-15);

    (*shared)->position.setBpm (60.0);
    (*shared)->position.setTimeSigNumerator (4);
    // advance() reads the play head's tempo: 60/60/4 = 0.25 Hz for one measure.
    head.bpm = 60.0;
    a.advance (512, &head);
    EXPECT_NEAR (a.generator.primaryIncrement, incrementOf (0.25), 1e-15) << "the host's new tempo";

    (*shared)->position.setBpm (90.0);
    // Only the shared tempo changes here; the play head still says 60, so advance() does not
    // recompute and 0.25 Hz stays.
    a.advance (512, &head);
    EXPECT_NEAR (a.generator.primaryIncrement, incrementOf (0.25), 1e-15) << "no rerun while the play head's tempo stays";

    // Now the play head says 90: 90/60/4 = 0.375 Hz.
    head.bpm = 90.0;
    a.advance (512, &head);
    EXPECT_NEAR (a.generator.primaryIncrement, incrementOf (0.375), 1e-15);
    // Both of the generator's increments follow the same rate.
    EXPECT_NEAR (a.generator.secondaryIncrement, a.generator.primaryIncrement, 1e-18);
}

TEST_F (AutomatorTest, APlayingTransportLocksThePhaseWithAtMost25000SamplesOfCatchUp)
{
    auto& a = automator();
    a.setEnabled (true);
    // At 0.5 Hz, 48000 / 0.5 = 96000 samples per cycle, which is one 4/4 bar at 120 bpm.
    setMeasures (1.0); // 0.5 Hz: a cycle is 96000 samples, a bar at 120 in 4/4
    const auto inc = a.generator.secondaryIncrement;
    head.playing = true;

    // At the bar line the locked phase is 0, just behind the generator's 0.01: almost a cycle.
    head.ppq = 0.0;
    // With ppq 0 the locked phase is 0, almost a whole cycle from the generator's phase of 0.01,
    // so the jump is capped at maxCatchUpSamples increments; the block's own 64 samples add
    // nothing further within the 1e-9 tolerance.
    a.advance (64, &head);
    EXPECT_NEAR (a.generator.phase, 0.01 + ParameterAutomator::maxCatchUpSamples * inc, 1e-9);

    // A small gap is closed in one block, whatever the block's own size.
    const auto lockedPhase = a.generator.phase + 0.1;
    // A bar of 4 quarter notes is one cycle at one measure, so ppq = 4 * phase / 2pi. The 0.1 rad
    // gap is about 1500 samples, well under the cap, so one 64-sample block closes it to within
    // one increment.
    head.ppq = 4.0 * lockedPhase / twoPi;
    a.advance (64, &head);
    EXPECT_NEAR (a.generator.phase, lockedPhase, inc);
}

TEST_F (AutomatorTest, EnablingTwiceChangesNothingAndDisablingPutsTheTargetBack)
{
    auto& a = automator();
    ChangeCounter counter;
    a.addChangeListener (&counter);

    a.setEnabled (true);
    // This delivers the queued change broadcast now, so the count can be checked.
    a.dispatchPendingMessages();
    EXPECT_EQ (counter.changes, 1);
    // The base is the target's normalised value at the moment of enabling.
    EXPECT_DOUBLE_EQ (a.getBaseValue(), 0.3);

    a.getRange().setValue (100.0);
    a.generator.phase = 1.0;
    a.advance (512, &head);
    ASSERT_GT (target->getNormalisedValue(), 0.5) << "the automator moved the target";

    // Enabling again while already enabled sends no broadcast and keeps the first base, even
    // though the target has moved.
    a.setEnabled (true);
    a.dispatchPendingMessages();
    EXPECT_EQ (counter.changes, 1);
    EXPECT_DOUBLE_EQ (a.getBaseValue(), 0.3) << "the moved target is not taken as the new base";

    // Disabling sends a second broadcast and writes the base back: 0.3 of 0..10 is 3.
    a.setEnabled (false);
    a.dispatchPendingMessages();
    EXPECT_EQ (counter.changes, 2);
    EXPECT_NEAR ((double) target->getValue(), 3.0, 1e-6);
    a.removeChangeListener (&counter);
}

TEST_F (AutomatorTest, ASkewedTargetComesBackWhereItWasAfterEnablingAndDisabling)
{
    // With skew 0.5 the base passes through normalised form and back, which must return 3 to
    // within 1e-5.
    target->setSkew (0.5);
    auto& a = automator();
    a.getRange().setValue (0.0);
    a.setEnabled (true);
    a.advance (512, &head);
    EXPECT_NEAR ((double) target->getValue(), 3.0, 1e-5) << "range 0 leaves the target alone";

    a.setEnabled (false);
    EXPECT_NEAR ((double) target->getValue(), 3.0, 1e-5);
}

TEST_F (AutomatorTest, StateCarriesItsKeysAndLoadsBackIntoAFreshAutomator)
{
    auto& a = automator();
    a.setEnabled (true);
    a.getRange().setValue (25.0);
    setMeasures (0.5);
    a.generator.setWaveType (WaveGenerator::risingSaw);
    a.generator.phaseOffsetTarget = 0.75;

    juce::ValueTree tree ("Automator");
    // saveState() writes into the tree it is given.
    a.saveState (tree);

    // Each control child must carry units, limits, QIndex and value.
    for (const auto* child : { "RangeParam", "FreqParam" })
        for (const auto* key : { "units", "min", "max", "QIndex", "value" })
            EXPECT_TRUE (tree.getChildWithName (child).hasProperty (key)) << child << " " << key;

    // Generator settings and the enabled flag are stored as properties of the top-level tree.
    for (const auto* key : { "waveType", "masterPitchOffset", "volume", "pan", "skew", "blepOvertoneDepth",
                             "phaseAngleTarget", "stereo", "hardSync", "toneOffset", "enabled" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;

    EXPECT_EQ (tree.getChildWithName ("FreqParam")["units"], "meas");
    EXPECT_TRUE ((bool) tree["enabled"]);

    // Set to 6, unlike the saved target's 3, to show that the loaded base comes from the loading
    // target: 0.6.
    ParameterValueObject::Ptr other (new ParameterValueObject());
    other->setRange (0.0, 10.0);
    other->setValue (6.0);
    auto& loaded = other->getOrCreateAutomator();
    // The stored skew and the live warp control are both changed before the load; the control's
    // -40 ends up as a generator skew of -0.4, and the stored 0.9 is not used.
    tree.setProperty ("skew", 0.9, nullptr);
    loaded.getSkewControl().setValue (-40.0);
    loaded.loadState (tree);

    EXPECT_TRUE (loaded.isEnabled());
    EXPECT_NEAR (loaded.getBaseValue(), 0.6, 1e-6);
    EXPECT_DOUBLE_EQ ((double) loaded.getRange().getValue(), 25.0);
    EXPECT_DOUBLE_EQ ((double) loaded.getFrequency().getValue(), 0.5);
    EXPECT_EQ (loaded.generator.getWaveType(), (int) WaveGenerator::risingSaw);
    EXPECT_DOUBLE_EQ (loaded.generator.phaseOffsetTarget, 0.75);
    // Half a measure at 120 bpm in 4/4 gives 2 beats/s / 4 / 0.5 = 1 Hz.
    EXPECT_NEAR (loaded.generator.primaryIncrement, incrementOf (1.0), 1e-15) << "half a measure at 120 is 1 Hz";
    EXPECT_DOUBLE_EQ (loaded.generator.skew, -0.4) << "the warp comes from the warp control, not the stored skew";

    // The fresh automator's first control callbacks are still queued: they must not undo the load.
    EXPECT_NEAR ((double) loaded.getPhase().getValue(), 0.75 / juce::MathConstants<double>::pi * 180.0, 1e-9)
        << "the phase control shows the phase read";
    // Delivers the callbacks that the fresh automator queued; the phase target must still be the
    // loaded 0.75 rad after they run.
    pumpMessagesFor (50);
    EXPECT_NEAR (loaded.generator.phaseOffsetTarget, 0.75, 1e-12);
}

TEST_F (AutomatorTest, LoadingADisabledStateStopsTheAutomatorAndWritesTheBaseBack)
{
    auto& a = automator();
    a.setEnabled (true);
    a.getRange().setValue (100.0);
    a.generator.phase = 1.0;
    a.advance (512, &head);
    // Above 5 shows the automator has moved the target away from its base of 3.
    ASSERT_GT ((double) target->getValue(), 5.0);

    ChangeCounter counter;
    a.addChangeListener (&counter);
    juce::ValueTree stored ("Automator");
    stored.setProperty ("enabled", false, nullptr);
    // A tree holding nothing but enabled=false is enough to stop the automator and restore the
    // target.
    a.loadState (stored);
    a.dispatchPendingMessages();

    EXPECT_FALSE (a.isEnabled());
    EXPECT_NEAR ((double) target->getValue(), 3.0, 1e-6);
    // At least one broadcast is required; the load may send more than one.
    EXPECT_GE (counter.changes, 1);
    // loadState() adds any missing control children to the tree it reads from.
    EXPECT_TRUE (stored.getChildWithName ("RangeParam").isValid()) << "missing children are made empty";
    a.removeChangeListener (&counter);
}

//==============================================================================
/** Stored states that are broken in every way a file or a host can break them: the automator
    keeps running, and the target only ever sees a number within its range.
*/
TEST_F (AutomatorTest, BrokenStoredStatesNeverLetANonNumberReachTheTarget)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        // Damages a properly saved tree in one specific way.
        std::function<void (juce::ValueTree&)> spoil;
    };

    // The key and value are captured by copy, so each closure keeps working after the helper
    // returns.
    const auto setKey = [] (const char* key, juce::var v) {
        return [key, v] (juce::ValueTree& t) { t.setProperty (key, v, nullptr); };
    };
    // FreqParam is created if it is missing, then its units and value are overwritten.
    const auto setFrequency = [] (const char* units, juce::var v) {
        return [units, v] (juce::ValueTree& t) {
            auto f = t.getOrCreateChildWithName ("FreqParam", nullptr);
            f.setProperty ("units", units, nullptr);
            f.setProperty ("value", v, nullptr);
        };
    };

    const std::vector<Case> cases {
        { "nothing but enabled", [] (juce::ValueTree& t) { t.removeAllProperties (nullptr); t.removeAllChildren (nullptr); t.setProperty ("enabled", true, nullptr); } },
        { "text for numbers", [] (juce::ValueTree& t) { for (const auto* k : { "waveType", "masterPitchOffset", "skew", "phaseAngleTarget", "toneOffset" }) t.setProperty (k, "'; drop", nullptr); } },
        { "wave type 99", setKey ("waveType", 99) },
        { "wave type -3", setKey ("waveType", -3) },
        { "pitch 0", setKey ("masterPitchOffset", 0.0) },
        { "pitch -2", setKey ("masterPitchOffset", -2.0) },
        { "pitch NaN", setKey ("masterPitchOffset", nan) },
        { "pitch infinite", setKey ("masterPitchOffset", inf) },
        { "tone offset huge", setKey ("toneOffset", 1.0e6) },
        { "tone offset 12000", setKey ("toneOffset", 12000.0) },
        { "tone offset -1e6", setKey ("toneOffset", -1.0e6) },
        { "tone offset NaN", setKey ("toneOffset", nan) },
        { "phase target huge", setKey ("phaseAngleTarget", 1.0e300) },
        { "phase target NaN", setKey ("phaseAngleTarget", nan) },
        { "phase target -inf", setKey ("phaseAngleTarget", -inf) },
        { "skew huge", setKey ("skew", 1.0e300) },
        { "skew NaN", setKey ("skew", nan) },
        { "frequency 0 Hz", setFrequency ("Hz", 0.0) },
        { "frequency huge Hz", setFrequency ("Hz", 1.0e300) },
        { "frequency NaN", setFrequency ("meas", nan) },
        { "frequency 0 measures", setFrequency ("meas", 0.0) },
        { "frequency -5 measures", setFrequency ("meas", -5.0) },
        { "frequency in unknown units", setFrequency ("parsecs", 1.0e30) },
        { "range text", [] (juce::ValueTree& t) { t.getOrCreateChildWithName ("RangeParam", nullptr).setProperty ("value", "lots", nullptr); } },
        { "range huge", [] (juce::ValueTree& t) { t.getOrCreateChildWithName ("RangeParam", nullptr).setProperty ("value", 1.0e300, nullptr); } },
        { "range NaN", [] (juce::ValueTree& t) { t.getOrCreateChildWithName ("RangeParam", nullptr).setProperty ("value", nan, nullptr); } },
        { "QIndex absurd", [] (juce::ValueTree& t) { t.getOrCreateChildWithName ("FreqParam", nullptr).setProperty ("QIndex", -77, nullptr); } },
    };

    struct Conditions
    {
        double rate, bpm;
        int numerator;
    };

    // Sample rates, tempos and numerators that include zero, tiny, huge, NaN and negative values,
    // applied through the shared data and the play head.
    const std::vector<Conditions> conditions {
        { sampleRate, 120.0, 4 }, { 0.0, 0.0, 0 }, { 1.0e-300, 1.0e300, 4 }, { sampleRate, nan, -3 }, { -sampleRate, -90.0, 4 }
    };

    for (const auto& c : cases)
    {
        for (const auto& when : conditions)
        {
            const auto label = juce::String (c.what) + " at rate " + juce::String (when.rate) + ", tempo " + juce::String (when.bpm);
            (*shared)->audioSetup.setSampleRateAndBufferSize (when.rate, 512);
            (*shared)->position.setBpm (when.bpm);
            (*shared)->position.setTimeSigNumerator (when.numerator);

            // The source automator is enabled with full range and a random walk, so its saved tree
            // holds real values before it is damaged.
            ParameterValueObject::Ptr source (new ParameterValueObject());
            source->setRange (0.0, 10.0);
            auto& original = source->getOrCreateAutomator();
            original.setEnabled (true);
            original.getRange().setValue (100.0);
            original.generator.setWaveType (WaveGenerator::randomWalk);
            juce::ValueTree tree ("Automator");
            original.saveState (tree);
            c.spoil (tree);
            // Enabled is forced to true after damaging, so every case loads an enabled automator.
            tree.setProperty ("enabled", true, nullptr);

            // Starting at 5, the middle of the range, leaves room to go out of range in either
            // direction.
            target = new ParameterValueObject();
            target->setRange (0.0, 10.0);
            target->setValue (5.0);
            auto& a = automator();
            a.loadState (tree);

            // The head varies from block to block: the condition's tempo every third block and 120
            // otherwise, the transport alternating between stopped and playing, ppq 1e300 every
            // fifth block, and 4096-sample blocks every seventh.
            for (int block = 0; block < 300; ++block)
            {
                head.bpm = block % 3 == 0 ? when.bpm : 120.0;
                head.numerator = when.numerator;
                head.playing = block % 2 == 0;
                head.ppq = block % 5 == 0 ? 1.0e300 : block * 0.37;
                a.advance (block % 7 == 0 ? 4096 : 512, &head);

                const auto value = (double) target->getValue();
                // ASSERT ends the whole test at the first value that is not a finite number within
                // 0..10.
                ASSERT_TRUE (std::isfinite (value) && value >= 0.0 && value <= 10.0) << label << ", block " << block << ": " << value;
            }

            EXPECT_TRUE (std::isfinite (a.generator.phase)) << label;
            EXPECT_TRUE (std::isfinite (a.getBaseValue())) << label;

            // The values the generator has ready for display must also be finite and within ±1.
            std::vector<float> shown ((size_t) a.generator.getNumReady());
            a.generator.readDisplayValues (shown.data(), (int) shown.size());

            for (auto v : shown)
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f) << label << ": the graph would draw " << v;
        }
    }
}

/*  A restore makes automators on the load-save thread while the message thread publishes the
    values of those made before: each automator's controls reach the message thread with their
    listener in place, and their changes there reach the automator.
*/
TEST_F (AutomatorTest, AutomatorsMadeOnAnotherThreadWhileTheMessageThreadPublishesListenToTheirControls)
{
    // Sixty automators give the maker thread and the message pump many chances to interleave.
    constexpr int count = 60;
    std::vector<ParameterValueObject::Ptr> targets;
    std::atomic<bool> made { false };

    for (int i = 0; i < count; ++i)
        targets.emplace_back (new ParameterValueObject());

    // The 500 µs pauses spread the creations out while the message thread keeps pumping.
    std::thread maker ([&] {
        for (auto& t : targets)
        {
            t->getOrCreateAutomator();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        made = true;
    });

    // The test thread pumps messages until the maker thread has finished.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return made.load(); }));
    maker.join();
    // Five relay poll intervals let the values published through MessageThreadRelay arrive.
    pumpMessagesFor (5 * MessageThreadRelay::pollIntervalMs);

    for (auto& t : targets)
    {
        auto& each = t->getOrCreateAutomator();
        // A new automator's range control reads 50.
        EXPECT_EQ ((double) each.getRange().value.getValue(), 50.0);
        // 90 degrees is a quarter of a cycle, twoPi/4 rad; a warp of -50 gives a skew of -0.5.
        each.getPhase().setValue (90.0);
        each.getSkewControl().setValue (-50.0);
    }

    // Pumps messages until every generator shows both changes, which proves each control's
    // listener was in place.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        return std::all_of (targets.begin(), targets.end(), [] (auto& t) {
            auto& each = t->getOrCreateAutomator();
            return each.generator.skew == -0.5 && std::abs (each.generator.phaseOffsetTarget - twoPi / 4.0) < 1.0e-9;
        });
    }));
}
