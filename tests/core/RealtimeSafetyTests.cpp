#include "core/ObjectWithParamArray.h"
#include "core/ParameterAutomator.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    using juce::MidiMessage;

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

    /** Runs a block of work on a thread of its own, as the audio thread would, and counts its
        heap allocations.
    */
    size_t allocationsOnAudioThread (const std::function<void()>& work)
    {
        size_t count = 0;
        std::thread audio ([&] {
            AllocationCounter counter;
            work();
            count = counter.getCount();
        });
        audio.join();
        return count;
    }
}

TEST (RealtimeSafety, MidiMatchingValueWritesAndFeedbackDoNotAllocate)
{
    ObjectWithParamArray params;

    for (int i = 0; i < 96; ++i)
    {
        auto* p = params.getOrCreateParam (i);
        p->addMapping (MidiMapping (MidiMessage::noteOn (1, 11 + i, (juce::uint8) 127)));
        p->addMapping (MidiMapping (MidiMessage::controllerEvent (1, i, 0), {}));
    }

    params.getParam (5)->getValueObject()->setScaleMask (2741);
    params.getParam (6)->getValueObject()->setQuantiseAndUnits (3, "meas", 0.015625f, 2.0f);
    params.getParam (7)->startLearning();

    juce::MidiBuffer incoming, output;
    for (int i = 0; i < 16; ++i)
        incoming.addEvent (i % 2 == 0 ? MidiMessage::noteOn (1, 11 + i, (juce::uint8) (40 + i)) : MidiMessage::controllerEvent (1, i, 90), i * 32);
    incoming.addEvent (MidiMessage::noteOff (1, 11), 600);
    output.ensureSize (64 * 1024);

    const auto allocations = allocationsOnAudioThread ([&] {
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < 96; ++i)
                params.getParam (i)->processMidi (incoming, output, {});

            params.getParam (3)->increment();
            params.getParam (4)->decrement();
            params.getParam (8)->setValue (0.3f);
            output.clear();
        }
    });

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (params.getParam (7)->getNumMappings(), 3) << "learning on the audio thread took effect";
    EXPECT_NEAR (params.getParam (0)->getValueObject()->getNormalisedValue(), 0.0, 1e-9);
    EXPECT_NEAR (params.getParam (2)->getValueObject()->getNormalisedValue(), 42.0 / 127.0, 1e-6);

    pumpMessagesFor (50);
}

TEST (RealtimeSafety, WaveGenerationAndAutomationDoNotAllocate)
{
    ParameterValueObject::Ptr target (new ParameterValueObject());
    target->setRange (0.0, 10.0);
    auto& automator = target->getOrCreateAutomator();
    automator.sharedData->audioSetup.setSampleRateAndBufferSize (48000.0, 512);
    automator.setEnabled (true);
    automator.generator.setWaveType (WaveGenerator::randomWalk);

    StoppedPlayHead playHead;
    WaveGenerator generator;
    generator.setBaseIncrement (0.01);

    const auto allocations = allocationsOnAudioThread ([&] {
        for (int block = 0; block < 200; ++block)
        {
            playHead.playing = block > 100;
            playHead.ppq = block * 0.1;
            automator.advance (512, &playHead);
            generator.advance (512);
            generator.valueAt (generator.warpPhase (generator.phase));
        }
    });

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (automator.generator.getNumReady(), 0);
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
}

TEST (RealtimeSafety, AutomatorStepNeverWaitsForALockHeldElsewhere)
{
    ParameterValueObject::Ptr target (new ParameterValueObject());
    auto& automator = target->getOrCreateAutomator();
    automator.sharedData->audioSetup.setSampleRateAndBufferSize (48000.0, 512);
    automator.setEnabled (true);

    StoppedPlayHead playHead;
    juce::WaitableEvent locked, stepped;
    std::atomic<bool> stepFinishedWhileLocked { false };

    // The message thread's side holds the frequency's and the target's locks, as a menu or a
    // state load would, while the audio thread steps with a new tempo.
    std::thread holder ([&] {
        const juce::ScopedLock frequencyLock (automator.getFrequency().valueLock);
        const juce::ScopedLock targetLock (target->valueLock);
        locked.signal();
        stepFinishedWhileLocked = stepped.wait (5000);
    });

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
