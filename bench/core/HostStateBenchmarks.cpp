#include "core/Padmira_AP.h"
#include "core/ParameterAutomator.h"
#include "support/FakeMidiDevices.h"

#include <benchmark/benchmark.h>

namespace
{
    /** The instrument with as many parameters in its list as it has pads and edge buttons, each
        with an automator: the largest state a processor of this kind saves.
    */
    class FullInstrument : public Padmira_AP
    {
    public:
        static constexpr int numListParams = numPads + 4 * numEdgeButtons;

        FullInstrument()
        {
            // The benchmark runs in the real HOME: no migration into it.
            foldersMigrated = true;

            for (int i = 0; i < numListParams; ++i)
            {
                auto* param = getOrCreateParam (i);
                param->setRange (-24.0, 24.0);
                setParamValue (i, (float) (i % 48 - 24));
                param->getValueObject()->getOrCreateAutomator().setEnabled (i % 2 == 0);
            }

            finishCreation();
        }

        ~FullInstrument() override { stopLoadSave(); }
    };

    void saveHostState (benchmark::State& state)
    {
        FakeMidiDevices devices;
        FullInstrument processor;
        juce::MemoryBlock blob;

        for (auto _ : state)
        {
            blob.reset();
            processor.getStateInformation (blob);
            benchmark::DoNotOptimize (blob.getData());
        }

        state.SetLabel ((juce::String (FullInstrument::numListParams) + " parameters, " + juce::String ((int) blob.getSize()) + " bytes").toStdString());
    }

    /** From the host's call to the end of the restore on the message thread. */
    void restoreHostState (benchmark::State& state)
    {
        FakeMidiDevices devices;
        FullInstrument source, processor;
        juce::MemoryBlock blob;
        source.getStateInformation (blob);

        for (auto _ : state)
        {
            processor.setStateInformation (blob.getData(), (int) blob.getSize());

            // Pumped a millisecond at a time, finer than the tests' pump.
            const auto end = juce::Time::getMillisecondCounter() + 10000;

            while (processor.isLoading() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            if (processor.isLoading())
                state.SkipWithError ("the restore did not end");
        }

        state.SetLabel ((juce::String (FullInstrument::numListParams) + " parameters, through the load-save thread").toStdString());
    }
}

BENCHMARK (saveHostState)->Unit (benchmark::kMicrosecond);
BENCHMARK (restoreHostState)->Unit (benchmark::kMicrosecond)->UseRealTime();
