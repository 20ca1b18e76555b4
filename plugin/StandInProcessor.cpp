// Throw-away stand-in for the instrument processor, only until the real factory lands.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    // Processes stereo in and out, makes no sound, rewrites the incoming MIDI of each block, and
    // reports one fixed state.
    struct StandIn : public juce::AudioProcessor
    {
        StandIn()
            : AudioProcessor (BusesProperties()
                                  .withInput ("In", juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
        {
        }

        const juce::String getName() const override { return "VW Padmira"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}

        void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
        {
            // The audio is cleared first, so each block leaves silence whatever it held on entry.
            audio.clear();
            juce::MidiBuffer out;
            for (const auto m : midi)
            {
                auto message = m.getMessage();
                // Only note 81, on any channel, passes, as note 71 on channel 1 at sample 0. A
                // note-on becomes velocity 127; a note-off, or a note-on of velocity 0 (which JUCE
                // counts as a note-off), becomes velocity 0. Every other event is dropped.
                if (message.getNoteNumber() == 81 && (message.isNoteOn() || message.isNoteOff()))
                {
                    if (message.isNoteOn())
                        out.addEvent (juce::MidiMessage::noteOn (1, 71, (juce::uint8) 127), 0);
                    else
                        out.addEvent (juce::MidiMessage::noteOff (1, 71, (juce::uint8) 0), 0);
                }
            }
            // Swapping hands the rewritten events back to the caller in place of the ones it
            // passed in.
            midi.swapWith (out);
        }

        double getTailLengthSeconds() const override { return 1.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return "Default"; }
        void changeProgramName (int, const juce::String&) override {}

        void getStateInformation (juce::MemoryBlock& data) override
        {
            juce::ValueTree state ("state");
            // The stored state is always the same: a "state" tree whose LPPlayer child holds scale
            // and baseNote, written as JUCE's binary form of its XML. setStateInformation reads
            // none of it.
            state.getOrCreateChildWithName ("LPPlayer", nullptr).setProperty ("scale", "2741", nullptr).setProperty ("baseNote", 48, nullptr);
            if (auto xml = state.createXml())
                copyXmlToBinary (*xml, data);
        }

        void setStateInformation (const void*, int) override {}
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Each call makes a new processor, which the caller owns.
    return new StandIn();
}
