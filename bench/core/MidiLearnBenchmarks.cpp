/*
 * Compares two ways of matching one block of incoming MIDI against the pad grid's mappings, using
 * the same PadGridWorkload so the times can be set side by side. In the first, every parameter
 * runs over the whole buffer itself. In the second, a MidiMappingIndex is given the learners and
 * rebuilt once before timing, then hands each message only to the parameters it reports as
 * matching.
 */
#include "core/MidiMappingIndex.h"
#include "core/ObjectWithParamArray.h"

#include <benchmark/benchmark.h>

namespace
{
    /** The pad grid's 96 parameters, each with its ready-made mapping and one learned mapping,
        and one 512-sample block with 16 MIDI events.
    */
    struct PadGridWorkload
    {
        PadGridWorkload()
        {
            for (int i = 0; i < numParams; ++i)
            {
                auto* param = params.getOrCreateParam (i);
                // The ready-made mapping is a note-on on channel 1 at note 11 + i, so parameter 0
                // answers note 11 and parameter 95 note 106.
                param->addMapping (MidiMapping (juce::MidiMessage::noteOn (1, 11 + i, (juce::uint8) 127)));
                // The learned mapping is a controller on channel 2 numbered by the parameter's
                // index, a different channel and kind from every event in the block.
                param->addMapping (MidiMapping (juce::MidiMessage::controllerEvent (2, i, 64), {}));
                learners.add (param);
            }

            for (int i = 0; i < 16; ++i)
            {
                // Steps of 7 spread the 16 events over 16 different notes; only i = 15 wraps,
                // giving 11 + 105 % 96 = 20.
                const auto note = 11 + (i * 7) % numParams;
                // Even events are note-ons and odd ones note-offs, 32 samples apart, so the last
                // sits at sample 480 of the 512.
                incoming.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                              : juce::MidiMessage::noteOff (1, note),
                                   i * 32);
            }
        }

        static constexpr int numParams = 96;
        ObjectWithParamArray params;
        juce::Array<MidiLearner*> learners;
        juce::MidiBuffer incoming;
    };

    const char* const workloadLabel = "96 parameters, 2 mappings each, 16 events, 512 samples";

    /** Every parameter matches the whole block itself. */
    void midiLearnMatchingPerBlock (benchmark::State& state)
    {
        PadGridWorkload workload;
        juce::MidiBuffer output;
        // Room is reserved before timing, so growing the output buffer is not part of the
        // measurement.
        output.ensureSize (64 * 1024);

        for (auto _ : state)
        {
            // Each of the 96 parameters gets the full 16-event buffer, so one iteration makes 96
            // passes over it.
            for (int i = 0; i < PadGridWorkload::numParams; ++i)
                workload.params.getParam (i)->processMidi (workload.incoming, output, {});

            // Cleared each iteration so output does not pile up from one iteration to the next.
            output.clear();
        }

        state.SetLabel (workloadLabel);
    }

    /** The index hands each message to the parameters whose mappings can match it. */
    void midiMappingIndexPerBlock (benchmark::State& state)
    {
        PadGridWorkload workload;
        MidiMappingIndex index;
        index.setLearners (workload.learners);
        // The index must be rebuilt after its learners are set and before any dispatch. Both steps
        // stay outside the timed loop.
        index.rebuild();
        int taken = 0;

        // The callback only counts what it is handed, so the time covers lookup and dispatch and
        // no parameter work.
        for (auto _ : state)
            index.dispatch (workload.incoming, [&taken] (int, int) { ++taken; });

        benchmark::DoNotOptimize (taken);
        state.SetLabel (workloadLabel);
    }
}

BENCHMARK (midiLearnMatchingPerBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (midiMappingIndexPerBlock)->Unit (benchmark::kMicrosecond);
