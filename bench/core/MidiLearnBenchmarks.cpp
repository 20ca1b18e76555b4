#include "core/ObjectWithParamArray.h"

#include <benchmark/benchmark.h>

namespace
{
    /** Matching one 512-sample block with 16 MIDI events against 96 parameters, one mapping each,
        as the pad grid's parameters are matched on the audio thread.
    */
    void midiLearnMatchingPerBlock (benchmark::State& state)
    {
        ObjectWithParamArray params;

        for (int i = 0; i < 96; ++i)
            params.getOrCreateParam (i)->addMapping (MidiMapping (juce::MidiMessage::noteOn (1, 11 + i, (juce::uint8) 127)));

        juce::MidiBuffer incoming, output;

        for (int i = 0; i < 16; ++i)
        {
            const auto note = 11 + (i * 7) % 96;
            incoming.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                          : juce::MidiMessage::noteOff (1, note),
                               i * 32);
        }

        output.ensureSize (64 * 1024);

        for (auto _ : state)
        {
            for (int i = 0; i < 96; ++i)
                params.getParam (i)->processMidi (incoming, output, {});

            output.clear();
        }

        state.SetLabel ("96 mappings, 16 events, 512 samples");
    }
}

BENCHMARK (midiLearnMatchingPerBlock)->Unit (benchmark::kMicrosecond);
