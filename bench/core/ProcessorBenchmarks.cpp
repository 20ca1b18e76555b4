/*
 * Measures the audio-thread cost of one 512-sample block at 44.1 kHz in three setups fed the same
 * MIDI. The first is the full instrument with a Launchpad Pro output, learned mappings and a
 * listening host. The second is an instrument whose automators are stopped or running under a
 * moving transport. The third is a processor that does nothing, as the floor. fillBlock writes
 * each block's pad events, and runOnAudioThread runs the timed loop and turns the time per block
 * into a share of the block's duration.
 */
#include "core/Padmira_AP.h"
#include "support/AutomatedInstrument.h"
#include "support/FakeMidiDevices.h"
#include "support/TestProcessor.h"

#include <benchmark/benchmark.h>
#include <thread>

namespace
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    constexpr int eventsPerBlock = 8;

    // Reports 120 BPM and playing with no position, so each block sees a running transport.
    struct PlayingHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            return info;
        }
    };

    // Every callback is empty, so the instrument pays for notifying a host but the host adds no
    // work.
    struct Host : public juce::AudioProcessorParameter::Listener,
                  public juce::AudioProcessorListener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool) override {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    void fillBlock (juce::MidiBuffer& midi, int step)
    {
        midi.clear();

        for (int e = 0; e < eventsPerBlock; ++e)
        {
            // Steps of 3 per block and 7 per event move over the pads: step 1, event 2 gives (3 +
            // 14) % numPads, which is pad 17 when numPads is above 17.
            const auto pad = (step * 3 + e * 7) % Padmira_AP::numPads;
            const auto number = Padmira_AP::getControllerNumberForPad (pad);
            // Even events are note-ons at velocity 127 (status 0x90) and odd ones note-offs
            // (0x80). They are 60 samples apart, so the eighth lands at sample 420.
            midi.addEvent (juce::MidiMessage (e % 2 == 0 ? 0x90 : 0x80, number, e % 2 == 0 ? 127 : 0), e * 60);
        }
    }

    /** Runs the measured loop on a thread of its own, as a host's audio thread. */
    template <typename Body>
    void runOnAudioThread (benchmark::State& state, Body&& body)
    {
        // Capturing by reference holds only because join waits for the thread before state or body
        // go out of scope.
        std::thread audio ([&] {
            int step = 0;

            for (auto _ : state)
                body (step++);
        });
        audio.join();

        // The time a block takes in millionths of the block's own duration (2000 is 0.2 %).
        const auto blockSeconds = blockSize / sampleRate;
        // kIsRate divides by elapsed seconds and kInvert turns the value over, giving a million
        // times time per block over block length. A block lasts about 11.6 ms, so 23 µs per block
        // reads about 2000.
        state.counters["ppm_of_block"] = benchmark::Counter ((double) state.iterations() * blockSeconds / 1.0e6,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** One block of the instrument in a live set: a Launchpad Pro open and lit, eight pad events,
        every pad and button with its ready-made mapping plus a learned one, a host listening.
    */
    void instrumentProcessBlock (benchmark::State& state)
    {
        FakeMidiDevices devices;
        devices.setOutputs ({ juce::MidiDeviceInfo ("Launchpad Pro Standalone Port", "pro") });

        Padmira_AP processor;
        processor.finishCreation();
        PlayingHead playHead;
        Host host;
        processor.setPlayHead (&playHead);
        processor.addListener (&host);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::Array<MidiParam*> buttons;

        // The pad list and the four edge lists go into one array, so each button gets the same
        // extra mapping and listener.
        for (auto* list : { &processor.padParams, &processor.topParams, &processor.bottomParams, &processor.leftParams, &processor.rightParams })
            for (auto* param : *list)
                buttons.add (param);

        for (int i = 0; i < buttons.size(); ++i)
        {
            // Each button's learned controller is on channel 2, numbered by its place in the array
            // from 0 upward.
            buttons[i]->addMapping (MidiMapping (juce::MidiMessage::controllerEvent (2, i, 0), {}));
            buttons[i]->addListener (&host);
        }

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);

        runOnAudioThread (state, [&] (int step) {
            fillBlock (midi, step);
            processor.processBlock (audio, midi);
        });

        // host was declared after processor and is destroyed before it, so every listener is
        // removed first.
        for (auto* b : buttons)
            b->removeListener (&host);

        processor.removeListener (&host);
        state.SetLabel ("44.1 kHz, 512 samples, 8 pad events, 96 buttons x 2 mappings, lights");
    }

    /** A transport that plays, so that the automators lock to it, and moves on by each block. */
    struct RunningHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            info.setPpqPosition (ppq.load());
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }

        std::atomic<double> ppq { 0.0 };
    };

    /** The instrument's block with eight list parameters, their automators running or not: the
        difference of the two is what the automators add.
    */
    void automatedProcessBlock (benchmark::State& state)
    {
        FakeMidiDevices devices;
        devices.setOutputs ({ juce::MidiDeviceInfo ("Launchpad Pro Standalone Port", "pro") });

        AutomatedInstrument processor;
        RunningHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);

        // Arg 1 starts the automators and arg 0 leaves them stopped, so the two runs differ only
        // by the automators.
        if (state.range (0) != 0)
            processor.startAutomators();

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);

        runOnAudioThread (state, [&] (int step) {
            // At 120 BPM, two quarter notes pass each second, so each step adds 512 / 44100 × 2 ≈
            // 0.0232 quarter notes.
            playHead.ppq = step * blockSize / sampleRate * 2.0;
            fillBlock (midi, step);
            processor.processBlock (audio, midi);
        });

        state.SetLabel (state.range (0) != 0 ? "8 automators running: every shape, in measures, locked to the transport"
                                             : "the same 8 list parameters, no automator running");
    }

    void passThroughProcessBlock (benchmark::State& state)
    {
        // The least processor: it does nothing, so the block's MIDI passes through.
        TestProcessor processor;
        // Same block size and fillBlock events as the others, so its time is the floor under their
        // figures.
        processor.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);

        runOnAudioThread (state, [&] (int step) {
            fillBlock (midi, step);
            processor.processBlock (audio, midi);
            // Reading the event count keeps the compiler from discarding the block's work.
            benchmark::DoNotOptimize (midi.getNumEvents());
        });

        state.SetLabel ("the same blocks through a processor that does nothing");
    }
}

// Wall-clock time is used because the loop runs on a thread other than the one that registered the
// benchmark.
BENCHMARK (instrumentProcessBlock)->Unit (benchmark::kMicrosecond)->UseRealTime();
// Arg 0 runs with automators stopped, arg 1 with them running.
BENCHMARK (automatedProcessBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (passThroughProcessBlock)->Unit (benchmark::kMicrosecond)->UseRealTime();
