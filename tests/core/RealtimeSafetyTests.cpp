/*
 * Checks that code run on the audio thread neither allocates nor waits on a lock, and that its
 * effects still arrive. Each case runs its work through countedOnAudioThread and expects both
 * counts to be zero. StoppedPlayHead supplies a fixed tempo and metre with a position the test
 * moves. CountingHost counts host-side callbacks, and Instrument registers 96 MidiParams with a
 * TestProcessor. The last two tests check the counter does catch allocations and locks, and that
 * an automator step completes while another thread holds the locks a state load takes.
 */
#include "core/CustomPlayHead.h"
#include "core/MidiMappingIndex.h"
#include "core/ObjectWithParamArray.h"
#include "core/ParameterAutomator.h"
#include "core/RecentMidiMessages.h"
#include "core/RealtimeTesting.h"
#include "support/MessagePump.h"
#include "support/TestProcessor.h"
#include "ui/VW_Button.h"

#include <gtest/gtest.h>

namespace
{
    using juce::MidiMessage;

    // Reports 128 bpm in 4/4; the test sets playing and ppq between blocks to move the transport.
    struct StoppedPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (128.0);
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }

        bool playing = false;
        double ppq = 0.0;
    };

    size_t allocationsOnAudioThread (const std::function<void()>& work)
    {
        return countedOnAudioThread (work).allocations;
    }

    /** What a host attaches: a listener on every parameter and on the processor. It only counts,
        so that whatever it costs on the audio thread is the product's.
    */
    struct CountingHost : public juce::AudioProcessorParameter::Listener,
                          public juce::AudioProcessorListener
    {
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++processorValues; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        // Atomic because callbacks may increment them on the audio thread while the test thread
        // reads them.
        std::atomic<int> values { 0 }, begun { 0 }, ended { 0 }, processorValues { 0 };
    };

    /** The product's set-up: the parameters registered with a processor (so that gestures reach
        the host), the host listening, and the editor's buttons attached to them.
    */
    struct Instrument : public TestProcessor
    {
        Instrument()
        {
            // addParameter hands ownership of each MidiParam to the processor.
            for (int i = 0; i < numPads; ++i)
                addParameter (new MidiParam ("Pad" + juce::String (i)));
        }

        // The cast holds because the constructor adds only MidiParams.
        MidiParam* getParam (int index) const { return static_cast<MidiParam*> (getParameters()[index]); }

        static constexpr int numPads = 96;
    };
}

TEST (RealtimeSafety, MidiMatchingValueWritesAndFeedbackNeitherAllocateNorLock)
{
    Instrument params;
    CountingHost host;
    params.addListener (&host);
    std::vector<std::unique_ptr<VW_Button>> buttons;

    for (int i = 0; i < Instrument::numPads; ++i)
    {
        auto* p = params.getParam (i);
        // Pad i maps note-on 11 + i and controller i, both on channel 1.
        p->addMapping (MidiMapping (MidiMessage::noteOn (1, 11 + i, (juce::uint8) 127)));
        p->addMapping (MidiMapping (MidiMessage::controllerEvent (1, i, 0), {}));
        p->addListener (&host);
        buttons.push_back (std::make_unique<VW_Button> (p));
    }

    // Gives pads 5 to 7 a scale mask, quantising with units, and learning, so those paths also run
    // in the blocks below.
    params.getParam (5)->getValueObject()->setScaleMask (2741);
    params.getParam (6)->getValueObject()->setQuantiseAndUnits (3, "meas", 0.015625f, 2.0f);
    params.getParam (7)->startLearning();

    // Echoes of changes made on the message thread wait in the queues for the audio thread.
    for (int i = 20; i < 40; ++i)
        params.getParam (i)->setNormalisedValue (0.5, 0.0);
    // Waits until the message-thread change reaches the last pad's mapping, so its echo is queued
    // before the blocks run.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return params.getParam (39)->getMappings()[0].midiValueNormalized == 0.5f; }));
    pumpMessagesFor (50);
    // Clears the count so the later check reflects changes made during the blocks.
    host.values = 0;

    juce::MidiBuffer incoming, output;
    // Even i sends note-on 11 + i with velocity 40 + i and odd i sends controller i with value 90,
    // at 32-sample steps. A note-off for note 11 closes the block at sample 600.
    for (int i = 0; i < 16; ++i)
        incoming.addEvent (i % 2 == 0 ? MidiMessage::noteOn (1, 11 + i, (juce::uint8) (40 + i)) : MidiMessage::controllerEvent (1, i, 90), i * 32);
    incoming.addEvent (MidiMessage::noteOff (1, 11), 600);
    output.ensureSize (64 * 1024);
    auto echoes = 0;

    const auto counts = countedOnAudioThread ([&] {
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < Instrument::numPads; ++i)
                params.getParam (i)->processMidi (incoming, output, {});

            // Value changes made directly on the audio thread, alongside the MIDI-driven ones.
            params.getParam (3)->increment();
            params.getParam (4)->decrement();
            params.getParam (8)->setValue (0.3f);
            echoes += output.getNumEvents();
            output.clear();
        }
    });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    EXPECT_GE (echoes, 2 * 20) << "the queued echoes went out";
    // Pad 7 had two mappings and learns one more from the incoming block.
    EXPECT_EQ (params.getParam (7)->getNumMappings(), 3) << "learning on the audio thread took effect";
    // Pad 0 gets note-on 11 then its note-off at 600, so it ends at 0. Pad 2 gets note 13 with
    // velocity 42, giving 42/127.
    EXPECT_NEAR (params.getParam (0)->getValueObject()->getNormalisedValue(), 0.0, 1e-9);
    EXPECT_NEAR (params.getParam (2)->getValueObject()->getNormalisedValue(), 42.0 / 127.0, 1e-6);

    // The host still hears the audio thread's changes, on the message thread.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.values > 0 && host.begun == host.ended; }));
    EXPECT_GT (host.processorValues.load(), 0);

    // The host is destroyed before the parameters, so the listeners are removed first. Pumping
    // afterwards delivers any messages still pending.
    for (int i = 0; i < Instrument::numPads; ++i)
        params.getParam (i)->removeListener (&host);

    params.removeListener (&host);
    buttons.clear();
    pumpMessagesFor (50);
}

