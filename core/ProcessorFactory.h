#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The factory every build creates its processor with: the VST3 client and the standalone
    program call it with their wrapper type set around the call (juce::AudioProcessor keeps that
    type), and it runs the same steps for each: the instrument, then its creation step. The
    caller owns the result.
*/
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
