#pragma once

#include "support/LocalTestService.h"

#include <juce_core/juce_core.h>

#include <vector>

/** A way the service may not take a preset delete, and the one notice the user gets for it. */
struct PresetDeleteFailure
{
    const char* what;
    LocalTestService::Script script;
    juce::String notice;
};

/** Refusals with and without a text (beside what an acceptance carries), an error status, a
    page and a list where the answer belongs. */
inline std::vector<PresetDeleteFailure> presetDeleteFailures()
{
    using Failure = LocalTestService::Failure;
    const auto json = [] (const std::string& body) { return LocalTestService::Script { 200, 0, Failure::none, 50, 0, body, "application/json" }; };

    return {
        { "refused", json (R"({"error_message": "Not yours", "success": 1})"), "Not yours" },
        { "refused without a text", json (R"({"error_message": 403})"), "The service refused to delete the preset" },
        { "refused with true", json (R"({"error_message": true, "success": 1})"), "The service refused to delete the preset" },
        { "a server error", { 500, 0, Failure::none, 50, 0, R"({"success": 1})", "application/json" }, "connection error" },
        { "an HTML page", { 200, 0, Failure::htmlPage }, "connection error" },
        { "a list where the answer belongs", json (R"([{"success": 1}])"), "connection error" },
    };
}