TEST (RealtimeSafety, IndexDispatchNeitherAllocatesNorLocks)
{
    Instrument params;
    CountingHost host;
    params.addListener (&host);
    std::vector<std::unique_ptr<VW_Button>> buttons;
    juce::Array<MidiLearner*> learners;

    for (int i = 0; i < Instrument::numPads; ++i)
    {
        auto* p = params.getParam (i);
        p->addMapping (MidiMapping (MidiMessage::noteOn (1, 11 + i, (juce::uint8) 127)));
        p->addMapping (MidiMapping (MidiMessage::controllerEvent (1, i, 0), {}));
        p->addListener (&host);
        buttons.push_back (std::make_unique<VW_Button> (p));
        learners.add (p);
    }

    // Learning starts before the index is built, so the index sees pad 7 as learning.
    params.getParam (7)->startLearning();

    MidiMappingIndex index;
    index.setLearners (learners);
    index.rebuild();

    // Echoes of changes made on the message thread wait in the queues for the audio thread.
    for (int i = 20; i < 40; ++i)
        params.getParam (i)->setNormalisedValue (0.5, 0.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return params.getParam (39)->getMappings()[0].midiValueNormalized == 0.5f; }));
    pumpMessagesFor (50);

    std::array<juce::uint8, 64> sysexData {};
    juce::MidiBuffer incoming;
    // The sysex at sample 0 shifts every note and controller to 1 + i * 32.
    incoming.addEvent (MidiMessage::createSysExMessage (sysexData.data(), (int) sysexData.size()), 0);
    for (int i = 0; i < 16; ++i)
        incoming.addEvent (i % 2 == 0 ? MidiMessage::noteOn (1, 11 + i, (juce::uint8) (40 + i)) : MidiMessage::controllerEvent (1, i, 90), 1 + i * 32);
    incoming.addEvent (MidiMessage::noteOff (1, 11), 600);
    auto taken = 0;

    const auto counts = countedOnAudioThread ([&] {
        for (int block = 0; block < 4; ++block)
            index.dispatch (incoming, [&] (int, int) { ++taken; });
    });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    // Each block has 16 mapped notes and controllers, so four blocks should call back at least 64
    // times.
    EXPECT_GE (taken, 4 * 16);
    EXPECT_EQ (params.getParam (7)->getNumMappings(), 3) << "learning on the audio thread took effect";
    EXPECT_NEAR (params.getParam (0)->getValueObject()->getNormalisedValue(), 0.0, 1e-9);
    EXPECT_NEAR (params.getParam (2)->getValueObject()->getNormalisedValue(), 42.0 / 127.0, 1e-6);
    // Pad 3 maps controller 3, which arrives with value 90, giving 90/127.
    EXPECT_NEAR (params.getParam (3)->getValueObject()->getNormalisedValue(), 90.0 / 127.0, 1e-6);

    for (int i = 0; i < Instrument::numPads; ++i)
        params.getParam (i)->removeListener (&host);

    params.removeListener (&host);
    buttons.clear();
    pumpMessagesFor (50);
}

