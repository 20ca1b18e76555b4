/*
 * One processor for the module's lifetime, made on the first get(); processBlock silences whatever
 * it is given.
 */
#include "ui/StandInProcessor.h"

StandInProcessor& StandInProcessor::get()
{
    static StandInProcessor standIn;
    return standIn;
}

void StandInProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}
