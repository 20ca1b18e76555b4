/*
 * Makes the instrument and runs its finishCreation step before handing ownership to the caller.
 */
#include "core/ProcessorFactory.h"
#include "core/Padmira_AP.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto processor = std::make_unique<Padmira_AP>();
    processor->finishCreation();
    return processor.release();
}