TEST (RealtimeSafety, SystemExclusiveInTheBlockIsSkippedWithoutAllocating)
{
    Instrument params;
    auto* mapped = params.getParam (0);
    auto* learner = params.getParam (1);
    mapped->addMapping (MidiMapping (MidiMessage::noteOn (1, 60, (juce::uint8) 127)));
    learner->startLearning();

    // Longer than a message's inline storage, so that copying it out of the buffer would allocate.
    std::array<juce::uint8, 64> sysexData {};
    sysexData.fill (0x11);
    juce::MidiBuffer incoming, output;
    incoming.addEvent (MidiMessage::createSysExMessage (sysexData.data(), (int) sysexData.size()), 0);
    incoming.addEvent (MidiMessage::noteOn (1, 60, (juce::uint8) 64), 10);
    output.ensureSize (1024);

    const auto counts = countedOnAudioThread ([&] {
        mapped->processMidi (incoming, output, {});
        learner->processMidi (incoming, output, {});
    });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    // Note 60 at velocity 64 sets the mapped pad to 64/127.
    EXPECT_NEAR (mapped->getValueObject()->getNormalisedValue(), 64.0 / 127.0, 1e-6) << "the note after the sysex still plays";
    ASSERT_EQ (learner->getNumMappings(), 1) << "the learner skipped the sysex and learned the note";
    EXPECT_TRUE (learner->getMappings()[0].message.isNoteOn());
    pumpMessagesFor (50);
}

TEST (RealtimeSafety, RecentOutputSkipsSystemExclusiveWithoutAllocating)
{
    RecentMidiMessages recent;
    std::array<juce::uint8, 64> sysexData {};
    const auto sysex = MidiMessage::createSysExMessage (sysexData.data(), (int) sysexData.size());
    const auto note = MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    const auto counts = countedOnAudioThread ([&] {
        // A note and a sysex go in; only the note should be kept.
        recent.add (note);
        recent.add (sysex);
    });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    const auto kept = recent.getMessages();
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (kept[0].isNoteOn());
}

TEST (RealtimeSafety, WaveGenerationAndAutomationNeitherAllocateNorLock)
{
    ParameterValueObject::Ptr target (new ParameterValueObject());
    target->setRange (0.0, 10.0);
    auto& automator = target->getOrCreateAutomator();
    automator.sharedData->audioSetup.setSampleRateAndBufferSize (48000.0, 512);
    automator.setEnabled (true);
    // A random walk drives the automated target while a separate generator is advanced and sampled
    // in the same blocks.
    automator.generator.setWaveType (WaveGenerator::randomWalk);

    StoppedPlayHead playHead;
    WaveGenerator generator;
    generator.setBaseIncrement (0.01);

    const auto counts = countedOnAudioThread ([&] {
        for (int block = 0; block < 200; ++block)
        {
            // The first 101 blocks run stopped and the rest run playing, so both branches of
            // advance are exercised.
            playHead.playing = block > 100;
            playHead.ppq = block * 0.1;
            automator.advance (512, &playHead);
            generator.advance (512);
            generator.valueAt (generator.warpPhase (generator.phase));
        }
    });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    // The automator's generator must have produced values during the blocks.
    EXPECT_GT (automator.generator.getNumReady(), 0);
    pumpMessagesFor (50);
}

