#include "support/LocalTestService.h"
#include "web/WebRequest.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int timeoutMs = 5000;
    constexpr int pageOfRequests = 20;

    // One service for every benchmark here, started on first use; a small JSON reply like a
    // preset's information.
    LocalTestService& service()
    {
        static LocalTestService instance;
        static const bool served = [] {
            instance.serveFile ("/presets/get_preset/", R"({"id": 12, "name": "Lead One", "pack": "Factory"})", "application/json");
            return true;
        }();

        juce::ignoreUnused (served);
        return instance;
    }

    juce::URL presetAddress()
    {
        return juce::URL (service().getAddress() + "/presets/get_preset/").withParameter ("preset_name", "Lead One");
    }

    void countFailures (benchmark::State& state, int failures)
    {
        state.counters["failures"] = failures;

        if (failures > 0)
            state.SkipWithError ("a request failed");
    }

    // One request, or a page of thumbnails or a run of preset look-ups one after another.
    void requestsInARow (benchmark::State& state)
    {
        const auto url = presetAddress();
        const auto count = state.range (0);
        int failures = 0;

        for (auto _ : state)
            for (juce::int64 i = 0; i < count; ++i)
                failures += WebRequest::fetchText (url, WebRequest::Method::get, timeoutMs).isEmpty() ? 1 : 0;

        countFailures (state, failures);
    }

    // For comparison: the same request through JUCE's own web stream.
    void oneRequestThroughJuceStream (benchmark::State& state)
    {
        const auto url = presetAddress();
        int failures = 0;

        for (auto _ : state)
        {
            auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                     .withConnectionTimeoutMs (timeoutMs));
            failures += (stream == nullptr || stream->readEntireStreamAsString().isEmpty()) ? 1 : 0;
        }

        countFailures (state, failures);
    }
} // namespace

BENCHMARK (requestsInARow)->Arg (1)->Arg (pageOfRequests)->Unit (benchmark::kMillisecond);
BENCHMARK (oneRequestThroughJuceStream)->Unit (benchmark::kMillisecond)->Iterations (10);