TEST (RealtimeSafety, TransportAdvanceNeitherAllocatesNorLocks)
{
    CustomPlayHead playHead;
    juce::SharedResourcePointer<MySharedData> shared;
    shared->audioSetup.setSampleRateAndBufferSize (44100.0, 512);

    auto& tempo = playHead.getTempoParam();
    // Controller 7 on channel 1 drives the tempo parameter.
    tempo.addMapping (MidiMapping (MidiMessage::controllerEvent (1, 7, 0), {}));
    CountingHost host;
    tempo.addListener (&host);
    playHead.getBeatParam().addListener (&host);

    // The echo of a tempo set on the message thread waits for the audio thread's block.
    playHead.setTempo (140.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return tempo.getMappings()[0].midiValueNormalized > 0.5f; }));

    // Blocks of the sizes a device may switch between, made before the audio thread runs.
    std::vector<juce::AudioBuffer<float>> blocks;
    // Blocks of 64, 512 and 1500 samples are used in turn.
    for (auto size : { 64, 512, 1500 })
        blocks.emplace_back (2, size);

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    auto echoes = 0;

    const auto counts = countedOnAudioThread ([&] {
        for (int block = 0; block < 300; ++block)
        {
            midi.clear();
            // Each block adds two events, so anything beyond two is an echo the play head added.
            midi.addEvent (MidiMessage::controllerEvent (1, 7, block % 128), 0);
            midi.addEvent (MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
            playHead.advance (blocks[(size_t) block % blocks.size()], midi);
            // The second advance overload gets a count from 0 to 96.
            playHead.advance (block % 97);
            echoes += midi.getNumEvents() - 2;
            juce::ignoreUnused (playHead.getPosition());
        }
    });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    EXPECT_GE (echoes, 1) << "the waiting echo went out";
    EXPECT_GT (shared->position.getPpqPosition(), 4.0) << "the blocks crossed beats, which writes the beat";
    // The last block sends controller value 299 % 128 = 43. The formula maps 0 to 20 and 127 to
    // 250, so 43 gives 20 + 230 * 43 / 127, about 97.87.
    EXPECT_NEAR ((double) tempo.getValueObject()->getValue(), 20.0 + 230.0 * (299 % 128) / 127.0, 1e-3) << "the controller set the tempo";

    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.values > 0; }));
    tempo.removeListener (&host);
    playHead.getBeatParam().removeListener (&host);
    pumpMessagesFor (50);
}

TEST (RealtimeSafety, CounterSeesTheAllocationsItMustCatch)
{
    // The barrier keeps the compiler from eliding an allocation whose memory is never used.
    auto escape = [] (const void* p) { asm volatile(""
                                                    :
                                                    : "g"(p)
                                                    : "memory"); };

    EXPECT_GE (allocationsOnAudioThread ([&] { juce::Array<int> a; a.add (1); escape (a.getRawDataPointer()); }), 1u) << "juce::Array";
    EXPECT_GE (allocationsOnAudioThread ([&] { juce::MidiBuffer b; b.addEvent (MidiMessage::noteOn (1, 1, (juce::uint8) 1), 0); escape (b.data.begin()); }), 1u) << "MidiBuffer";
    EXPECT_GE (allocationsOnAudioThread ([&] { std::vector<int> v (3); escape (v.data()); }), 1u) << "operator new";
    EXPECT_GE (allocationsOnAudioThread ([&] { juce::String s ("a string long enough to need the heap"); escape (s.toRawUTF8()); }), 1u) << "juce::String";

    juce::CriticalSection section;
    std::mutex mutex;
    EXPECT_GE (countedOnAudioThread ([&] { const juce::ScopedLock sl (section); }).locks, 1u) << "juce::CriticalSection";
    EXPECT_GE (countedOnAudioThread ([&] { const std::lock_guard<std::mutex> lg (mutex); }).locks, 1u) << "std::mutex";
    // A try-lock is expected to count as no lock.
    EXPECT_EQ (countedOnAudioThread ([&] { const juce::ScopedTryLock tl (section); }).locks, 0u) << "a try-lock never waits";
}

TEST (RealtimeSafety, AutomatorStepNeverWaitsForALockHeldElsewhere)
{
    ParameterValueObject::Ptr target (new ParameterValueObject());
    auto& automator = target->getOrCreateAutomator();
    // No playing state is set until the holder has the locks, so the step under test runs with
    // them held.
    automator.sharedData->audioSetup.setSampleRateAndBufferSize (48000.0, 512);
    automator.setEnabled (true);

    StoppedPlayHead playHead;
    juce::WaitableEvent locked, stepped;
    std::atomic<bool> stepFinishedWhileLocked { false };

    // The message thread's side holds the target's and the frequency's locks, in the order a
    // state load takes them, while the audio thread steps with a new tempo.
    std::thread holder ([&] {
        // Target first, then frequency: the order the existing comment refers to.
        const juce::ScopedLock targetLock (target->valueLock);
        const juce::ScopedLock frequencyLock (automator.getFrequency().valueLock);
        locked.signal();
        // True only if the audio thread signals within 5 seconds while both locks are still held.
        stepFinishedWhileLocked = stepped.wait (5000);
    });

    // The audio thread starts only once both locks are held, so its step cannot finish before
    // them.
    ASSERT_TRUE (locked.wait (5000));
    playHead.playing = true;
    std::thread audio ([&] {
        automator.advance (512, &playHead);
        stepped.signal();
    });

    holder.join();
    audio.join();
    EXPECT_TRUE (stepFinishedWhileLocked);
}
